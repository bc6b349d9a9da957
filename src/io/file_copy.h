// Copying a run of bytes from one open file to another: inside the kernel where
// the two files allow it, through one buffer otherwise.
#pragma once

#include <cstdint>

#include "io/file_handle.h"
#include "io/transfer_buffer.h"

namespace tavornik {

enum class CopyResult {
  kComplete,     // all bytes copied
  kTruncated,    // the source ended, or could not be read, first
  kWriteFailed,  // a write failed or made no progress
  kInterrupted,  // an interrupt arrived (see io/process.h); the copy stopped
};

enum class CopyMethod {
  kKernelFirst,   // copy_file_range, falling back to the buffered loop before any byte is copied
  kBufferedOnly,  // read and write through the TransferBuffer
};

// True when this build can copy inside the kernel (both copy_file_range and
// splice); where it cannot, every copy goes through the buffer.
bool copiesInKernel();

// Copies `size` bytes from `position` of the source, a file that can be
// positioned, to the output at its current position. On kTruncated the output
// holds exactly the bytes the source has; nothing else is ever written. Memory use
// does not depend on `size`.
CopyResult copyFileBytes(NativeFile sourceFd, uint64_t position, uint64_t size, NativeFile outputFd,
                         TransferBuffer& buffer, CopyMethod method = CopyMethod::kKernelFirst);

}  // namespace tavornik
