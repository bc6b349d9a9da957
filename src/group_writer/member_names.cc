/*
 * Checks and folds the names of group members. isDosName splits a name at its first dot and holds
 * each part to a length and an allowed byte set, and foldedName passes every byte through
 * foldCase.
 */
#include "group_writer/member_names.h"

#include <cstring>

#include "safe_write/file_names.h"
#include "text/case_folding.h"

namespace tavornik {

namespace {

bool isNameByte(unsigned char c) {
  // Every byte from 0x80 up is accepted as it is.
  if (c >= 0x80) return true;
  if (c < 0x21 || c > 0x7E) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|.", c) == nullptr;
}

bool isNamePart(std::string_view part, size_t maxLength) {
  if (part.empty() || part.size() > maxLength) return false;
  for (char c : part) {
    if (!isNameByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string_view memberNameOf(std::string_view path) {
  return lastPathPart(path);
}

bool isDosName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return isNamePart(name, 8);
  // A second dot, as in "A.B.C", leaves "B.C" as the extension, and its dot refuses the name.
  return isNamePart(name.substr(0, dot), 8) && isNamePart(name.substr(dot + 1), 3);
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(foldCase(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace tavornik
