// The Linux calls the POSIX engine uses where the system has them, each with the
// same meaning and errno as the kernel gives it. Where the build has a call (one
// CMake check each, or all turned off with -DTAVORNIK_LINUX_CALLS=OFF) it is the
// system's; elsewhere it fails with ENOSYS, and the engine takes the portable way
// from then on: a temporary name, a link or a rename.
//
// Unnamed files (O_TMPFILE): a file that no name shows until it is linked to one,
// and that is gone with its last descriptor if it never is.
#pragma once

namespace tavornik {

// Opens a new unnamed file, readable and writable, in the open folder `folder`
// (or AT_FDCWD), with mode 0666 less the umask; -1 when the system or the file
// system refuses (errno says why).
int openUnnamedFile(int folder);

// Gives the unnamed file open as `fd` the name `name` (relative to the open folder
// `folder`, or AT_FDCWD). False with errno EEXIST when the name is taken; with
// ENOENT, EPERM, EACCES or ENOSYS when such a file cannot be given a name here at
// all (no capability, and no /proc to link it through).
bool linkUnnamedFile(int fd, int folder, const char* name);

// True when `error`, from linkUnnamedFile, means that no unnamed file can be
// linked here.
bool unnamedLinkRefused(int error);

// Exchanges what the names `first` and `second` in `folder` hold, in one step
// (RENAME_EXCHANGE).
bool exchangeNames(int folder, const char* first, const char* second);

// Renames `from` to `to` in `folder`, failing with EEXIST when `to` is taken
// (RENAME_NOREPLACE).
bool renameWithoutReplacing(int folder, const char* from, const char* to);

}  // namespace tavornik
