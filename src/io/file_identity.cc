#include "io/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tavornik {

namespace {

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

}  // namespace

void ProtectedFiles::add(NativeFile fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return;
  const FileIdentity identity = identityOf(status);
  if (std::find(files.begin(), files.end(), identity) == files.end()) files.push_back(identity);
}

void ProtectedFiles::addStandardStreams() {
  add(STDOUT_FILENO);
  add(STDERR_FILENO);
}

bool ProtectedFiles::holds(const char* path) const {
  struct stat status;
  if (::lstat(path, &status) != 0) return false;
  return holds(identityOf(status));
}

bool ProtectedFiles::holds(const FileIdentity& identity) const {
  return std::find(files.begin(), files.end(), identity) != files.end();
}

}  // namespace tavornik
