// Copying a run of bytes from one open file to another: inside the kernel where
// the two files allow it, through one buffer otherwise.
#pragma once

#include <cstdint>

#include "copy/byte_source.h"
#include "copy/transfer_buffer.h"
#include "platform/file_handle.h"

namespace tavornik {

enum class CopyResult {
  kComplete,     // all bytes copied
  kTruncated,    // the source ended first
  kReadFailed,   // the source could not be read (an I/O error)
  kWriteFailed,  // a write failed or made no progress
  kInterrupted,  // an interrupt arrived (see platform/process.h); the copy stopped
};

// Copies `size` bytes from `position` of the source to the output at its current
// position. On kTruncated the output holds exactly the bytes the source has;
// nothing else is ever written. Memory use does not depend on `size`. A source
// that is a stream is read forward through the buffer; from any other the kernel
// copies where it can.
CopyResult copyFileBytes(ByteSource& source, uint64_t position, uint64_t size, NativeFile outputFd,
                         TransferBuffer& buffer);

}  // namespace tavornik
