// The one rule for leading blanks: a file is opened, examined and written under
// the name the user gave with its leading blanks (0x20) passed over, as the DOS
// program did. The code that takes a name from the command line, a list file or
// the group directory applies it before the name reaches the system; messages
// show names as written.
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
