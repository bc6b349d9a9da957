// The README documents every message the tool prints, word for word.
#include "messages/message_texts.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/files.h"

namespace tavornik {
namespace {

std::string escaped(std::string_view text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(std::string(text), special, R"(\$&)");
}

TEST(MessageTexts, TheReadmeShowsEveryMessage) {
  const std::string readme = testing::readFile(TAVORNIK_SOURCE_DIR "/README.md");
  for (const MessageText& message : kMessagesAboutNames) {
    // In the README a name is a placeholder in capitals: NAME, FILE, GROUPFILE...
    const std::string text = escaped(message.before) + "[A-Z]+" + escaped(message.after);
    EXPECT_TRUE(std::regex_search(readme, std::regex("`" + text + "[`A-Z]"))) << text;
  }
  for (std::string_view line : kMessagesAboutNothing) {
    EXPECT_NE(readme.find("`" + std::string(line) + "`"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tavornik
