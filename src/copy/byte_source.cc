/*
 * Reads bytes by position from either a file that can be positioned or a stream that can only be
 * read forward. byteSourceOf decides which one applies, once, from canSeek. A positioned file is
 * read with positioned reads and is measured against the size recorded when it was opened. A
 * stream tracks how far it has read in streamPosition. Both readAt and bytesPresent reach a later
 * stream position through skipTo, which reads the bytes in between into the buffer and drops them.
 * Once a stream has passed a position, any request for bytes there yields 0.
 */
#include "copy/byte_source.h"

#include <algorithm>

#include "platform/file_handle.h"
#include "platform/process.h"

namespace tavornik {

namespace {

enum class Skip { kReached, kEnded, kFailed };

// Reads a stream forward up to `position`, dropping the bytes: kEnded when it ends
// first (or an interrupt is pending), kFailed when a read fails.
Skip skipTo(ByteSource& source, uint64_t position, TransferBuffer& buffer) {
  // Each pass reads at most kTransferSize bytes into the shared buffer and overwrites what it
  // held. A short read means the stream has ended before `position`.
  while (source.streamPosition < position) {
    if (pendingInterrupt() != 0) return Skip::kEnded;
    const size_t chunk =
        static_cast<size_t>(std::min<uint64_t>(position - source.streamPosition, kTransferSize));
    const int64_t got = readFully(source.fd, buffer.bytes, chunk);
    if (got < 0) return Skip::kFailed;
    source.streamPosition += static_cast<uint64_t>(got);
    if (got < static_cast<int64_t>(chunk)) return Skip::kEnded;
  }
  return Skip::kReached;
}

}  // namespace

ByteSource byteSourceOf(NativeFile fd, uint64_t position) {
  ByteSource source{fd, !canSeek(fd), position};
  // If the size cannot be read, it is recorded as 0, so bytesPresent reports no bytes for this
  // file.
  if (!source.stream && !sizeOfFile(fd, source.fileSize)) source.fileSize = 0;
  return source;
}

int64_t readAt(ByteSource& source, uint64_t position, size_t size, TransferBuffer& buffer) {
  size = std::min(size, kTransferSize);
  if (!source.stream) return readFully(source.fd, buffer.bytes, size, position);
  // A stream cannot go back, so bytes it has already delivered are treated as gone.
  if (source.streamPosition > position) return 0;
  switch (skipTo(source, position, buffer)) {
    case Skip::kReached:
      break;
    case Skip::kEnded:
      return 0;
    case Skip::kFailed:
      return -1;
  }
  // The stream advances only by what readSome delivered, which may be less than `size`.
  const int64_t got = readSome(source.fd, buffer.bytes, size);
  if (got > 0) source.streamPosition += static_cast<uint64_t>(got);
  return got;
}

int64_t bytesPresent(ByteSource& source, uint64_t position, uint64_t size, TransferBuffer& buffer) {
  if (!source.stream) {
    if (source.fileSize <= position) return 0;
    return static_cast<int64_t>(std::min(size, source.fileSize - position));
  }
  if (source.streamPosition > position) return 0;
  // Skipping consumes the stream's bytes. For example, with position 100, size 50 and a stream
  // ending at 130, the result is 30, and a later readAt at 100 returns 0.
  if (skipTo(source, position + size, buffer) == Skip::kFailed) return -1;
  return source.streamPosition > position ? static_cast<int64_t>(source.streamPosition - position)
                                          : 0;
}

}  // namespace tavornik
