// The README documents every message the tool prints, word for word: each text
// the message table (src/messages/message_texts.h) holds, read from its source,
// so that a message added there is checked without being listed twice.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/files.h"

namespace tavornik {
namespace {

std::string escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

TEST(MessageTexts, TheReadmeShowsEveryMessage) {
  const std::string readme = testing::readFile(TAVORNIK_SOURCE_DIR "/README.md");
  const std::string table = testing::readFile(TAVORNIK_SOURCE_DIR "/src/messages/message_texts.h");
  // A message about a name: kName{"before", "after"}.
  const std::regex aboutName(R"re(k\w+\{"([^"]*)", "([^"]*)"\})re");
  int aboutNames = 0;
  for (std::sregex_iterator it(table.begin(), table.end(), aboutName), end; it != end; ++it) {
    ++aboutNames;
    // In the README a name is a placeholder in capitals: NAME, FILE, GROUPFILE...
    const std::string text = escaped((*it)[1]) + "[A-Z]+" + escaped((*it)[2]);
    EXPECT_TRUE(std::regex_search(readme, std::regex("`" + text + "[`A-Z]"))) << text;
  }
  // A line that names nothing: kName = "text", in the part after "name nothing".
  const std::regex aboutNothing(R"re(k\w+ = "([^"]*)")re");
  const std::string lines = table.substr(table.find("The lines that name nothing"));
  int aboutNothingCount = 0;
  for (std::sregex_iterator it(lines.begin(), lines.end(), aboutNothing), end; it != end; ++it) {
    ++aboutNothingCount;
    if ((*it)[1] == "standard output") continue;  // a name, not a line
    EXPECT_NE(readme.find("`" + std::string((*it)[1]) + "`"), std::string::npos) << (*it)[1];
  }
  // The table was read: its texts were found where they are written.
  EXPECT_GT(aboutNames, 20);
  EXPECT_GE(aboutNothingCount, 3);
}

}  // namespace
}  // namespace tavornik
