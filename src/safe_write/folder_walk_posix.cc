#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "safe_write/folder_walk.h"

namespace tavornik {

namespace {

// Opened only to walk through: a folder the user may search but not read is no
// obstacle on the way.
#ifdef O_PATH
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

constexpr int kMostLinks = 40;

// The parts of `path` still to be walked, the next one last.
struct Parts {
  std::vector<std::string> left;

  // Puts the parts of `path` before those left (a link's target is walked next).
  void pushFront(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t slash = path.find('/', start);
      const size_t end = slash == std::string::npos ? path.size() : slash;
      parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) left.push_back(*part);
  }
};

// Whether the link `name` in the open folder `at` may be followed.
bool mayFollow(int at, const char* name) {
  struct stat link;
  struct stat folder;
  if (::fstatat(at, name, &link, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(at, &folder) != 0) {
    return false;
  }
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Where a walk starts: the root for an absolute path, else the current folder.
FileHandle startOf(const std::string& path) {
  return FileHandle(::open(!path.empty() && path[0] == '/' ? "/" : ".", kWalkFlags));
}

// Walks `path` from its start. With `lastIsFile`, the last part is a file's
// name: its links are followed by the rule, and the name it comes to is given in
// `name`, with `at` its folder; otherwise every part is a folder.
FolderWalk walk(const std::string& path, bool lastIsFile, FileHandle& at, std::string& name) {
  at = startOf(path);
  if (!at.isOpen() || path.empty()) return FolderWalk::kFailed;
  Parts parts;
  parts.pushFront(path);
  int links = 0;
  while (!parts.left.empty()) {
    const std::string part = std::move(parts.left.back());
    parts.left.pop_back();
    const bool last = parts.left.empty();
    if (part.empty() || part == ".") {
      if (last && lastIsFile) return FolderWalk::kFailed;  // "dir/": no file's name
      continue;
    }
    struct stat status;
    const bool exists = ::fstatat(at.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(status.st_mode)) {
      if (!mayFollow(at.get(), part.c_str())) return FolderWalk::kLinkRefused;
      if (++links > kMostLinks) return FolderWalk::kFailed;
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(at.get(), part.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return FolderWalk::kFailed;
      const std::string pointsAt(target, static_cast<size_t>(length));
      if (pointsAt[0] == '/') {
        at = startOf(pointsAt);
        if (!at.isOpen()) return FolderWalk::kFailed;
      }
      parts.pushFront(pointsAt);
      continue;
    }
    if (last && lastIsFile) {
      if (part == "..") return FolderWalk::kFailed;
      name = part;
      return FolderWalk::kOpened;
    }
    // A link put here since it was looked at is not followed: the open fails.
    FileHandle next(::openat(at.get(), part.c_str(), kWalkFlags));
    if (!next.isOpen()) return FolderWalk::kFailed;
    at = std::move(next);
  }
  return lastIsFile ? FolderWalk::kFailed : FolderWalk::kOpened;
}

// The folder walked to, opened for reading as the folder files are written in.
FolderWalk reopen(FolderWalk walked, const FileHandle& at, FileHandle& folder) {
  if (walked != FolderWalk::kOpened) return walked;
  folder = FileHandle(::openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.isOpen() ? FolderWalk::kOpened : FolderWalk::kFailed;
}

}  // namespace

FolderWalk openFolderJudgingLinks(const char* path, FileHandle& folder) {
  FileHandle at;
  std::string unused;
  return reopen(walk(path, false, at, unused), at, folder);
}

FolderWalk openFolderOfFile(const char* path, FileHandle& folder, std::string& name) {
  FileHandle at;
  return reopen(walk(path, true, at, name), at, folder);
}

}  // namespace tavornik
