// Writes the workloads of bench/extract, streaming member data so that memory use
// stays small for any size.
//   make_bench_group many DIR    4096 members of 4 KiB: DIR/many.grp, DIR/many.lst
//                                (every name) and DIR/many.tar (the same members)
//   make_bench_group big DIR     one member of 1 GiB: DIR/big.grp (the member at byte
//                                32), DIR/big4k.grp (at byte 4096, behind 254 empty
//                                members) and DIR/big.bin (the member alone)
//   make_bench_group mid DIR     one member of 256 MiB: DIR/mid.grp and DIR/mid.bin
//   make_bench_group edit DIR    DIR/edit.grp: 512 MiB, a 4 KiB member MID.DAT, 512
//                                MiB; and DIR/edit/MID.DAT, another 4 KiB to put in
//                                its place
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

// One member of `size` bytes: PREFIX.grp holds it behind `emptyBefore` empty
// members (so it starts at byte 16 * (emptyBefore + 2)), PREFIX.bin holds it alone.
int oneMember(const std::string& dir, const std::string& prefix, uint32_t size,
              uint32_t emptyBefore, bool writePlain) {
  constexpr size_t kChunk = 1 << 20;
  std::FILE* group = std::fopen((dir + "/" + prefix + ".grp").c_str(), "wb");
  std::FILE* plain = writePlain ? std::fopen((dir + "/" + prefix + ".bin").c_str(), "wb") : nullptr;
  if (!group || (writePlain && !plain)) return 1;
  putHeader(group, emptyBefore + 1);
  for (uint32_t i = 0; i < emptyBefore; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%u", i);
    putEntry(group, name, 0);
  }
  putEntry(group, "BIG.BIN", size);
  for (uint32_t i = 0; i < size / kChunk; ++i) {
    const std::vector<unsigned char> bytes = memberBytes(kChunk, i);
    std::fwrite(bytes.data(), 1, bytes.size(), group);
    if (plain) std::fwrite(bytes.data(), 1, bytes.size(), plain);
  }
  return (std::fclose(group) | (plain ? std::fclose(plain) : 0)) == 0 ? 0 : 1;
}

// Three members, 1 GiB in all, with a small one in the middle, and a file to
// replace the small one.
int editWorkload(const std::string& dir) {
  constexpr size_t kChunk = 1 << 20;
  constexpr uint32_t kHalf = 1u << 29;
  constexpr uint32_t kSmall = 4096;
  std::FILE* group = std::fopen((dir + "/edit.grp").c_str(), "wb");
  std::FILE* replacement = std::fopen((dir + "/edit/MID.DAT").c_str(), "wb");
  if (!group || !replacement) return 1;
  putHeader(group, 3);
  putEntry(group, "HEAD.BIN", kHalf);
  putEntry(group, "MID.DAT", kSmall);
  putEntry(group, "TAIL.BIN", kHalf);
  for (uint32_t i = 0; i < 2 * (kHalf / kChunk); ++i) {
    const std::vector<unsigned char> bytes = memberBytes(kChunk, i);
    std::fwrite(bytes.data(), 1, bytes.size(), group);
    if (i + 1 == kHalf / kChunk) {
      const std::vector<unsigned char> small = memberBytes(kSmall, 7);
      std::fwrite(small.data(), 1, small.size(), group);
    }
  }
  const std::vector<unsigned char> other = memberBytes(kSmall, 8);
  std::fwrite(other.data(), 1, other.size(), replacement);
  return (std::fclose(group) | std::fclose(replacement)) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "many") == 0) return many(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "big") == 0) {
    return oneMember(argv[2], "big", 1u << 30, 0, true) |
           oneMember(argv[2], "big4k", 1u << 30, 254, false);
  }
  if (argc == 3 && std::strcmp(argv[1], "mid") == 0)
    return oneMember(argv[2], "mid", 1u << 28, 0, true);
  if (argc == 3 && std::strcmp(argv[1], "edit") == 0) return editWorkload(argv[2]);
  std::printf("usage: make_bench_group many|big|mid|edit DIR\n");
  return 2;
}
