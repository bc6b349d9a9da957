// Telling whether a name in the current directory is one of the files the run is
// reading or writing its messages to, so that extraction never replaces them.
#pragma once

#include <cstdint>
#include <vector>

#include "io/file_handle.h"

namespace tavornik {

struct FileIdentity {
  uint64_t device;
  uint64_t inode;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The files a run must leave alone: its group file, the list files it has read,
// and whatever its standard output and standard error are writing to.
struct ProtectedFiles {
  std::vector<FileIdentity> files;

  // Adds the file open as `fd`; nothing when it cannot be examined.
  void add(NativeFile fd);
  // Adds what the name `path`, as the user gave it, is itself (a link to the file
  // is protected as well as the file); nothing when there is none.
  void addName(const char* path);
  // Adds the files behind standard output and standard error.
  void addStandardStreams();
  bool holds(const FileIdentity& identity) const;
};

}  // namespace tavornik
