/*
 * Reads member bytes either with positioned reads or, where the file cannot seek, forward only,
 * tracking in streamPosition how far the stream has been consumed. groupInputAfterDirectory
 * decides which case holds; readGroupAt and bytesPresent both use skipTo, which discards bytes
 * through the caller's buffer. On a stream, positions must be asked for in ascending order.
 */
#include "group/group_input.h"

#include <algorithm>

#include "io/file_handle.h"
#include "io/process.h"

namespace tavornik {

namespace {

// Reads a stream forward up to `position`, dropping the bytes; false when it ends
// (or an interrupt is pending) first.
bool skipTo(GroupInput& input, uint64_t position, TransferBuffer& buffer) {
  while (input.streamPosition < position) {
    if (pendingInterrupt() != 0) return false;
    const size_t chunk =
        static_cast<size_t>(std::min<uint64_t>(position - input.streamPosition, kTransferSize));
    const int64_t got = readFully(input.fd, buffer.bytes, chunk);
    // Bytes from a short read still count, keeping streamPosition true before giving up.
    if (got > 0) input.streamPosition += static_cast<uint64_t>(got);
    if (got < static_cast<int64_t>(chunk)) return false;
  }
  return true;
}

}  // namespace

GroupInput groupInputAfterDirectory(NativeFile fd, uint64_t dataStart) {
  // streamPosition starts at dataStart because the header and directory have already been read
  // from the stream.
  GroupInput input{fd, !canSeek(fd), dataStart};
  // A failed size query leaves fileSize 0, so bytesPresent reports nothing present.
  if (!input.stream && !sizeOfFile(fd, input.fileSize)) input.fileSize = 0;
  return input;
}

size_t readGroupAt(GroupInput& input, uint64_t position, size_t size, TransferBuffer& buffer) {
  size = std::min(size, kTransferSize);
  if (!input.stream) return preadFully(input.fd, buffer.bytes, size, position);
  if (input.streamPosition > position || !skipTo(input, position, buffer)) return 0;
  const int64_t got = readSome(input.fd, buffer.bytes, size);
  if (got <= 0) return 0;
  input.streamPosition += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

uint64_t bytesPresent(GroupInput& input, uint64_t position, uint64_t size, TransferBuffer& buffer) {
  if (!input.stream) {
    if (input.fileSize <= position) return 0;
    return std::min(size, input.fileSize - position);
  }
  if (input.streamPosition > position) return 0;
  skipTo(input, position + size, buffer);
  // E.g. position 100, size 50, stream ending at 130: skipTo stops at 130, giving 30.
  return input.streamPosition > position ? input.streamPosition - position : 0;
}

}  // namespace tavornik
