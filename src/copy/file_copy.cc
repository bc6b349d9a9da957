#include "copy/file_copy.h"

#if TAVORNIK_HAVE_COPY_FILE_RANGE || TAVORNIK_HAVE_SPLICE
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>

#include "platform/file_handle.h"
#include "platform/process.h"

namespace tavornik {

namespace {

// What a copy that stopped short comes to: an interrupt, when one is pending (the
// failed call may be its doing), `otherwise` when not.
CopyResult unlessInterrupted(CopyResult otherwise) {
  return pendingInterrupt() != 0 ? CopyResult::kInterrupted : otherwise;
}

// The one chunked loop: read a chunk, write it, until `size` bytes have gone.
CopyResult copyBuffered(ByteSource& source, uint64_t position, uint64_t size, NativeFile outputFd,
                        TransferBuffer& buffer) {
  uint64_t done = 0;
  while (done < size) {
    if (pendingInterrupt() != 0) return CopyResult::kInterrupted;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, kTransferSize));
    const int64_t got = readAt(source, position + done, chunk, buffer);
    if (got < 0) return unlessInterrupted(CopyResult::kReadFailed);
    if (got == 0) return unlessInterrupted(CopyResult::kTruncated);
    if (!writeFully(outputFd, buffer.bytes, static_cast<size_t>(got))) {
      return unlessInterrupted(CopyResult::kWriteFailed);
    }
    done += static_cast<uint64_t>(got);
  }
  return CopyResult::kComplete;
}

#if TAVORNIK_HAVE_COPY_FILE_RANGE || TAVORNIK_HAVE_SPLICE
// Errors with which the kernel declines to copy between these two files at all.
// EBADF: an output opened for appending (standard output after >>).
bool kernelCopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EPERM || error == EBADF;
}
#endif

#if TAVORNIK_HAVE_COPY_FILE_RANGE
// A kernel copy that failed does not say which side failed: the source is tried
// with a read of its own at the place the copy stopped.
bool sourceUnreadable(NativeFile sourceFd, off_t at) {
  const int copyError = errno;
  unsigned char byte;
  const bool unreadable = readFully(sourceFd, &byte, 1, static_cast<uint64_t>(at)) < 0;
  errno = copyError;
  return unreadable;
}

CopyResult copyInKernel(ByteSource& source, uint64_t position, uint64_t size, NativeFile outputFd,
                        TransferBuffer& buffer) {
  // Small enough that an interrupt is noticed within a few milliseconds, large
  // enough that a big member needs few calls.
  constexpr uint64_t kMaxRequest = uint64_t{16} << 20;
  auto from = static_cast<off_t>(position);
  uint64_t done = 0;
  while (done < size) {
    if (pendingInterrupt() != 0) return CopyResult::kInterrupted;
    const auto request = static_cast<size_t>(std::min(size - done, kMaxRequest));
    const ssize_t copied = ::copy_file_range(source.fd, &from, outputFd, nullptr, request, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (done == 0 && (copied == 0 || (copied < 0 && kernelCopyUnsupported(errno)))) {
      // Nothing has been written yet, so the buffered loop can start afresh; it
      // also tells a source that ends before `position` from one the kernel won't copy.
      return copyBuffered(source, position, size, outputFd, buffer);
    }
    if (copied < 0) {
      return sourceUnreadable(source.fd, from) ? CopyResult::kReadFailed : CopyResult::kWriteFailed;
    }
    if (copied == 0) return CopyResult::kTruncated;  // the source ends here
    done += static_cast<uint64_t>(copied);
  }
  return CopyResult::kComplete;
}
#else
// No kernel copy on this system: the buffer does the work.
CopyResult copyInKernel(ByteSource& source, uint64_t position, uint64_t size, NativeFile outputFd,
                        TransferBuffer& buffer) {
  return copyBuffered(source, position, size, outputFd, buffer);
}
#endif

// A big copy from a source position, or to a destination position, that is not
// page-aligned goes through a pipe of the tool's own, enlarged so that every
// request fits in it whole: the destination is then written in request-sized
// pieces, which the kernel's own copy (through a pipe of 16 pages) does not do
// from or to such a position (a member at byte 32 of a group file, extracted or
// added). Between aligned positions the kernel's own copy is as good or better
// (bench/extract).
constexpr uint64_t kPipeCopyThreshold = uint64_t{1} << 20;

enum class PipeCopy { kDone, kRefused };

#if TAVORNIK_HAVE_SPLICE
bool isPageAligned(uint64_t position) {
  return position % static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) == 0;
}

