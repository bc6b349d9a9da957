#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"
#include "safe_write/group_folder.h"

namespace tavornik {

bool openGroupFolder(const std::string& path, GroupFolder& folder) {
  const size_t slash = path.rfind('/');
  folder.path = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  folder.name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string opened = folder.path.empty() ? "." : folder.path;
  folder.handle = FileHandle(::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return folder.handle.isOpen();
}

FolderLock lockGroupFolder(GroupFolder& folder, int seconds) {
  // Tried again every 10 ms: a blocking wait could not be given up after a time.
  const timespec pause{0, 10L * 1000 * 1000};
  for (long tries = 0; tries <= seconds * 100L; ++tries) {
    if (::flock(folder.handle.get(), LOCK_EX | LOCK_NB) == 0) return FolderLock::kLocked;
    if (errno != EWOULDBLOCK && errno != EINTR) return FolderLock::kUnavailable;
    if (pendingInterrupt() != 0) return FolderLock::kInterrupted;
    ::nanosleep(&pause, nullptr);
  }
  return FolderLock::kBusy;
}

bool statusInGroupFolder(const GroupFolder& folder, FileStatus& status) {
  return statusInFolder(folder.handle.get(), folder.name.c_str(), status);
}

bool userMayWriteInGroupFolder(const GroupFolder& folder) {
  return ::faccessat(folder.handle.get(), folder.name.c_str(), W_OK, AT_EACCESS) == 0;
}

FileHandle openInGroupFolder(const GroupFolder& folder) {
  return FileHandle(::openat(folder.handle.get(), folder.name.c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace tavornik
