/*
 * Fills a FileStatus in three ways: fstat for an open file, lstat for a name itself (a link is not
 * followed), and stat for what a path leads to. userMayWrite asks the system, with the effective
 * user's rights, whether a name may be written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/file_status.h"

namespace tavornik {

namespace {

FileStatus fromStat(const struct stat& info) {
  FileStatus status;
  status.regular = S_ISREG(info.st_mode);
  status.size = static_cast<uint64_t>(info.st_size);
  status.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  // Keeps only the permission, setuid, setgid and sticky bits, so 0100644 becomes 0644.
  status.mode = info.st_mode & 07777;
  // Read-only means that nobody has a write bit: 0444 is read-only, and 0200 is not.
  status.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return status;
}

}  // namespace

bool statusOfOpenFile(NativeFile fd, FileStatus& status) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  status = fromStat(info);
  return true;
}

bool statusOfName(const char* path, FileStatus& status) {
  struct stat info;
  if (::lstat(path, &info) != 0) return false;
  status = fromStat(info);
  return true;
}

bool userMayWrite(const char* path) {
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

bool statusOfPath(const char* path, FileStatus& status) {
  struct stat info;
  if (::stat(path, &info) != 0) return false;
  status = fromStat(info);
  return true;
}

}  // namespace tavornik
