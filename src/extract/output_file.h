// Creating the file a member is extracted to, in the current directory only.
#pragma once

#include "io/file_handle.h"
#include "io/file_identity.h"

namespace tavornik {

// True when `path` names a file directly in the current directory: it holds no
// '/', '\' or ':' (no directory or drive part), no control byte (0x01-0x1F, 0x7F,
// which no DOS name holds), and is neither "." nor "..".
bool isPlainFileName(const char* path);

// Creates a new, empty, writable file for the member `name` (leading blanks passed
// over). An existing file of that name is removed first, so that a symbolic link is
// replaced rather than followed and hard links elsewhere keep their contents. The
// handle is not open when the name is not a plain file name, when a directory or a
// read-only file (one that grants write permission to nobody) has the name, when
// the name is one of the run's own files (`inputs`), or when the system refuses.
FileHandle createOutputFile(const char* name, const ProtectedFiles& inputs);

}  // namespace tavornik
