#include "io/file_copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/file_handle.h"
#include "io/process.h"

namespace tavornik {

namespace {

CopyResult copyBuffered(int sourceFd, uint64_t position, uint64_t size, int outputFd,
                        TransferBuffer& buffer) {
  uint64_t done = 0;
  while (done < size) {
    if (pendingInterrupt() != 0) return CopyResult::kInterrupted;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, kTransferSize));
    const size_t got =
        preadFully(sourceFd, buffer.bytes, chunk, static_cast<off_t>(position + done));
    if (got > 0 && !writeFully(outputFd, buffer.bytes, got)) {
      return pendingInterrupt() != 0 ? CopyResult::kInterrupted : CopyResult::kWriteFailed;
    }
    if (got < chunk) {
      return pendingInterrupt() != 0 ? CopyResult::kInterrupted : CopyResult::kTruncated;
    }
    done += got;
  }
  return CopyResult::kComplete;
}

// Errors with which the kernel declines to copy between these two files at all.
bool kernelCopyUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EPERM;
}

CopyResult copyInKernel(int sourceFd, uint64_t position, uint64_t size, int outputFd,
                        TransferBuffer& buffer) {
  // Small enough that an interrupt is noticed within a few milliseconds, large
  // enough that a big member needs few calls.
  constexpr uint64_t kMaxRequest = uint64_t{16} << 20;
  auto source = static_cast<off_t>(position);
  uint64_t done = 0;
  while (done < size) {
    if (pendingInterrupt() != 0) return CopyResult::kInterrupted;
    const auto request = static_cast<size_t>(std::min(size - done, kMaxRequest));
    const ssize_t copied = ::copy_file_range(sourceFd, &source, outputFd, nullptr, request, 0);
    if (copied < 0 && errno == EINTR) continue;
    if (done == 0 && (copied == 0 || (copied < 0 && kernelCopyUnsupported(errno)))) {
      // Nothing has been written yet, so the buffered loop can start afresh; it
      // also tells a source that ends before `position` from one the kernel won't copy.
      return copyBuffered(sourceFd, position, size, outputFd, buffer);
    }
    if (copied < 0) return CopyResult::kWriteFailed;
    if (copied == 0) return CopyResult::kTruncated;  // the source ends here
    done += static_cast<uint64_t>(copied);
  }
  return CopyResult::kComplete;
}

}  // namespace

CopyResult copyFileBytes(int sourceFd, uint64_t position, uint64_t size, int outputFd,
                         TransferBuffer& buffer, CopyMethod method) {
  if (method == CopyMethod::kBufferedOnly) {
    return copyBuffered(sourceFd, position, size, outputFd, buffer);
  }
  return copyInKernel(sourceFd, position, size, outputFd, buffer);
}

}  // namespace tavornik
