// The one rule for leading blanks: a file is opened, examined and written under
// the name the user gave with its leading blanks (0x20) passed over, as the DOS
// program did. Every io function that takes a file name applies it itself, so
// callers pass names exactly as written; messages show them so.
#pragma once

#include <string_view>

namespace tavornik {

inline const char* skipLeadingBlanks(const char* name) {
  while (*name == ' ') ++name;
  return name;
}

inline std::string_view skipLeadingBlanks(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

}  // namespace tavornik
