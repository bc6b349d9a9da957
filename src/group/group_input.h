// Reading members' bytes from the open group file: at any position where the file
// can be positioned, and forward only where it cannot (a pipe, a FIFO, a socket,
// a terminal). Members lie back to back in directory order, so a walk in that
// order never needs to go back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/file_handle.h"
#include "io/transfer_buffer.h"

namespace tavornik {

struct GroupInput {
  NativeFile fd = kNoFile;
  bool stream = false;          // cannot be positioned: read forward once
  uint64_t streamPosition = 0;  // for a stream, the position of the next byte it delivers
  uint64_t fileSize = 0;        // for a file that can be positioned, its size at the start
};

// The group file open as `fd`, whose header and directory (up to `dataStart`)
// have been read.
GroupInput groupInputAfterDirectory(NativeFile fd, uint64_t dataStart);

// Reads up to `size` bytes (at most kTransferSize) at `position` into
// `buffer.bytes`; returns the number delivered, 0 only where the group file ends
// or cannot be read. A file that can be positioned delivers all `size` bytes
// unless it ends first; a stream delivers what it has at hand, after reading and
// dropping the bytes before `position` (a position it has passed delivers nothing).
size_t readGroupAt(GroupInput& input, uint64_t position, size_t size, TransferBuffer& buffer);

// The number of bytes the group file holds from `position` on, up to `size`: for
// a file that can be positioned, from its size at the start; a stream is read
// forward through them, through `buffer`.
uint64_t bytesPresent(GroupInput& input, uint64_t position, uint64_t size, TransferBuffer& buffer);

}  // namespace tavornik
