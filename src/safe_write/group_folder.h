// The folder a group file is changed in, opened once. Every later step of a
// change (examining the old file, opening it, making the new file, naming it and
// the rename that replaces the old one) is taken relative to the open folder, so
// that a folder on the path swapped for a link meanwhile leads nowhere else.
// Changes of group files in one folder are taken one at a time (lockGroupFolder),
// so that two runs that change one group file both see their change land.
#pragma once

#include <string>

#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "safe_write/new_file.h"

namespace tavornik {

// The folder (`handle` open on POSIX; `path` with a separator at its end, "" for
// the current one), the group file's name in it, and the lock.
struct GroupFolder : WriteFolder {
  std::string name;      // the group file's name in it
  FileHandle lock;       // the locked group file (Windows: the lock file), while the lock is held
  std::string lockName;  // Windows: the lock file's path, once it is known
};

enum class GroupFolderOpen {
  kOpened,
  kLinkRefused,  // a link on the way, or the group file's own, may not be followed
  kFailed,       // the folder cannot be opened
};

// Opens the folder of the group file `path` and keeps the group file's name in
// it. Links are followed, the group file's own included (its link stays, and
// comes to lead to the new file), but only by the shared-folder rule, judged for
// every link on the way (see safe_write/folder_walk.h; Windows: platform's
// followLinks for the last part).
GroupFolderOpen openGroupFolder(const char* path, GroupFolder& folder);

enum class FolderLock {
  kLocked,       // held until the folder is closed (the process ends at the latest)
  kBusy,         // another run held it for the whole wait
  kUnavailable,  // the system has no such lock here (some network file systems)
  kInterrupted,  // an interrupt came while waiting
  kInTheWay,     // Windows: a folder, a link or a read-only file has the lock file's
                 // name (see GroupFolder::lockName); no run made it
};

// Takes the lock of a change of the group file, waiting at most `seconds` for a
// run that holds it. Linux: a write lock of the group file itself, which only a
// user who may write it can hold (a read lock of anyone else's is not waited
// for), checked to be the file the name still holds; for a name that holds no
// file yet, the lock of the folder, which every run making a new group file in
// it takes. Other POSIX systems: the folder's lock for every change. Windows: a
// lock file beside the group file, which goes with the process.
FolderLock lockGroupFolder(GroupFolder& folder, int seconds);

// The status of what the group file's name is in the folder; a link is not
// followed. False when there is nothing under the name.
bool statusInGroupFolder(const GroupFolder& folder, FileStatus& status);

// True when the user running the tool may write the file under the group file's
// name (the system's own check, as userMayWrite).
bool userMayWriteInGroupFolder(const GroupFolder& folder);

// Opens the file under the group file's name for reading: never through a link,
// and never waiting (a FIFO put there is opened at once, to be refused as no
// regular file). The handle reads as any other once the file is a regular one.
FileHandle openInGroupFolder(const GroupFolder& folder);

}  // namespace tavornik
