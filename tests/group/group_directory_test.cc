/*
 * Checks how a group file's header and directory are read into a GroupDirectory. The shared
 * loadCases table drives two tests: one that checks names, sizes, positions and running offsets,
 * and one that checks that reading the same bytes from memory through readGroupDirectory gives the
 * same directory as loading them from a file. As the table shows, each entry is 16 bytes: a
 * 12-byte name followed by a little-endian 32-bit size. Other tests cover the largest accepted
 * count and a reload into a directory that is already filled.
 */
#include "group/group_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "support/files.h"
#include "support/group_builder.h"

namespace tavornik {
namespace {

using testing::directoryEntry;
using testing::groupHeader;

struct LoadCase {
  const char* label;
  std::string bytes;
  bool valid;
  std::vector<std::string> names = {};
  // Offsets are running totals, with one more element than there are entries. The default {0}
  // describes an empty directory, and member i's size is offsets[i+1] - offsets[i].
  std::vector<uint64_t> offsets = {0};  // offsets[0..entryCount]
};

// Loads `bytes`, as a group file, into `directory`.
LoadResult loadBytes(const std::string& bytes, GroupDirectory& directory) {
  testing::TempDir dir;
  testing::writeFile(dir / "g.dat", bytes);
  // The directory is checked after both the file and its folder are gone, so loading must copy
  // everything it needs.
  FileHandle file = openForReading((dir / "g.dat").string().c_str());
  return loadGroupDirectory(file.get(), directory);
}

std::unique_ptr<GroupDirectory> load(const std::string& bytes, bool& valid) {
  auto directory = std::make_unique<GroupDirectory>();
  // Any result other than kValid counts as invalid.
  valid = loadBytes(bytes, *directory) == LoadResult::kValid;
  return directory;
}

std::vector<LoadCase> loadCases() {
  const std::string signature = "Tarnquavelix";
  const std::string twoMembers = groupHeader(2) + directoryEntry("A.TXT", 3) +
                                 directoryEntry("LONGNAME.EXT", 5) + "abc" + "12345";
  // "entry cut inside its size field" keeps only the first two size bytes, 04 03, so its size is
  // 0x0304. Entries that are wholly missing read as an empty name of size 0. In the big-sizes
  // case, 0xFFFFFFFF + 0x80000000 = 0x17FFFFFFF, and adding 5 gives 0x180000004.
  return {
      {"empty file", "", false},
      {"shorter than the signature", signature.substr(0, 11), false},
      {"one letter in the wrong case", "TarnquaveliX" + testing::littleEndian32(0), false},
      {"exactly the signature", signature, true},
      {"count 0 with bytes behind the header", groupHeader(0) + "trailing bytes", true},
      {"13 bytes: count from byte 12", signature + "\x02", true, {"", ""}, {0, 0, 0}},
      {"the two-member example", twoMembers, true, {"A.TXT", "LONGNAME.EXT"}, {0, 3, 8}},
      {"bytes after the name's zero are ignored",
       groupHeader(1) + std::string("AB\0XYZ\x01\x02\x03\x04\x05\x06", 12) +
           testing::littleEndian32(2) + "zz",
       true,
       {"AB"},
       {0, 2}},
      {"a name of twelve zero bytes is empty",
       groupHeader(1) + directoryEntry("", 1) + "x",
       true,
       {""},
       {0, 1}},
      {"directory cut after the first of three entries",
       groupHeader(3) + directoryEntry("FIRST", 7),
       true,
       {"FIRST", "", ""},
       {0, 7, 7, 7}},
      {"entry cut inside its size field",
       groupHeader(1) + directoryEntry("CUT", 0x01020304).substr(0, 14),
       true,
       {"CUT"},
       {0, 0x0304}},
      {"entry cut inside its name field", groupHeader(1) + "NAM", true, {"NAM"}, {0, 0}},
      {"size 0 gives equal offsets",
       groupHeader(2) + directoryEntry("EMPTY", 0) + directoryEntry("B", 1) + "b",
       true,
       {"EMPTY", "B"},
       {0, 0, 1}},
      {"sizes past 4 GiB are summed in 64 bits",
       groupHeader(3) + directoryEntry("BIG1", 0xFFFFFFFF) + directoryEntry("BIG2", 0x80000000) +
           directoryEntry("C", 5),
       true,
       {"BIG1", "BIG2", "C"},
       {0, 0xFFFFFFFF, 0x17FFFFFFF, 0x180000004}},
      {"count above 4096 is not valid", groupHeader(4097), false},
      {"count with its top bit set is not valid", groupHeader(0x80000001), false},
      {"count 0xFFFFFFFF is not valid", groupHeader(0xFFFFFFFF), false},
  };
}

TEST(LoadGroupDirectory, Cases) {
  for (const LoadCase& c : loadCases()) {
    SCOPED_TRACE(c.label);
    bool valid = false;
    const auto directory = load(c.bytes, valid);
    ASSERT_EQ(valid, c.valid);
    if (!c.valid) {
      // A rejected load leaves no entries behind.
      EXPECT_EQ(directory->entryCount, 0u);
      continue;
    }
    ASSERT_EQ(directory->entryCount, c.names.size());
    // Data begins after the 16-byte header and one 16-byte entry for each member; for example, two
    // entries put it at 48.
    EXPECT_EQ(directory->dataStart(), 16u * (c.names.size() + 1));
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(std::string(directory->name(i)), c.names[i]) << "entry " << i;
      EXPECT_EQ(directory->memberSize(i), static_cast<uint32_t>(c.offsets[i + 1] - c.offsets[i]));
      // In the two-member example, LONGNAME.EXT sits at 48 + 3 = 51.
      EXPECT_EQ(directory->memberPosition(i), directory->dataStart() + c.offsets[i]);
    }
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(directory->offsets[i], c.offsets[i]) << "offset " << i;
    }
  }
}