constexpr int kPipeSize = 1 << 20;
constexpr size_t kPipeRequest = size_t{256} << 10;

PipeCopy copyThroughPipe(NativeFile sourceFd, uint64_t position, uint64_t size, NativeFile outputFd,
                         CopyResult& result) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return PipeCopy::kRefused;
  FileHandle readEnd(ends[0]);
  FileHandle writeEnd(ends[1]);
  if (::fcntl(writeEnd.get(), F_SETPIPE_SZ, kPipeSize) < kPipeSize) return PipeCopy::kRefused;

  auto source = static_cast<off_t>(position);
  uint64_t done = 0;
  while (done < size) {
    if (pendingInterrupt() != 0) {
      result = CopyResult::kInterrupted;
      return PipeCopy::kDone;
    }
    const auto request = static_cast<size_t>(std::min<uint64_t>(size - done, kPipeRequest));
    const ssize_t got = ::splice(sourceFd, &source, writeEnd.get(), nullptr, request, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && done == 0 && kernelCopyUnsupported(errno)) return PipeCopy::kRefused;
    if (got <= 0) {
      // The source ends here, or cannot be read.
      result = got == 0 ? CopyResult::kTruncated : unlessInterrupted(CopyResult::kReadFailed);
      return PipeCopy::kDone;
    }
    auto left = static_cast<size_t>(got);
    while (left > 0) {
      // Never blocking in the call itself: an output pipe that is full is waited
      // for where an interrupt can end the wait.
      const ssize_t put =
          ::splice(readEnd.get(), nullptr, outputFd, nullptr, left, SPLICE_F_NONBLOCK);
      if (put < 0 && errno == EAGAIN &&
          waitUntilReady(outputFd, Direction::kOutput) == Wait::kReady) {
        continue;
      }
      if (put < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
      if (put < 0 && done == 0 && left == static_cast<size_t>(got) &&
          kernelCopyUnsupported(errno)) {
        return PipeCopy::kRefused;  // nothing written yet
      }
      if (put <= 0) {
        result = unlessInterrupted(CopyResult::kWriteFailed);
        return PipeCopy::kDone;
      }
      left -= static_cast<size_t>(put);
    }
    done += static_cast<uint64_t>(got);
  }
  result = CopyResult::kComplete;
  return PipeCopy::kDone;
}
// Whether the output file's current position is page-aligned (taken as aligned
// when it cannot be told).
bool writesAtPageBoundary(NativeFile outputFd) {
  const off_t at = ::lseek(outputFd, 0, SEEK_CUR);
  return at < 0 || isPageAligned(static_cast<uint64_t>(at));
}
#else
bool isPageAligned(uint64_t) {
  return true;
}

bool writesAtPageBoundary(NativeFile) {
  return true;
}

PipeCopy copyThroughPipe(NativeFile, uint64_t, uint64_t, NativeFile, CopyResult&) {
  return PipeCopy::kRefused;
}
#endif

}  // namespace

CopyResult copyFileBytes(ByteSource& source, uint64_t position, uint64_t size, NativeFile outputFd,
                         TransferBuffer& buffer) {
  if (source.stream) return copyBuffered(source, position, size, outputFd, buffer);
  CopyResult result = CopyResult::kComplete;
  if (size >= kPipeCopyThreshold && (!isPageAligned(position) || !writesAtPageBoundary(outputFd)) &&
      copyThroughPipe(source.fd, position, size, outputFd, result) == PipeCopy::kDone) {
    return result;
  }
  return copyInKernel(source, position, size, outputFd, buffer);
}

}  // namespace tavornik
