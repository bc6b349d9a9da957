// The 12-position form in which patterns and member names are compared, in the
// 8.3 style: positions 0-7 the name part, 8 the dot, 9-11 the extension.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/case_folding.h"

namespace tavornik {

inline constexpr int kNameFieldLength = 12;
inline constexpr int kDotPosition = 8;

struct NameField {
  unsigned char bytes[kNameFieldLength];

  friend bool operator==(const NameField&, const NameField&) = default;
};

// Lays byte c of a text at `position` of `field` and advances the position: a dot
// moves to position 8; a byte that would fall past position 11 is dropped.
inline void layByte(NameField& field, int& position, unsigned char c) {
  if (c == '.') position = kDotPosition;
  if (position < kNameFieldLength) {
    field.bytes[position] = c;
    ++position;
  }
}

// Lays a text into a NameField one byte at a time, so that a text arriving in
// pieces (a list-file token across two reads) is laid exactly like a whole one.
class NameFieldLayer {
 public:
  NameFieldLayer() { reset(); }
  void reset() {
    for (unsigned char& b : field_.bytes) b = ' ';
    position_ = 0;
  }
  void add(unsigned char c) { layByte(field_, position_, c); }
  const NameField& field() const { return field_; }

 private:
  NameField field_;
  int position_ = 0;
};

// The field of a whole text: blanks everywhere no byte of the text is laid.
NameField layNameField(std::string_view text);

// The field with foldCase applied to every position.
NameField foldNameField(const NameField& field);

// A pattern's field as the positions a member's field must equal: a member matches
// when (its field & mask) == value, taken as three 32-bit words. '?' leaves its
// position out; '*' in the name part leaves out the rest of the name part and the
// dot's place, from position 8 on the rest of the field.
struct FieldMask {
  uint32_t value[3];
  uint32_t mask[3];
};

// The mask of a pattern field whose bytes have already been passed through foldCase;
// the member fields it is applied to must be folded too (see fieldWords).
FieldMask fieldMask(const NameField& foldedPattern);

// A field's bytes as three 32-bit words, in the order fieldMask uses.
void fieldWords(const NameField& field, uint32_t words[3]);

// True when the field holds neither '?' nor '*': such a pattern matches exactly the
// members whose folded field equals its own.
bool isWildcardFree(const NameField& field);

}  // namespace tavornik
