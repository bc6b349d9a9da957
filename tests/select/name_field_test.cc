#include "select/name_field.h"

#include <gtest/gtest.h>

#include <string>

namespace tavornik {
namespace {

std::string fieldText(const NameField& field) {
  return std::string(reinterpret_cast<const char*>(field.bytes), kNameFieldLength);
}

TEST(LayNameField, Layouts) {
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"", "            "},
      {"NOTES", "NOTES       "},
      {"NOTES.TXT", "NOTES   .TXT"},
      {"ABCDEFGHIJ", "ABCDEFGHIJ  "},  // runs on into the dot's place
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT"},  // the dot cuts the name part to eight
      {"A.BCD.E", "A       .ECD"},         // the last dot holds position 8
      {".", "        .   "},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},  // bytes past position 11 are dropped
      {"ABCDEFGHIJKLMNOP.Q", "ABCDEFGH.QKL"},
      {"A.TOOLONGEXT", "A       .TOO"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fieldText(layNameField(c.text)), c.field) << c.text;
  }
}

TEST(LayNameField, PiecewiseLayingEqualsWholeLaying) {
  const std::string text = "ABCDEFGHIJKLMNOPQRS.T.UVWXYZ";
  for (size_t split = 0; split <= text.size(); ++split) {
    NameFieldLayer layer;
    for (char c : text.substr(0, split)) layer.add(static_cast<unsigned char>(c));
    for (char c : text.substr(split)) layer.add(static_cast<unsigned char>(c));
    EXPECT_EQ(layer.field(), layNameField(text)) << split;
  }
}

TEST(FoldCase, RangeRunsFromAToOpeningBrace) {
  EXPECT_EQ(foldCase('a'), 'A');
  EXPECT_EQ(foldCase('z'), 'Z');
  EXPECT_EQ(foldCase('{'), '[');
  EXPECT_EQ(foldCase('`'), '`');
  EXPECT_EQ(foldCase('|'), '|');
  EXPECT_EQ(foldCase('A'), 'A');
  EXPECT_EQ(foldCase(0xE1), 0xE1);
}

TEST(MatchNameField, WildcardFreeFieldsAreDetected) {
  EXPECT_TRUE(isWildcardFree(layNameField("README.TXT")));
  EXPECT_FALSE(isWildcardFree(layNameField("READ?")));
  EXPECT_FALSE(isWildcardFree(layNameField("*")));
  // A '*' that would fall past position 11 is dropped, so the field has none.
  EXPECT_TRUE(isWildcardFree(layNameField("ABCDEFGHIJKL*")));
}

}  // namespace
}  // namespace tavornik
