// Unnamed files (Linux's O_TMPFILE): a file that no name shows until it is linked
// to one, and that is gone with its last descriptor if it never is. Used inside
// src/io by the POSIX code only.
#pragma once

namespace tavornik {

// Opens a new unnamed file, readable and writable, in the folder `directory`
// (relative to the open folder `at`, or AT_FDCWD), with mode 0666 less the umask;
// -1 when the system or the file system refuses (errno says why).
int openUnnamedFile(int at, const char* directory);

// Gives the unnamed file open as `fd` the name `path` (relative to the open folder
// `at`, or AT_FDCWD). False with errno EEXIST when the name is taken; with ENOENT,
// EPERM or EACCES when such a file cannot be given a name here at all (no
// capability, and no /proc to link it through).
bool linkUnnamedFile(int fd, int at, const char* path);

// True when `error`, from linkUnnamedFile, means that no unnamed file can be
// linked here.
bool unnamedLinkRefused(int error);

}  // namespace tavornik
