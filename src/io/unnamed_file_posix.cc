#include "io/unnamed_file_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace tavornik {

namespace {

// linkat(AT_EMPTY_PATH) needs a capability on most kernels; once refused, this run
// links through /proc instead.
bool emptyPathRefused = false;

}  // namespace

int openUnnamedFile(int at, const char* directory) {
  return ::openat(at, directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

bool linkUnnamedFile(int fd, int at, const char* path) {
  if (!emptyPathRefused) {
    if (::linkat(fd, "", at, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    emptyPathRefused = true;
  }
  char procPath[40];
  ::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, procPath, at, path, AT_SYMLINK_FOLLOW) == 0;
}

bool unnamedLinkRefused(int error) {
  return error == ENOENT || error == EPERM || error == EACCES;
}

}  // namespace tavornik
