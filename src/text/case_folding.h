// Letter case as selection sees it, shared by selection and by --create, which
// refuses two names that a selection could not tell apart.
#pragma once

namespace tavornik {

// Letters a-z and '{' fold to A-Z and '['; every other byte stays as it is.
inline unsigned char foldCase(unsigned char c) {
  return (c >= 0x61 && c <= 0x7B) ? c - 0x20 : c;
}

}  // namespace tavornik
