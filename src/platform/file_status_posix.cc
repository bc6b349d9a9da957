#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/file_status.h"

namespace tavornik {

namespace {

FileStatus fromStat(const struct stat& info) {
  FileStatus status;
  status.regular = S_ISREG(info.st_mode);
  status.size = static_cast<uint64_t>(info.st_size);
  status.identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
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

bool statusInFolder(NativeFile folder, const char* name, FileStatus& status) {
  struct stat info;
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  status = fromStat(info);
  return true;
}

bool statusOfName(const char* path, FileStatus& status) {
  struct stat info;
  if (::lstat(path, &info) != 0) return false;
  status = fromStat(info);
  return true;
}

namespace {

// Whether the link `link` may be followed: not when it sits in a sticky,
// world-writable folder and is owned by neither the user nor the folder's owner,
// where another user may have put it to lead a privileged run astray.
bool mayFollowLink(const std::string& link) {
  struct stat linkStatus;
  struct stat folderStatus;
  const size_t slash = link.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : link.substr(0, slash == 0 ? 1 : slash);
  if (::lstat(link.c_str(), &linkStatus) != 0 || ::stat(folder.c_str(), &folderStatus) != 0) {
    return false;
  }
  const bool shared =
      (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
  return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

}  // namespace

bool followLinks(const char* path, std::string& name) {
  name = path;
  for (int step = 0; step < 40; ++step) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) break;
    if (!mayFollowLink(name)) return false;
    const std::string pointsAt(target, static_cast<size_t>(length));
    if (pointsAt[0] == '/') {
      name = pointsAt;
      continue;
    }
    // Relative to the link's own directory; "./" keeps a name that starts with a
    // blank from being read as one to pass over.
    const size_t slash = name.rfind('/');
    std::string next = slash == std::string::npos ? std::string(".") : name.substr(0, slash);
    next += '/';
    next += pointsAt;
    name = std::move(next);
  }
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
