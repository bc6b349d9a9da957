// Opening a folder by its path one part at a time, so that every symbolic link on
// the way is judged before it is followed, not only the last.
//
// A link is followed only where the kernel that guards links in shared folders
// (Linux's fs.protected_symlinks) would follow it, whether or not that guard is
// on: never one in a sticky, world-writable folder (/tmp) that is owned by
// neither the user running the tool nor the folder's owner, where another user
// may have put it to lead a privileged run astray. Every other link is followed,
// at most 40 in all. POSIX only.
#pragma once

#include <string>

#include "platform/file_handle.h"

namespace tavornik {

enum class FolderWalk {
  kOpened,       // the folder is open
  kLinkRefused,  // a link on the way may not be followed
  kFailed,       // a part is missing, no folder, or the system refused
};

// Opens the folder `path` (for reading, as a folder) in `folder`.
FolderWalk openFolderJudgingLinks(const char* path, FileHandle& folder);

// Opens the folder that the file `path` lies in, its last part's links followed
// by the same rule too, and gives the file's own name there in `name` (a name
// that holds no file yet is taken as it is).
FolderWalk openFolderOfFile(const char* path, FileHandle& folder, std::string& name);

}  // namespace tavornik
