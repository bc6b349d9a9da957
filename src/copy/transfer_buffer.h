// The one buffer through which list files and member data pass, a chunk at a time.
#pragma once

#include <cstddef>

namespace tavornik {

inline constexpr size_t kTransferSize = 65536;

struct TransferBuffer {
  unsigned char bytes[kTransferSize];
};

}  // namespace tavornik
