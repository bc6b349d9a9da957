// Creating the file a member is extracted to, replacing what has its name.
#pragma once

#include "io/file_handle.h"
#include "io/file_identity.h"

namespace tavornik {

// Creates `name` (a name that isSafeFileName accepts) in the current directory as
// a new, empty, writable file. An existing file of that name is removed first, so
// that a link is replaced rather than followed and hard links elsewhere keep their
// contents. The handle is not open when a directory or a read-only file has the
// name, when the name is one of the run's own files (`inputs`), when it is another
// file's short alias (Windows), or when the system refuses. On Windows the name's
// bytes above 0x7F are code page 437, as on DOS.
FileHandle createMemberFile(const char* name, const ProtectedFiles& inputs);

// Removes the member file `name` (the name itself, never what a link points to).
bool removeMemberFile(const char* name);

}  // namespace tavornik
