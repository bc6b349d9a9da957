// Writes the workloads of bench/extract, streaming member data so that memory use
// stays small for any size.
//   make_bench_group many DIR    4096 members of 4 KiB: DIR/many.grp, DIR/many.lst
//                                (every name) and DIR/many.tar (the same members)
//   make_bench_group big DIR     one member of 1 GiB: DIR/big.grp and DIR/big.bin
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "group/group_directory.h"

namespace {

void put32(std::FILE* out, uint32_t value) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  std::fwrite(bytes, 1, 4, out);
}

void putHeader(std::FILE* out, uint32_t count) {
  std::fwrite(tavornik::kSignature, 1, tavornik::kSignatureLength, out);
  put32(out, count);
}

void putEntry(std::FILE* out, const std::string& name, uint32_t size) {
  char field[12] = {};
  std::memcpy(field, name.data(), name.size());
  std::fwrite(field, 1, sizeof field, out);
  put32(out, size);
}

std::vector<unsigned char> memberBytes(size_t size, uint32_t seed) {
  std::vector<unsigned char> bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (unsigned char& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(x >> 24);
  }
  return bytes;
}

// A ustar header block for a regular file.
void putTarHeader(std::FILE* out, const std::string& name, uint64_t size) {
  char block[512] = {};
  std::snprintf(block, 100, "%s", name.c_str());
  std::snprintf(block + 100, 8, "%07o", 0644);
  std::snprintf(block + 108, 8, "%07o", 0);
  std::snprintf(block + 116, 8, "%07o", 0);
  std::snprintf(block + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  std::snprintf(block + 136, 12, "%011o", 1700000000);
  block[156] = '0';
  std::memcpy(block + 257, "ustar", 6);
  std::memcpy(block + 263, "00", 2);
  std::memset(block + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : block) sum += c;
  std::snprintf(block + 148, 8, "%06o", sum);
  std::fwrite(block, 1, sizeof block, out);
}

int many(const std::string& dir) {
  constexpr uint32_t kCount = tavornik::kMaxEntries;
  constexpr size_t kSize = 4096;
  std::FILE* group = std::fopen((dir + "/many.grp").c_str(), "wb");
  std::FILE* list = std::fopen((dir + "/many.lst").c_str(), "wb");
  std::FILE* tar = std::fopen((dir + "/many.tar").c_str(), "wb");
  if (!group || !list || !tar) return 1;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%07u.DAT", i);
    names.push_back(name);
  }
  putHeader(group, kCount);
  for (const std::string& name : names) putEntry(group, name, kSize);
  for (uint32_t i = 0; i < kCount; ++i) {
    const std::vector<unsigned char> bytes = memberBytes(kSize, i);
    std::fwrite(bytes.data(), 1, bytes.size(), group);
    putTarHeader(tar, names[i], kSize);
    std::fwrite(bytes.data(), 1, bytes.size(), tar);
    std::fprintf(list, "%s\r\n", names[i].c_str());
  }
  const char zeros[1024] = {};
  std::fwrite(zeros, 1, sizeof zeros, tar);
  return (std::fclose(group) | std::fclose(list) | std::fclose(tar)) == 0 ? 0 : 1;
}

int big(const std::string& dir) {
  constexpr uint32_t kSize = 1u << 30;
  constexpr size_t kChunk = 1 << 20;
  std::FILE* group = std::fopen((dir + "/big.grp").c_str(), "wb");
  std::FILE* plain = std::fopen((dir + "/big.bin").c_str(), "wb");
  if (!group || !plain) return 1;
  putHeader(group, 1);
  putEntry(group, "BIG.BIN", kSize);
  for (uint32_t i = 0; i < kSize / kChunk; ++i) {
    const std::vector<unsigned char> bytes = memberBytes(kChunk, i);
    std::fwrite(bytes.data(), 1, bytes.size(), group);
    std::fwrite(bytes.data(), 1, bytes.size(), plain);
  }
  return (std::fclose(group) | std::fclose(plain)) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "many") == 0) return many(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "big") == 0) return big(argv[2]);
  std::printf("usage: make_bench_group many|big DIR\n");
  return 2;
}
