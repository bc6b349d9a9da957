// The group file format and the in-memory directory read from it.
//
// A group file is a 16-byte header (the 12-byte signature and a little-endian
// 32-bit entry count), a directory of 16-byte entries (a 12-byte name, zero-padded
// when shorter, and a little-endian 32-bit size), then the members' bytes back to
// back in directory order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"

namespace tavornik {

inline constexpr uint32_t kMaxEntries = 4096;
inline constexpr int kSignatureLength = 12;
inline constexpr int kHeaderSize = 16;
inline constexpr int kEntrySize = 16;
// An entry's name field, followed by its 4-byte size.
inline constexpr int kEntryNameSize = 12;
inline constexpr char kSignature[kSignatureLength + 1] = "Tarnquavelix";

// The header as it lies at the start of the file.
struct GroupHeader {
  char signature[kSignatureLength];
  unsigned char entryCount[4];
};
static_assert(sizeof(GroupHeader) == kHeaderSize);

// One directory record as read from the file. After loading, byte 12 (the lowest
// size byte) is zero, so the record starts with the member's zero-terminated name
// of at most 12 bytes; the size is kept in GroupDirectory::offsets.
struct DirectoryEntry {
  char bytes[kEntrySize];

  const char* name() const { return bytes; }
};
static_assert(sizeof(DirectoryEntry) == kEntrySize);

// The directory of the group file being extracted. Sizes are unsigned 32-bit and
// offsets 64-bit, so members up to 4 GiB - 1 bytes, and members lying past 4 GiB in
// a large group file, are found at their true place.
struct GroupDirectory {
  uint32_t entryCount = 0;  // 0 to kMaxEntries
  // How many of those entries the file holds whole; fewer when the file ends
  // inside its directory (the rest read as empty names of size 0).
  uint32_t entriesPresent = 0;
  DirectoryEntry entries[kMaxEntries] = {};
  // offsets[i]: the sum of the sizes of entries 0 to i-1, for 0 <= i <= entryCount.
  uint64_t offsets[kMaxEntries + 1] = {};

  // Position in the group file where the data area begins.
  uint64_t dataStart() const { return kHeaderSize + uint64_t{kEntrySize} * entryCount; }
  // Size of member i, exactly the entry's size field.
  uint32_t memberSize(uint32_t i) const {
    return static_cast<uint32_t>(offsets[i + 1] - offsets[i]);
  }
  // Position of member i's first byte in the group file.
  uint64_t memberPosition(uint32_t i) const { return dataStart() + offsets[i]; }
  const char* name(uint32_t i) const { return entries[i].name(); }
};

enum class LoadResult {
  kValid,
  kNotValid,    // no signature, or more than kMaxEntries entries announced
  kUnreadable,  // the very first read of the file failed (a directory, an I/O error)
};

// Reads the header and the directory of the group file open as `fd`, positioned at
// its start, into `directory` (cleared first). A file that ends early reads as if
// extended with zero bytes. Anything but kValid leaves `directory` empty; a count
// with its top bit set is not valid. Prints nothing and never closes `fd`; reads
// forward only, so a stream works too.
LoadResult loadGroupDirectory(NativeFile fd, GroupDirectory& directory);

// The same from bytes the caller hands in: the first `size` bytes of a group file
// (at least its header and as much of its directory as it has; the members' bytes
// are not needed). Never kUnreadable. For a caller that reads files its own way.
LoadResult readGroupDirectory(const unsigned char* bytes, size_t size, GroupDirectory& directory);

// The little-endian unsigned 32-bit value in bytes[0..3].
inline uint32_t readLittleEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

}  // namespace tavornik
