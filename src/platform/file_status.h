// What the tool needs to know of a file: its kind, size, identity, and whether
// it may be written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_handle.h"
#include "platform/file_identity.h"

namespace tavornik {

struct FileStatus {
  bool regular = false;  // an ordinary file (not a directory, device, pipe...)
  uint64_t size = 0;
  FileIdentity identity{};
  bool readOnly = false;  // nobody may write to it
};

// The status of the file open as `fd`; false when it cannot be examined.
bool statusOfOpenFile(NativeFile fd, FileStatus& status);

// The status of the file `path` names, following links; false when there is none
// or it cannot be examined.
bool statusOfPath(const char* path, FileStatus& status);

// The status of what the name `path` itself is: a link is not followed.
bool statusOfName(const char* path, FileStatus& status);

// The same for `name` in the open folder `folder` (POSIX).
bool statusInFolder(NativeFile folder, const char* name, FileStatus& status);

// Gives in `name` the name of the file that `path` leads to: where `path` is a
// symbolic link, the name it points at, followed link
// after link (at most 40); otherwise `path` itself. Replacing the file under that
// name leaves the link in place, pointing at the new file.
// A link is followed only where the kernel that guards links in shared folders
// (Linux's fs.protected_symlinks) would follow it, whether or not that guard is
// on: never one in a sticky, world-writable folder (/tmp) that is owned by neither
// the user running the tool nor the folder's owner. False, with `name` the link
// itself, when such a link is met.
bool followLinks(const char* path, std::string& name);

// True when the user running the tool may write the existing file `path` (the
// system's own access check, with the effective user: permission bits, ACLs, a
// read-only file system; on Windows, an open for writing). Root passes it for any
// file: the caller adds its own rule for files that grant write to nobody.
bool userMayWrite(const char* path);

}  // namespace tavornik
