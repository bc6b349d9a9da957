/*
 * Builds the 12-byte name fields, with blanks wherever no byte is laid. A folded pattern field
 * becomes value and mask words, and selection compares each member's folded words against them.
 */
#include "select/name_field.h"

#include <cstring>

namespace tavornik {

NameField layNameField(std::string_view text) {
  NameField field;
  for (unsigned char& b : field.bytes) b = ' ';
  int position = 0;  // a local, so that the byte stores cannot alias it
  for (char c : text) layByte(field, position, static_cast<unsigned char>(c));
  return field;
}

NameField foldNameField(const NameField& field) {
  NameField folded;
  for (int p = 0; p < kNameFieldLength; ++p) folded.bytes[p] = foldCase(field.bytes[p]);
  return folded;
}

FieldMask fieldMask(const NameField& foldedPattern) {
  NameField value = foldedPattern;
  NameField mask;
  for (unsigned char& b : mask.bytes) b = 0xFF;
  int p = 0;
  while (p < kNameFieldLength) {
    const unsigned char a = foldedPattern.bytes[p];
    if (a == '*') {
      // Trace for "A*.TXT", laid as A at 0, * at 1 and TXT at 9-11: the star at position 1 clears
      // positions 1 through 8, scanning resumes at 9, and the extension stays fixed.
      const int end = p < kDotPosition ? kDotPosition + 1 : kNameFieldLength;
      for (; p < end; ++p) mask.bytes[p] = 0;
      if (end == kNameFieldLength) break;
      continue;
    }
    if (a == '?') mask.bytes[p] = 0;
    ++p;
  }
  // Bytes left out of the mask are zeroed, so that (member & mask) == value holds whatever the
  // member has there.
  for (int i = 0; i < kNameFieldLength; ++i) value.bytes[i] &= mask.bytes[i];
  FieldMask result;
  fieldWords(value, result.value);
  fieldWords(mask, result.mask);
  return result;
}

void fieldWords(const NameField& field, uint32_t words[3]) {
  // Copied in the machine's byte order; member fields pass through the same call, so their words
  // line up with the pattern's.
  std::memcpy(words, field.bytes, sizeof field.bytes);
}

bool isWildcardFree(const NameField& field) {
  for (unsigned char b : field.bytes) {
    if (b == '?' || b == '*') return false;
  }
  return true;
}

}  // namespace tavornik
