/*
 * Turns a path into a member name, tests it as a DOS 8.3 name, and folds its case for the
 * duplicate check.
 */
#include "create/member_names.h"

#include <cstring>

#include "select/name_field.h"

namespace tavornik {

namespace {

bool isNameByte(unsigned char c) {
  // Bytes 0x80 and above count as name bytes; space, control bytes and 0x7F do not.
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
  // '\\' separates too: no DOS name holds one, and Windows paths use it.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isDosName(std::string_view name) {
  const size_t dot = name.find('.');
  // The dot is not a name byte, so a second dot fails the extension part: A.B.C splits into A and
  // B.C, and B.C is refused.
  if (dot == std::string_view::npos) return isNamePart(name, 8);
  return isNamePart(name.substr(0, dot), 8) && isNamePart(name.substr(dot + 1), 3);
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(foldCase(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace tavornik
