// Test shim, loaded with LD_PRELOAD into the tool: the first time the tool reads
// or copies from a file whose name ends in "GROWS.BIN", four bytes are appended
// to that file just before, as a program still writing it would: the file grows
// while the tool copies it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/interpose.h"

using tavornik::testing::nextDefinition;

namespace {

bool grown = false;

void growIfWatched(int fd) {
  if (grown) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length < 9) return;
  path[length] = '\0';
  if (std::strcmp(path + length - 9, "GROWS.BIN") != 0) return;
  grown = true;
  const int saved = errno;
  const int appender = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (appender >= 0) {
    if (::write(appender, "more", 4) != 4) grown = false;
    ::close(appender);
  }
  errno = saved;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto call = nextDefinition<ssize_t (*)(int, void*, size_t)>("read");
  growIfWatched(fd);
  return call(fd, buffer, size);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static const auto call = nextDefinition<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  growIfWatched(fd);
  return call(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  static const auto call = nextDefinition<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  growIfWatched(fd);
  return call(fd, buffer, size, offset);
}

extern "C" ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, size_t size,
                                   unsigned flags) {
  static const auto call =
      nextDefinition<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
  growIfWatched(in);
  return call(in, inOffset, out, outOffset, size, flags);
}

extern "C" ssize_t splice(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t size,
                          unsigned flags) {
  static const auto call =
      nextDefinition<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("splice");
  growIfWatched(in);
  return call(in, inOffset, out, outOffset, size, flags);
}
