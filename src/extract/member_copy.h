// Copying one member's bytes from the group file to its output file.
#pragma once

#include <cstdint>

#include "group/group_input.h"
#include "io/transfer_buffer.h"

namespace tavornik {

enum class CopyResult {
  kComplete,     // all bytes copied
  kTruncated,    // the group file ended, or could not be read, first
  kWriteFailed,  // a write failed or made no progress
  kInterrupted,  // an interrupt arrived (see io/process.h); the copy stopped
};

enum class CopyMethod {
  kKernelFirst,   // copy_file_range, falling back to the buffered loop before any byte is copied
  kBufferedOnly,  // read and write through the TransferBuffer
};

// Copies `size` bytes from `position` of the group file to the output file at its
// current position. On kTruncated the output holds exactly the bytes that the group
// file has; nothing else is ever written. Memory use does not depend on `size`. A
// group file that is a stream is always copied through the buffer.
CopyResult copyMemberData(GroupInput& group, uint64_t position, uint32_t size, int outputFd,
                          TransferBuffer& buffer, CopyMethod method = CopyMethod::kKernelFirst);

}  // namespace tavornik
