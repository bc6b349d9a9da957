// Copying one member's bytes from the group file to its output file.
#pragma once

#include <cstdint>

#include "group/group_input.h"
#include "io/file_copy.h"
#include "io/transfer_buffer.h"

namespace tavornik {

// Copies `size` bytes from `position` of the group file to the output file at its
// current position. On kTruncated the output holds exactly the bytes that the group
// file has; nothing else is ever written. Memory use does not depend on `size`. A
// group file that is a stream is read forward through the buffer.
CopyResult copyMemberData(GroupInput& group, uint64_t position, uint32_t size, NativeFile outputFd,
                          TransferBuffer& buffer, CopyMethod method = CopyMethod::kKernelFirst);

}  // namespace tavornik
