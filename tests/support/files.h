// Scratch directories and whole-file reads and writes for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavornik::testing {

// A fresh directory under the system's temporary directory, removed with all it
// holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
// Writes `count` small files in/M0000.DAT, in/M0001.DAT... below `directory`, each
// holding its own name, and a list file all.lst naming them all.
void writeNumberedInputs(const std::filesystem::path& directory, int count);

// Standard error without the lines that give the system's reason a file could
// not be opened ("tavornik: NAME: No such file or directory"), and without CRs:
// Windows words the reasons otherwise.
std::string withoutSystemReasons(const std::string& err);

// The names in a directory, sorted.
std::vector<std::string> listDirectory(const std::filesystem::path& path);

}  // namespace tavornik::testing
