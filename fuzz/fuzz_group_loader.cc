// The group loader fed arbitrary file bytes: it must stay inside its tables and
// leave a directory whose promises hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "group/group_directory.h"

using tavornik::GroupDirectory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GroupDirectory directory;
  static const int fd = ::memfd_create("group", MFD_CLOEXEC);
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  const bool valid = tavornik::loadGroupDirectory(fd, directory) == tavornik::LoadResult::kValid;

  const bool hasSignature = size >= 12 && std::memcmp(data, tavornik::kSignature, 12) == 0;
  if (!valid) {
    if (directory.entryCount != 0) std::abort();
    return 0;
  }
  if (!hasSignature || directory.entryCount > tavornik::kMaxEntries) std::abort();
  uint64_t sum = 0;
  for (uint32_t i = 0; i < directory.entryCount; ++i) {
    if (std::memchr(directory.name(i), 0, 13) == nullptr) std::abort();
    if (directory.offsets[i] != sum) std::abort();
    // The size is the entry's field, read from the bytes as given (zero past the end).
    uint8_t field[4] = {};
    for (size_t b = 0; b < 4; ++b) {
      const size_t at = 16 + 16 * size_t{i} + 12 + b;
      if (at < size) field[b] = data[at];
    }
    if (directory.memberSize(i) != tavornik::readLittleEndian32(field)) std::abort();
    sum += directory.memberSize(i);
  }
  if (directory.offsets[directory.entryCount] != sum) std::abort();
  return 0;
}
