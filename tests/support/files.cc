/*
 * Test helpers for files. TempDir makes a uniquely named directory under the system temporary
 * directory, and its destructor removes that directory with everything in it. The free functions
 * write and read whole files in binary mode and list a directory's entry names in sorted order.
 * They also lay out a numbered set of input files with a list file naming them, and strip from
 * captured standard error the lines that carry a system's reason text. Failures surface as
 * exceptions, except in the destructor, which ignores them.
 */
#include "support/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tavornik::testing {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Up to 100 random names are tried. create_directory returns false when the name already exists,
  // so a clash just moves on to the next candidate.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The modulo keeps the suffix to at most 12 decimal digits, e.g. tavornik-test-483920117465.
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("tavornik-test-" + std::to_string(random() % 1000000000000));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner permissions are added back first, so remove_all can enter and delete a tree a test made
  // read-only. Errors go to `ignored` so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a failed open and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> listDirectory(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator yields entries in no fixed order, so sorting is what makes comparisons in
  // tests repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

void writeNumberedInputs(const std::filesystem::path& directory, int count) {
  std::filesystem::create_directory(directory / "in");
  std::string list;
  for (int i = 0; i < count; ++i) {
    char name[16];
    // %04d pads to four digits, so i = 7 gives M0007.DAT. From 10000 up the number simply takes
    // five digits, which still fits in the 16-byte buffer.
    std::snprintf(name, sizeof name, "M%04d.DAT", i);
    // Each file's content is its own name, e.g. M0007.DAT holds the nine bytes "M0007.DAT".
    writeFile(directory / "in" / name, name);
    // Paths in all.lst are relative to `directory`, one per line, each ended by LF.
    list += std::string("in/") + name + "\n";
  }
  writeFile(directory / "all.lst", list);
}

std::string withoutSystemReasons(const std::string& err) {
  std::string kept;
  std::string line;
  for (const char c : err) {
    if (c == '\r') continue;
    line += c;
    if (c != '\n') continue;
    // The search starts at index 10, just past "tavornik: ", so it finds the ": " after the name
    // rather than the one in the prefix.
    const size_t colon = line.find(": ", 10);
    // A line is dropped only when it starts with "tavornik: " and the text after the next ": "
    // begins with A-Z. "tavornik: A.DAT: No such file or directory" goes, while "tavornik: A.DAT:
    // not a group file" stays.
    const bool reason = line.rfind("tavornik: ", 0) == 0 && colon != std::string::npos &&
                        colon + 2 < line.size() && line[colon + 2] >= 'A' && line[colon + 2] <= 'Z';
    if (!reason) kept += line;
    line.clear();
  }
  // A last line with no LF is kept untested.
  return kept + line;
}

}  // namespace tavornik::testing
