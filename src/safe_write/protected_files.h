// The files a run reads or writes its messages to, so that extraction never
// replaces them.
#pragma once

#include <vector>

#include "platform/file_handle.h"
#include "platform/file_identity.h"

namespace tavornik {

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
