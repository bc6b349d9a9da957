#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_handle.h"
#include "platform/process.h"

namespace tavornik {

bool FileHandle::close() {
  if (fd_ == kNoFile) return true;
  // On Linux the descriptor is released even when close reports an error, so it
  // is never retried.
  const int result = ::close(fd_);
  fd_ = kNoFile;
  return result == 0;
}

FileHandle openForReading(const char* name) {
  return FileHandle(::open(name, O_RDONLY | O_CLOEXEC));
}

FileHandle openWithoutWaiting(const char* name) {
  return FileHandle(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

int64_t readFully(NativeFile fd, void* buffer, size_t size, uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = offset == kCurrentPosition ? ::read(fd, bytes + done, size - done)
                                                   : ::pread(fd, bytes + done, size - done,
                                                             static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
    if (got < 0 && done == 0) return -1;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t readSome(NativeFile fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
    return got;
  }
}

bool canSeek(NativeFile fd) {
  return ::lseek(fd, 0, SEEK_CUR) != -1;
}

bool sizeOfFile(NativeFile fd, uint64_t& size) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

NativeFile standardOutput() {
  return STDOUT_FILENO;
}

NativeFile standardError() {
  return STDERR_FILENO;
}

bool isTerminal(NativeFile fd) {
  return ::isatty(fd) == 1;
}

int writeAll(NativeFile fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
    if (put < 0) return errno;
    if (put == 0) {  // no progress: what lastFailure() says too
      errno = EIO;
      return EIO;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

int writeText(NativeFile fd, const void* text, size_t size) {
  return writeAll(fd, text, size);
}

int lastFailure() {
  return errno;
}

const char* describeFailure(int code) {
  return std::strerror(code);
}

}  // namespace tavornik
