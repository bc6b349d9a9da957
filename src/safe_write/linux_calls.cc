/*
 * Gives the engine O_TMPFILE files and renameat2's exchange and no-replace renames where the build
 * has them, and ENOSYS failures where it does not. Linking an unnamed file tries AT_EMPTY_PATH
 * first; once that is refused with ENOENT or EPERM, the shared flag sends every later link in the
 * run through /proc/self/fd.
 */
#include "safe_write/linux_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace tavornik {

#if TAVORNIK_HAVE_O_TMPFILE

namespace {

// linkat(AT_EMPTY_PATH) needs a capability on most kernels; once refused, this run
// links through /proc instead.
bool emptyPathRefused = false;

}  // namespace

int openUnnamedFile(int folder) {
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

bool linkUnnamedFile(int fd, int folder, const char* name) {
  if (!emptyPathRefused) {
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
    // Any other error, EEXIST among them, is the answer itself and leaves the AT_EMPTY_PATH way in
    // use for later files.
    if (errno != ENOENT && errno != EPERM) return false;
    emptyPathRefused = true;
  }
  char procPath[40];
  ::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  // AT_SYMLINK_FOLLOW makes linkat take the open file the /proc entry leads to, not the entry
  // itself.
  return ::linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

#else

int openUnnamedFile(int) {
  errno = ENOSYS;
  return -1;
}

bool linkUnnamedFile(int, int, const char*) {
  errno = ENOSYS;
  return false;
}

#endif

bool unnamedLinkRefused(int error) {
  return error == ENOENT || error == EPERM || error == EACCES || error == ENOSYS;
}

#if TAVORNIK_HAVE_RENAMEAT2

bool exchangeNames(int folder, const char* first, const char* second) {
  return ::renameat2(folder, first, folder, second, RENAME_EXCHANGE) == 0;
}

bool renameWithoutReplacing(int folder, const char* from, const char* to) {
  return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0;
}

#else

bool exchangeNames(int, const char*, const char*) {
  errno = ENOSYS;
  return false;
}

bool renameWithoutReplacing(int, const char*, const char*) {
  errno = ENOSYS;
  return false;
}

#endif

}  // namespace tavornik
