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

namespace {

// Tried again every 10 ms: a blocking wait could not be given up after a time.
constexpr timespec kLockPause{0, 10L * 1000 * 1000};

// The lock of a folder (flock): how changes that make a new group file take turns.
FolderLock lockFolder(const GroupFolder& folder, int seconds) {
  for (long tries = 0; tries <= seconds * 100L; ++tries) {
    if (::flock(folder.handle.get(), LOCK_EX | LOCK_NB) == 0) return FolderLock::kLocked;
    if (errno != EWOULDBLOCK && errno != EINTR) return FolderLock::kUnavailable;
    if (pendingInterrupt() != 0) return FolderLock::kInterrupted;
    ::nanosleep(&kLockPause, nullptr);
  }
  return FolderLock::kBusy;
}

#if TAVORNIK_HAVE_OFD_LOCKS
enum class FileLock { kLocked, kNotNeeded, kBusy, kUnavailable, kInterrupted };

// Takes a write lock of the whole file open as `fd` (an open file description's
// own lock, which no other descriptor's close lets go). Only a write lock is waited
// for: its holder had the file open for writing, so may change it. A read lock
// needs no more than read access, which anyone who may read the group file has:
// it is not waited for, and the run goes on without the lock (kNotNeeded).
FileLock lockFile(int fd, int seconds) {
  for (long tries = 0; tries <= seconds * 100L; ++tries) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;  // from the start to the end, however long
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return FileLock::kLocked;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return FileLock::kUnavailable;
    // The same request asks which lock stands in the way.
    struct flock holder = whole;
    if (::fcntl(fd, F_OFD_GETLK, &holder) == 0 && holder.l_type == F_RDLCK) {
      return FileLock::kNotNeeded;
    }
    if (pendingInterrupt() != 0) return FileLock::kInterrupted;
    ::nanosleep(&kLockPause, nullptr);
  }
  return FileLock::kBusy;
}
#endif

}  // namespace

FolderLock lockGroupFolder(GroupFolder& folder, int seconds) {
#if TAVORNIK_HAVE_OFD_LOCKS
  // A group file that exists is locked itself, and only by a run that may write
  // it: nobody who may only read it, or the folder, can delay a change. The lock
  // is taken on the file the name holds; a run that waited may find the name
  // given to the file another run put in its place, and locks that one instead.
  // A new group file is made under the folder's lock, which every run that makes
  // one in this folder takes; once the name holds a file, the file's lock rules.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    struct stat named;
    if (::fstatat(folder.handle.get(), folder.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      const FolderLock locked = lockFolder(folder, seconds);
      if (locked != FolderLock::kLocked) return locked;
      if (::fstatat(folder.handle.get(), folder.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return FolderLock::kLocked;  // still free: this run makes it
      }
      ::flock(folder.handle.get(), LOCK_UN);  // made meanwhile: its own lock rules
      continue;
    }
    // Only a regular file that this user may open for writing can be changed;
    // anything else is refused later, with nothing to guard.
    FileHandle file(::openat(folder.handle.get(), folder.name.c_str(),
                             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen() && (errno == EMFILE || errno == ENFILE || errno == ENOMEM)) {
      return FolderLock::kUnavailable;
    }
    if (!file.isOpen() || !S_ISREG(named.st_mode)) return FolderLock::kLocked;
    switch (lockFile(file.get(), seconds)) {
      case FileLock::kLocked:
      case FileLock::kNotNeeded:
        break;
      case FileLock::kBusy:
        return FolderLock::kBusy;
      case FileLock::kUnavailable:
        return FolderLock::kUnavailable;
      case FileLock::kInterrupted:
        return FolderLock::kInterrupted;
    }
    // The name must still hold the file that was locked.
    struct stat locked;
    struct stat now;
    if (::fstat(file.get(), &locked) == 0 &&
        ::fstatat(folder.handle.get(), folder.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        locked.st_dev == now.st_dev && locked.st_ino == now.st_ino) {
      folder.lock = std::move(file);
      return FolderLock::kLocked;
    }
  }
  return FolderLock::kBusy;
#else
  // Without locks of open file descriptions (a lock of the process would go with
  // the first close of any descriptor of the file), changes in one folder take
  // turns under the folder's lock.
  return lockFolder(folder, seconds);
#endif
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
