// Builds group files byte by byte for tests, benchmarks, fuzz seeds and the sample.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "group/group_directory.h"

namespace tavornik::testing {

struct TestMember {
  std::string name;  // at most 12 bytes are stored
  std::string data;
  std::optional<uint32_t> sizeField = std::nullopt;  // default: data.size()
};

// The 16-byte header announcing `entryCount` entries.
std::string groupHeader(uint32_t entryCount);
// One 16-byte directory record.
std::string directoryEntry(std::string_view name, uint32_t size);
// A whole group file: header, directory, then every member's data back to back.
std::string buildGroupFile(const std::vector<TestMember>& members);

// Little-endian bytes of a 32-bit value.
std::string littleEndian32(uint32_t value);

// A loaded directory holding exactly `names` (each at most 12 bytes), sizes 0.
std::unique_ptr<GroupDirectory> directoryOf(const std::vector<std::string>& names);

// A small group file that stands for "the group file before the run".
std::string oldGroupFile();

// Writes G.DAT (the old group file) and F.TXT (holding "f") in `directory`: the
// start of a test of --create.
void writeOldGroupAndInput(const std::filesystem::path& directory);

}  // namespace tavornik::testing
