// The two kinds of text the tool handles, and the one exact conversion between
// them. Member names are DOS names: bytes, those above 0x7F being code page 437
// characters. File names, command-line text and messages are UTF-8 (on Windows,
// src/platform makes UTF-16 of them). Nothing is mapped to a look-alike: a character
// that code page 437 lacks has no DOS form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavornik {

// Room for the UTF-8 form of a member name of up to 12 bytes, and its NUL.
inline constexpr size_t kMaxNameText = 12 * 3 + 1;

// Writes the UTF-8 form of the DOS name `name` to `out` (at least
// 3 * name.size() + 1 bytes), NUL-terminated: bytes below 0x80 as they are, each
// byte above 0x7F as its code page 437 character. Returns the length.
size_t dosNameToText(std::string_view name, char* out);

// A member name as text (dosNameToText), held in place: no allocation.
struct NameText {
  explicit NameText(std::string_view dosName) { dosNameToText(dosName, text); }
  operator std::string_view() const { return text; }
  const char* c_str() const { return text; }

  char text[kMaxNameText];
};

// Reads a word one byte at a time and gives its characters as DOS bytes, for a
// word whose reading is only known at its end: a word that is valid UTF-8 and
// holds a character above ASCII is UTF-8 text, to be turned into code page 437;
// any other word is already DOS bytes (ASCII is both, and a list file written on
// DOS holds code page 437 bytes, which are rarely valid UTF-8).
class DosWordDecoder {
 public:
  enum class Reading {
    kDosBytes,        // take the word's bytes as they are
    kText,            // take the DOS bytes add() gave
    kTextWithoutDos,  // UTF-8 text with a character code page 437 lacks
  };

  void reset();
  // Takes the next byte. True when it completes a character of the UTF-8 reading,
  // whose DOS byte is then in `dos` (0 when it has none).
  bool add(unsigned char c, unsigned char& dos);
  // After the word's last byte: which reading holds.
  Reading reading() const;

 private:
  uint32_t codePoint_ = 0;
  uint32_t minimum_ = 0;  // the least code point the character's length may hold
  int pending_ = 0;       // continuation bytes still expected
  bool valid_ = true;
  bool aboveAscii_ = false;
  bool lacksDos_ = false;
};

// The DOS bytes of a whole word, read as DosWordDecoder does. False when it is
// UTF-8 text with a character that code page 437 lacks.
bool textToDosName(std::string_view text, std::string& dos);

}  // namespace tavornik
