// Reading an open file's bytes by position: at any position where the file can
// be positioned, and forward only where it cannot (a pipe, a FIFO, a socket, a
// terminal). A group file's members lie back to back in directory order, and a
// list file is read from its start to its end, so neither ever needs to go back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "copy/transfer_buffer.h"
#include "platform/file_handle.h"

namespace tavornik {

struct ByteSource {
  NativeFile fd = kNoFile;
  bool stream = false;          // cannot be positioned: read forward once
  uint64_t streamPosition = 0;  // for a stream, the position of the next byte it delivers
  uint64_t fileSize = 0;        // for a file that can be positioned, its size at the start
};

// The file open as `fd`, of which a stream has delivered the bytes before
// `position` already.
ByteSource byteSourceOf(NativeFile fd, uint64_t position);

// Reads up to `size` bytes (at most kTransferSize) at `position` into
// `buffer.bytes`: the number delivered, 0 where the file ends (or where a stream
// has passed `position`, or an interrupt is pending while a stream is skipped),
// -1 when a read fails (the skip of a stream's bytes before `position` included). A file that can
// be positioned delivers all `size` bytes unless it ends first; a stream delivers what it has at
// hand, after reading and dropping the bytes before `position`.
int64_t readAt(ByteSource& source, uint64_t position, size_t size, TransferBuffer& buffer);

// The number of bytes the file holds from `position` on, up to `size`: for a file
// that can be positioned, from its size at the start; a stream is read forward
// through them, through `buffer`. -1 when a read of the stream fails.
int64_t bytesPresent(ByteSource& source, uint64_t position, uint64_t size, TransferBuffer& buffer);

}  // namespace tavornik
