// Which file a name or a descriptor is: the device and the file number on it.
#pragma once

#include <cstdint>

namespace tavornik {

struct FileIdentity {
  uint64_t device;
  uint64_t inode;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace tavornik
