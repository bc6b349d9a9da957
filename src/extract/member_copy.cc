/*
 * Copies one member's bytes from the group file to an output file. copyMemberData reads a group
 * file that is a stream forward through the buffer, and hands any other group file to
 * copyFileBytes with the chosen method. The stream path checks for an interrupt before each chunk.
 */
#include "extract/member_copy.h"

#include <algorithm>

#include "io/file_handle.h"
#include "io/process.h"

namespace tavornik {

namespace {

CopyResult copyFromStream(GroupInput& group, uint64_t position, uint64_t size, NativeFile outputFd,
                          TransferBuffer& buffer) {
  uint64_t done = 0;
  while (done < size) {
    if (pendingInterrupt() != 0) return CopyResult::kInterrupted;
    // The min keeps each chunk at most kTransferSize, so the narrowing cast to size_t cannot lose
    // bits however large `size` is.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, kTransferSize));
    const size_t got = readGroupAt(group, position + done, chunk, buffer);
    // A read that yields nothing counts as the group file ending early, unless an interrupt caused
    // it; the bytes already written stay in the output.
    if (got == 0) {
      return pendingInterrupt() != 0 ? CopyResult::kInterrupted : CopyResult::kTruncated;
    }
    if (!writeFully(outputFd, buffer.bytes, got)) {
      return pendingInterrupt() != 0 ? CopyResult::kInterrupted : CopyResult::kWriteFailed;
    }
    done += got;
  }
  return CopyResult::kComplete;
}

}  // namespace

CopyResult copyMemberData(GroupInput& group, uint64_t position, uint32_t size, NativeFile outputFd,
                          TransferBuffer& buffer, CopyMethod method) {
  if (group.stream) return copyFromStream(group, position, size, outputFd, buffer);
  return copyFileBytes(group.fd, position, size, outputFd, buffer, method);
}

}  // namespace tavornik
