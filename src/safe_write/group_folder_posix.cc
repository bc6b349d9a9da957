#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"
#include "safe_write/folder_walk.h"
#include "safe_write/group_folder.h"

namespace tavornik {

GroupFolderOpen openGroupFolder(const char* path, GroupFolder& folder) {
  switch (openFolderOfFile(path, folder.handle, folder.name)) {
    case FolderWalk::kOpened:
      return GroupFolderOpen::kOpened;
    case FolderWalk::kLinkRefused:
      return GroupFolderOpen::kLinkRefused;
    case FolderWalk::kFailed:
      break;
  }
  return GroupFolderOpen::kFailed;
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
