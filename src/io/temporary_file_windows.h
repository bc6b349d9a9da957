// Temporary files on Windows that the system removes if the process dies before
// they are put in place: created with DELETE access and marked delete-on-close,
// the mark cleared just before the rename. Used inside src/io by the Windows code
// only.
#pragma once

#include <windows.h>

#include <string>

namespace tavornik {

// Creates a new file `base` + ".tavornik-PID-N" for writing, with the first N from
// 0 that is free, marked to be deleted when its handle is closed. Sets `path` to
// its name. INVALID_HANDLE_VALUE when it cannot be created.
HANDLE createTemporaryFile(const std::wstring& base, std::wstring& path);

// Clears the delete-on-close mark, so that the file outlives its handle.
bool keepTemporaryFile(HANDLE file);

}  // namespace tavornik
