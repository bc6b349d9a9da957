// The names a group file's members may have: DOS 8.3 names, as the programs that
// read group files and tavornik's own matching expect them.
#pragma once

#include <string>
#include <string_view>

namespace tavornik {

// The member name for a file: the last part of its path (safe_write/file_names.h), byte
// for byte. On POSIX systems a backslash is part of that name, which no DOS name
// can then be.
std::string_view memberNameOf(std::string_view path);

// True for 1-8 name bytes, optionally followed by a dot and 1-3 extension bytes,
// each byte from 0x21 to 0x7E (other than " * + , / : ; < = > ? [ \ ] | and the
// dot) or above 0x7F.
bool isDosName(std::string_view name);

// The name with its letters folded as selection folds them: two names with the
// same folded name are both selected by either.
std::string foldedName(std::string_view name);

}  // namespace tavornik
