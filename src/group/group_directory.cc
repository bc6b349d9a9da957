#include "group/group_directory.h"

#include <cstring>

#include "io/file_handle.h"

namespace tavornik {

LoadResult loadGroupDirectory(NativeFile fd, GroupDirectory& directory) {
  directory.entryCount = 0;
  directory.entriesPresent = 0;
  std::memset(directory.entries, 0, sizeof directory.entries);
  std::memset(directory.offsets, 0, sizeof directory.offsets);

  // Bytes the file does not deliver stay zero.
  GroupHeader header{};
  if (readFully(fd, &header, sizeof header) < 0) return LoadResult::kUnreadable;
  if (std::memcmp(header.signature, kSignature, kSignatureLength) != 0) {
    return LoadResult::kNotValid;
  }

  const uint32_t entryCount = readLittleEndian32(header.entryCount);
  if (entryCount > kMaxEntries) return LoadResult::kNotValid;

  const int64_t delivered = readFully(fd, directory.entries, size_t{kEntrySize} * entryCount);

  uint64_t runningSum = 0;
  for (uint32_t i = 0; i < entryCount; ++i) {
    auto* record = reinterpret_cast<unsigned char*>(directory.entries[i].bytes);
    const uint32_t size = readLittleEndian32(record + kEntryNameSize);
    record[kEntryNameSize] = 0;  // terminates a name that fills its field
    directory.offsets[i] = runningSum;
    runningSum += size;
  }
  directory.offsets[entryCount] = runningSum;
  directory.entryCount = entryCount;
  directory.entriesPresent = delivered < 0 ? 0 : static_cast<uint32_t>(delivered / kEntrySize);
  return LoadResult::kValid;
}

}  // namespace tavornik
