#include <windows.h>

#include "platform/file_status.h"
#include "platform/process.h"
#include "platform/windows_text.h"
#include "safe_write/group_folder.h"

namespace tavornik {

namespace {

std::string pathOf(const GroupFolder& folder) {
  return folder.path + folder.name;
}

}  // namespace

GroupFolderOpen openGroupFolder(const char* given, GroupFolder& folder) {
  std::string path;
  if (!followLinks(given, path)) return GroupFolderOpen::kLinkRefused;
  const size_t separator = path.find_last_of("/\\");
  folder.path = separator == std::string::npos ? "" : path.substr(0, separator + 1);
  folder.name = separator == std::string::npos ? path : path.substr(separator + 1);
  const std::string opened = folder.path.empty() ? "." : folder.path;
  const DWORD attributes = ::GetFileAttributesW(fromText(opened).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? GroupFolderOpen::kOpened
             : GroupFolderOpen::kFailed;
}

FolderLock lockGroupFolder(GroupFolder& folder, int seconds) {
  // A lock file that no other process may open while this one holds it, and that
  // goes when its last handle closes, however the process ends.
  const std::wstring lockPath = fromText(folder.path + "." + folder.name + ".tavornik-lock");
  for (long tries = 0; tries <= seconds * 100L; ++tries) {
    const HANDLE lock =
        ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      folder.lock = FileHandle(reinterpret_cast<NativeFile>(lock));
      return FolderLock::kLocked;
    }
    const DWORD error = ::GetLastError();
    // Held by another run (or being deleted as it ends): wait. Any other refusal
    // means that no run can make a file here, nor change the group file.
    const bool held = error == ERROR_SHARING_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED &&
                       ::GetFileAttributesW(lockPath.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!held) return FolderLock::kLocked;
    if (pendingInterrupt() != 0) return FolderLock::kInterrupted;
    ::Sleep(10);
  }
  return FolderLock::kBusy;
}

bool statusInGroupFolder(const GroupFolder& folder, FileStatus& status) {
  return statusOfName(pathOf(folder).c_str(), status);
}

bool userMayWriteInGroupFolder(const GroupFolder& folder) {
  return userMayWrite(pathOf(folder).c_str());
}

FileHandle openInGroupFolder(const GroupFolder& folder) {
  return openWithoutWaiting(pathOf(folder).c_str());
}

}  // namespace tavornik
