/*
 * On POSIX an identity is the device and inode number that fstat gives for an open descriptor.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_identity.h"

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
  // A file already held is not added again, so a stream that is both output and error appears
  // once.
  if (!holds(identity)) files.push_back(identity);
}

}  // namespace tavornik
