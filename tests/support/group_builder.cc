/*
 * Produces the raw bytes of group files. Each file is a 16-byte header (a fixed 12-byte tag and a
 * little-endian entry count), then one 16-byte record per member (a name padded with NULs to 12
 * bytes and a little-endian size), then all member data back to back in the same order.
 * directoryOf fills an in-memory GroupDirectory directly instead of parsing bytes. oldGroupFile
 * and writeOldGroupAndInput give tests a fixed starting state.
 */
#include "support/group_builder.h"

#include <cstring>
#include <fstream>

namespace tavornik::testing {

std::string littleEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  // Byte i takes bits 8i to 8i+7, so 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string groupHeader(uint32_t entryCount) {
  return std::string("Tarnquavelix") + littleEndian32(entryCount);
}

std::string directoryEntry(std::string_view name, uint32_t size) {
  // Longer names are cut to 12 bytes and shorter ones are padded with NULs.
  std::string record(name.substr(0, 12));
  record.resize(12, '\0');
  return record + littleEndian32(size);
}

std::string buildGroupFile(const std::vector<TestMember>& members) {
  std::string file = groupHeader(static_cast<uint32_t>(members.size()));
  for (const TestMember& member : members) {
    file += directoryEntry(member.name,
                           member.sizeField.value_or(static_cast<uint32_t>(member.data.size())));
  }
  for (const TestMember& member : members) file += member.data;
  return file;
}

std::unique_ptr<GroupDirectory> directoryOf(const std::vector<std::string>& names) {
  auto directory = std::make_unique<GroupDirectory>();
  directory->entryCount = static_cast<uint32_t>(names.size());
  directory->entriesPresent = directory->entryCount;
  for (size_t i = 0; i < names.size(); ++i) {
    std::memcpy(directory->entries[i].bytes, names[i].data(), names[i].size());
  }
  return directory;
}

void writeOldGroupAndInput(const std::filesystem::path& directory) {
  std::ofstream(directory / "G.DAT", std::ios::binary) << oldGroupFile();
  std::ofstream(directory / "F.TXT", std::ios::binary) << "f";
}

std::string oldGroupFile() {
  return buildGroupFile({{"OLD.TXT", "the group file before"}});
}

}  // namespace tavornik::testing
