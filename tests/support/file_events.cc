// Test shim, loaded with LD_PRELOAD into the tool, for two moments no system call
// filter can reach:
// - TAVORNIK_SHIM_FLUSH_LOG=PATH: each fsync the tool makes appends a line to
//   PATH, "folder" for a folder and "file" for anything else;
// - TAVORNIK_SHIM_SWAP_IN=PATH: just before the tool first opens a file named
//   g.dat for reading only, without following a link (the open of the group file
//   it examined, for a change), PATH is renamed over it, as another program
//   replacing the group file at that moment would.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/interpose.h"

using tavornik::testing::nextDefinition;

namespace {

bool swapped = false;

void logFlush(int fd) {
  const char* log = std::getenv("TAVORNIK_SHIM_FLUSH_LOG");
  if (log == nullptr) return;
  const int saved = errno;
  struct stat status;
  const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  if (FILE* out = std::fopen(log, "a")) {
    std::fputs(folder ? "folder\n" : "file\n", out);
    std::fclose(out);
  }
  errno = saved;
}

void swapBeforeOpen(int folder, const char* name, int flags) {
  const char* from = std::getenv("TAVORNIK_SHIM_SWAP_IN");
  if (from == nullptr || swapped || (flags & (O_WRONLY | O_RDWR)) != 0 ||
      (flags & O_NOFOLLOW) == 0) {
    return;
  }
  const char* slash = std::strrchr(name, '/');
  if (std::strcmp(slash != nullptr ? slash + 1 : name, "g.dat") != 0) return;
  swapped = true;
  const int saved = errno;
  ::renameat(AT_FDCWD, from, folder, name);
  errno = saved;
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto call = nextDefinition<int (*)(int)>("fsync");
  logFlush(fd);
  return call(fd);
}

// An open at `folder`, by `call`, of the mode the flags ask for.
#define TAVORNIK_OPENAT(function)                                                            \
  extern "C" int function(int folder, const char* name, int flags, ...) {                    \
    static const auto call = nextDefinition<int (*)(int, const char*, int, ...)>(#function); \
    va_list more;                                                                            \
    va_start(more, flags);                                                                   \
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(more, mode_t) : 0;     \
    va_end(more);                                                                            \
    swapBeforeOpen(folder, name, flags);                                                     \
    return call(folder, name, flags, mode);                                                  \
  }

TAVORNIK_OPENAT(openat)
TAVORNIK_OPENAT(openat64)
