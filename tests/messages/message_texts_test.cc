// The README documents every message the tool prints, word for word: each text
// the message table (src/messages/message_texts.h) holds, read from its source,
// so that a message added there is checked without being listed twice.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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

// The manual page quotes the tool's messages word for word: every message it
// quotes (`.RB \(lq "..." \(rq`) is a text of the table, with a name in the
// table's place, or a line the table holds whole.
TEST(MessageTexts, TheManualPageQuotesOnlyTheToolsMessages) {
  const std::string manual = testing::readFile(TAVORNIK_SOURCE_DIR "/man/tavornik.1.in");
  const std::string table = testing::readFile(TAVORNIK_SOURCE_DIR "/src/messages/message_texts.h");
  std::vector<std::regex> messages;
  const std::regex aboutName(R"re(k\w+\{"([^"]*)", "([^"]*)"\})re");
  for (std::sregex_iterator it(table.begin(), table.end(), aboutName), end; it != end; ++it) {
    messages.emplace_back(escaped((*it)[1]) + "NAME" + escaped((*it)[2]));
  }
  const std::regex aboutNothing(R"re(k\w+ = "([^"]*)")re");
  for (std::sregex_iterator it(table.begin(), table.end(), aboutNothing), end; it != end; ++it) {
    messages.emplace_back(escaped((*it)[1]));
  }
  messages.emplace_back("Error: Could not write to standard output");
  // A quoted message: its name in italics, groff's \- a plain hyphen.
  const std::regex quoted(R"re(\\\(lq "((?:Error|Write|No files)[^"]*)" \\\(rq)re");
  int quotes = 0;
  for (std::sregex_iterator it(manual.begin(), manual.end(), quoted), end; it != end; ++it) {
    ++quotes;
    std::string text =
        std::regex_replace(std::string((*it)[1]), std::regex(R"(\\f[IB][^\\]*\\fP)"), "NAME");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    bool known = false;
    for (const std::regex& message : messages) known = known || std::regex_match(text, message);
    EXPECT_TRUE(known) << text;
  }
  EXPECT_GT(quotes, 10);
}

}  // namespace
}  // namespace tavornik
