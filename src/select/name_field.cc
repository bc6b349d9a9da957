#include "select/name_field.h"

namespace tavornik {

void NameFieldLayer::reset() {
  for (unsigned char& b : field_.bytes) b = ' ';
  position_ = 0;
}

void NameFieldLayer::add(unsigned char c) {
  if (c == '.') position_ = kDotPosition;
  if (position_ < kNameFieldLength) {
    field_.bytes[position_] = c;
    ++position_;
  }
}

NameField layNameField(std::string_view text) {
  NameFieldLayer layer;
  for (char c : text) layer.add(static_cast<unsigned char>(c));
  return layer.field();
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
