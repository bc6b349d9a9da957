#include "group/group_directory.h"

#include <cstring>

#include "platform/file_handle.h"

namespace tavornik {

namespace {

// The entry count of a header of `size` bytes, or kNotValid.
LoadResult readGroupHeader(const unsigned char* bytes, size_t size, uint32_t& entryCount) {
  // Bytes the file does not hold read as zero.
  GroupHeader header{};
  std::memcpy(&header, bytes, size < sizeof header ? size : sizeof header);
  if (std::memcmp(header.signature, kSignature, kSignatureLength) != 0) {
    return LoadResult::kNotValid;
  }
  entryCount = readLittleEndian32(header.entryCount);
  return entryCount > kMaxEntries ? LoadResult::kNotValid : LoadResult::kValid;
}

// Finishes the directory from the entries laid in `directory.entries`, `present`
// bytes of them: the sizes taken into the offsets, each name terminated.
void finishGroupDirectory(uint32_t entryCount, size_t present, GroupDirectory& directory) {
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
  directory.entriesPresent = static_cast<uint32_t>(present / kEntrySize);
}

void clearGroupDirectory(GroupDirectory& directory) {
  directory.entryCount = 0;
  directory.entriesPresent = 0;
  std::memset(directory.entries, 0, sizeof directory.entries);
  std::memset(directory.offsets, 0, sizeof directory.offsets);
}

}  // namespace

LoadResult readGroupDirectory(const unsigned char* bytes, size_t size, GroupDirectory& directory) {
  clearGroupDirectory(directory);
  uint32_t entryCount = 0;
  if (readGroupHeader(bytes, size, entryCount) != LoadResult::kValid) return LoadResult::kNotValid;
  const size_t present = size > kHeaderSize ? size - kHeaderSize : 0;
  const size_t wanted = size_t{kEntrySize} * entryCount;
  std::memcpy(directory.entries, bytes + kHeaderSize, present < wanted ? present : wanted);
  finishGroupDirectory(entryCount, present < wanted ? present : wanted, directory);
  return LoadResult::kValid;
}

LoadResult loadGroupDirectory(NativeFile fd, GroupDirectory& directory) {
  clearGroupDirectory(directory);
  unsigned char header[kHeaderSize] = {};
  const int64_t headerRead = readFully(fd, header, sizeof header);
  if (headerRead < 0) return LoadResult::kUnreadable;
  uint32_t entryCount = 0;
  if (readGroupHeader(header, static_cast<size_t>(headerRead), entryCount) != LoadResult::kValid) {
    return LoadResult::kNotValid;
  }
  // The entries are read straight into their place, then finished there.
  const int64_t delivered = readFully(fd, directory.entries, size_t{kEntrySize} * entryCount);
  if (delivered < 0) {
    // A directory that cannot be read is no damaged one: nothing of it is used.
    clearGroupDirectory(directory);
    return LoadResult::kUnreadable;
  }
  finishGroupDirectory(entryCount, static_cast<size_t>(delivered), directory);
  return LoadResult::kValid;
}

}  // namespace tavornik
