#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // Opened without waiting for a FIFO's writer, which an interrupt could not cut
  // short; the first read waits for it instead (waitUntilReady), and the file then
  // reads as any other.
  FileHandle file(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.isOpen()) {
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags == -1 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) return FileHandle();
  }
  return file;
}

FileHandle openWithoutWaiting(const char* name) {
  return FileHandle(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

namespace {

// Waits until a read of `fd` (a pipe or a terminal) would not block: false, with
// errno EINTR, when an interrupt comes first.
bool waitForInput(NativeFile fd) {
  if (waitUntilReady(fd, Direction::kInput) == Wait::kReady) return true;
  errno = EINTR;
  return false;
}

// Whether writes to `fd` can wait for another program: a pipe, a socket, a
// terminal or another device, not a file on disk.
bool writesCanWait(NativeFile fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode));
}

// How long writes go on once an interrupt has come: the last lines of a run
// are not held up for long by a reader that has stopped reading.
constexpr int kWritesAfterInterruptMilliseconds = 200;

}  // namespace

int64_t readFully(NativeFile fd, void* buffer, size_t size, uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (offset == kCurrentPosition && !waitForInput(fd)) return -1;
    const ssize_t got = offset == kCurrentPosition ? ::read(fd, bytes + done, size - done)
                                                   : ::pread(fd, bytes + done, size - done,
                                                             static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t readSome(NativeFile fd, void* buffer, size_t size) {
  for (;;) {
    if (!waitForInput(fd)) return -1;
    const ssize_t got = ::read(fd, buffer, size);
    if (got < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
    return got;
  }
}

int64_t readFileAt(NativeFile fd, void* buffer, size_t size, uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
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
  // Where a write can wait for a reader, the tool waits in waitUntilReady and
  // writes no more than the reader is sure to take without blocking (PIPE_BUF
  // bytes, once a pipe has room), so that no write is left waiting unseen.
  const bool canWait = writesCanWait(fd);
  size_t done = 0;
  while (done < size) {
    size_t chunk = size - done;
    if (canWait) {
      Wait ready = waitUntilReady(fd, Direction::kOutput);
      if (ready == Wait::kInterrupted) {
        ready = waitUntilReady(fd, Direction::kOutput, kWritesAfterInterruptMilliseconds);
      }
      if (ready != Wait::kReady) return EINTR;
      chunk = std::min<size_t>(chunk, PIPE_BUF);
    }
    const ssize_t put = ::write(fd, bytes + done, chunk);
    if (put < 0 && errno == EINTR) continue;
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

bool isMissingFile(int code) {
  return code == ENOENT;
}

const char* describeFailure(int code) {
  return std::strerror(code);
}

}  // namespace tavornik
