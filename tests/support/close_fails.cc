// Test shim, loaded with LD_PRELOAD into the tool: closing a regular file that is
// open for writing (a member's file, a new group file) really closes it but
// reports EIO, as a network file system does when its last write fails only at
// the close.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/interpose.h"

using tavornik::testing::nextDefinition;

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const auto realClose = nextDefinition<Close>("close");
  struct stat status;
  const int flags = ::fcntl(fd, F_GETFL);
  const bool fail = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &status) == 0 &&
                    S_ISREG(status.st_mode);
  const int result = realClose(fd);
  if (result != 0 || !fail) return result;
  errno = EIO;
  return -1;
}
