// Creating the file a member is extracted to, replacing what has its name.
// A member file is created, written, closed, then finished (or removed).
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

// Puts the member file `name`, once its handle is closed, in its place: on Windows
// it is written under a temporary name beside it and renamed over the name now,
// which replaces a link or a file of the name itself, never what a link points to.
// Nothing to do elsewhere. False when the file cannot take its place.
bool finishMemberFile(const char* name);

// Removes the member file being written for `name` (never what a link points to).
bool removeMemberFile(const char* name);

}  // namespace tavornik
