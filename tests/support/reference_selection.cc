#include "support/reference_selection.h"

#include <string>

namespace tavornik::testing {

namespace {

// The twelve places a name is compared in: eight for the name part, the dot's
// place, three for the extension. A dot jumps to the dot's place; what does not
// fit is dropped; places nothing fills hold blanks.
std::string twelvePlaces(std::string_view text) {
  std::string places(12, ' ');
  size_t at = 0;
  for (char c : text) {
    if (c == '.') at = 8;
    if (at < 12) places[at++] = c;
  }
  return places;
}

// a-z and '{' are the lower case of A-Z and '['.
char upper(char c) {
  if ((c >= 'a' && c <= 'z') || c == '{') return static_cast<char>(c - 32);
  return c;
}

}  // namespace

bool referenceSelects(std::string_view pattern, std::string_view name) {
  const std::string want = twelvePlaces(pattern);
  const std::string have = twelvePlaces(name);
  size_t at = 0;
  while (at < 12) {
    if (want[at] == '*') {
      if (at >= 8) return true;  // the rest of the extension
      at = 9;                    // the rest of the name part, and the dot's place
      continue;
    }
    if (want[at] != '?' && upper(want[at]) != upper(have[at])) return false;
    ++at;
  }
  return true;
}

void referenceMarks(std::string_view pattern, const GroupDirectory& directory, unsigned char* marks,
                    int32_t* anySelected) {
  for (uint32_t i = 0; i < directory.entryCount; ++i) {
    if (referenceSelects(pattern, directory.name(i))) {
      marks[i] = 1;
      *anySelected = 1;
    }
  }
}

}  // namespace tavornik::testing
