#include "select/name_field.h"

namespace tavornik {

NameField layNameField(std::string_view text) {
  NameField field;
  for (unsigned char& b : field.bytes) b = ' ';
  int position = 0;  // a local, so that the byte stores cannot alias it
  for (char c : text) layByte(field, position, static_cast<unsigned char>(c));
  return field;
}

namespace {

template <bool kFold>
bool matchFields(const NameField& pattern, const NameField& member) {
  int p = 0;
  while (p < kNameFieldLength) {
    const unsigned char a = kFold ? foldCase(pattern.bytes[p]) : pattern.bytes[p];
    const unsigned char b = kFold ? foldCase(member.bytes[p]) : member.bytes[p];
    if (a == '*') {
      if (p >= kDotPosition) return true;
      p = kDotPosition + 1;
    } else if (a == '?' || a == b) {
      ++p;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool matchNameField(const NameField& pattern, const NameField& member) {
  return matchFields<true>(pattern, member);
}

bool matchFoldedFields(const NameField& pattern, const NameField& member) {
  return matchFields<false>(pattern, member);
}

NameField foldNameField(const NameField& field) {
  NameField folded;
  for (int p = 0; p < kNameFieldLength; ++p) folded.bytes[p] = foldCase(field.bytes[p]);
  return folded;
}

bool isWildcardFree(const NameField& field) {
  for (unsigned char b : field.bytes) {
    if (b == '?' || b == '*') return false;
  }
  return true;
}

}  // namespace tavornik
