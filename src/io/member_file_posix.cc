#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/member_file.h"

namespace tavornik {

namespace {

int createExclusive(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Whether an existing file of the name may be removed to make way for the member.
bool mayReplace(const char* path, const ProtectedFiles& inputs) {
  struct stat status;
  if (::lstat(path, &status) != 0) return false;
  const FileIdentity identity{static_cast<uint64_t>(status.st_dev),
                              static_cast<uint64_t>(status.st_ino)};
  if (inputs.holds(identity)) return false;
  if (S_ISDIR(status.st_mode)) return false;
  if (S_ISLNK(status.st_mode)) return true;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

FileHandle createMemberFile(const char* name, const ProtectedFiles& inputs) {
  // Creating exclusively first costs one call when the name is free; the exclusive
  // create also never follows a link that appears between the removal and the open.
  const int fd = createExclusive(name);
  if (fd >= 0 || errno != EEXIST) return FileHandle(fd);
  if (!mayReplace(name, inputs) || ::unlink(name) != 0) return FileHandle();
  return FileHandle(createExclusive(name));
}

bool finishMemberFile(const char*) {
  return true;  // created under its own name
}

bool removeMemberFile(const char* name) {
  return ::unlink(name) == 0;
}

}  // namespace tavornik
