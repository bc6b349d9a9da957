/*
 * Checks the conversion between DOS names and text in both directions. Each single DOS byte must
 * survive dosNameToText and come back unchanged through textToDosName. textToDosName turns UTF-8
 * into code page 437 bytes, and keeps bytes that are not valid UTF-8 as they are. It reports
 * failure for characters that code page 437 lacks.
 */
#include "text/dos_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tavornik {
namespace {

TEST(DosText, EveryDosByteHasOneCharacterAndComesBack) {
  // Starting at 1 keeps every name free of a zero byte, at which std::string(text) would stop.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string name(1, static_cast<char>(byte));
    char text[kMaxNameText];
    const size_t length = dosNameToText(name, text);
    // The length returned must equal the zero-terminated length, so the text ends with one zero
    // byte and holds no other.
    EXPECT_EQ(length, std::string(text).size());
    std::string back;
    ASSERT_TRUE(textToDosName(text, back));
    // A lone byte above 0x7F came back from its character (valid UTF-8 above ASCII).
    EXPECT_EQ(back, name);
  }
}

TEST(DosText, Words) {
  struct Case {
    const char* label;
    std::string text;
    bool hasDosForm;
    std::string dos;
  };
  // The dos field of a case whose hasDosForm is false is never compared.
  const Case cases[] = {
      {"ASCII stays", "README.TXT", true, "README.TXT"},
      {"UTF-8 text is turned into code page 437", "\xC3\xA9TUDE.TXT", true, "\x82TUDE.TXT"},
      {"Greek omega is in code page 437", "\xCE\xA9mega", true, "\xEAmega"},
      {"a box-drawing character", "\xE2\x96\x91", true, "\xB0"},
      {"bytes that are not UTF-8 are DOS bytes already", "\x82TUDE.TXT", true, "\x82TUDE.TXT"},
      {"a word cut inside a character is DOS bytes", "A\xC3", true, "A\xC3"},
      {"an overlong form is not UTF-8", "\xC0\xAE", true, "\xC0\xAE"},
      {"a surrogate is not UTF-8", "\xED\xA0\x80", true, "\xED\xA0\x80"},
      {"a character code page 437 lacks", "\xE4\xB8\xAD.TXT", false, ""},
      {"fullwidth letters are not mapped to look-alikes", "\xEF\xBD\x93.TXT", false, ""},
      {"a fullwidth solidus is no separator",
       "..\xEF\xBC\x8F"
       "fw",
       false, ""},
      {"a character past the Basic Multilingual Plane", "\xF0\x9F\x98\x80", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string dos;
    EXPECT_EQ(textToDosName(c.text, dos), c.hasDosForm);
    if (c.hasDosForm) {
      EXPECT_EQ(dos, c.dos);
    }
  }
}

}  // namespace
}  // namespace tavornik