// The directory read from bytes the caller hands in is the one read from the
// file holding them, entry for entry, for every case above.
TEST(LoadGroupDirectory, FromBytesAsFromTheFile) {
  for (const LoadCase& c : loadCases()) {
    SCOPED_TRACE(c.label);
    auto fromFile = std::make_unique<GroupDirectory>();
    auto fromBytes = std::make_unique<GroupDirectory>();
    const LoadResult loaded = loadBytes(c.bytes, *fromFile);
    const LoadResult read = readGroupDirectory(
        reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), *fromBytes);
    EXPECT_EQ(read, loaded);
    EXPECT_EQ(fromBytes->entryCount, fromFile->entryCount);
    EXPECT_EQ(fromBytes->entriesPresent, fromFile->entriesPresent);
    for (uint32_t i = 0; i < fromFile->entryCount; ++i) {
      // Raw entry bytes are compared, so a cut entry must be padded the same way by both readers.
      EXPECT_EQ(std::string(fromBytes->entries[i].bytes, kEntrySize),
                std::string(fromFile->entries[i].bytes, kEntrySize))
          << i;
    }
    // Uses <= because the offsets array has entryCount + 1 elements.
    for (uint32_t i = 0; i <= fromFile->entryCount; ++i) {
      EXPECT_EQ(fromBytes->offsets[i], fromFile->offsets[i]) << i;
    }
  }
}

TEST(LoadGroupDirectory, FullDirectoryOf4096Entries) {
  // kMaxEntries is the largest count that is accepted; 4097 is rejected in the table.
  std::string bytes = groupHeader(kMaxEntries);
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    // Sizes cycle from 0 to 6, so some entries are empty.
    bytes += directoryEntry("F" + std::to_string(i), i % 7);
  }
  bool valid = false;
  const auto directory = load(bytes, valid);
  ASSERT_TRUE(valid);
  ASSERT_EQ(directory->entryCount, kMaxEntries);
  EXPECT_EQ(std::string(directory->name(4095)), "F4095");
  uint64_t total = 0;
  for (uint32_t i = 0; i < kMaxEntries; ++i) total += i % 7;
  EXPECT_EQ(directory->offsets[kMaxEntries], total);
}

TEST(LoadGroupDirectory, ReloadForgetsThePreviousDirectory) {
  bool valid = false;
  auto directory =
      load(groupHeader(2) + directoryEntry("ONE", 1) + directoryEntry("TWO", 2), valid);
  // Name 1 reads as empty afterwards, so the earlier "TWO" entry is cleared rather than left past
  // the new count.
  ASSERT_EQ(loadBytes(groupHeader(1) + "X", *directory), LoadResult::kValid);
  EXPECT_EQ(directory->entryCount, 1u);
  EXPECT_EQ(std::string(directory->name(0)), "X");
  EXPECT_EQ(std::string(directory->name(1)), "");
}

}  // namespace
}  // namespace tavornik
