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

namespace {

// The group file's one true name, whatever name it was given: the full path, with
// the trailing dots and blanks Windows drops gone and an 8.3 alias made the long
// name (of the file, or of its folder while the file does not exist yet). Runs
// that name one group file differently (g.dat., "g.dat ", GROUPF~1.DAT) lock the
// same lock file.
std::wstring trueNameOf(const GroupFolder& folder) {
  const std::wstring given = fromText(pathOf(folder));
  std::wstring full(32768, L'\0');
  DWORD length =
      ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return given;
  full.resize(length);
  std::wstring longName(32768, L'\0');
  length = ::GetLongPathNameW(full.c_str(), longName.data(), static_cast<DWORD>(longName.size()));
  if (length != 0 && length < longName.size()) {
    longName.resize(length);
    return longName;
  }
  // No such file yet: its folder's long name, and the name as given.
  const size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return full;
  const std::wstring folderPart = full.substr(0, separator);
  length =
      ::GetLongPathNameW(folderPart.c_str(), longName.data(), static_cast<DWORD>(longName.size()));
  if (length == 0 || length >= longName.size()) return full;
  longName.resize(length);
  return longName + full.substr(separator);
}

// The lock file of the group file `trueName`: hidden, beside it.
std::wstring lockPathOf(const std::wstring& trueName) {
  const size_t separator = trueName.find_last_of(L"\\/");
  const size_t leaf = separator == std::wstring::npos ? 0 : separator + 1;
  return trueName.substr(0, leaf) + L"." + trueName.substr(leaf) + L".tavornik-lock";
}

// Something other than a plain writable file under the lock file's name: a
// folder, a link (to anything), a read-only file. No run ever made it.
bool inTheWay(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) != 0;
}

// The last part of a path.
std::wstring leafOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Whether the open file `file` bears the name of `path` itself, not that of a file
// a link of that name leads to (a link the system does not show as one: a Unix
// symbolic link under wine). Only the last part is compared: a mapped or
// substituted drive gives the folder another name.
bool isNamed(HANDLE file, const std::wstring& path) {
  std::wstring opened(32768, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(file, opened.data(), static_cast<DWORD>(opened.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= opened.size()) return false;
  opened.resize(length);
  return ::CompareStringOrdinal(leafOf(opened).c_str(), -1, leafOf(path).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

FolderLock lockGroupFolder(GroupFolder& folder, int seconds) {
  // A lock file that no other process may open while this one holds it, and that
  // goes when its last handle closes, however the process ends. It is opened
  // itself, never what a link under its name leads to, and marked to go only once
  // it is known to be a plain file.
  const std::wstring lockPath = lockPathOf(trueNameOf(folder));
  folder.lockName = toText(lockPath);
  for (long tries = 0; tries <= seconds * 100L; ++tries) {
    if (inTheWay(::GetFileAttributesW(lockPath.c_str()))) return FolderLock::kInTheWay;
    const HANDLE lock =
        ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION information;
      if (!::GetFileInformationByHandle(lock, &information) ||
          inTheWay(information.dwFileAttributes) || !isNamed(lock, lockPath)) {
        ::CloseHandle(lock);
        return FolderLock::kInTheWay;
      }
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      ::SetFileInformationByHandle(lock, FileDispositionInfo, &disposition, sizeof disposition);
      folder.lock = FileHandle(reinterpret_cast<NativeFile>(lock));
      return FolderLock::kLocked;
    }
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(lockPath.c_str());
    if (inTheWay(attributes)) return FolderLock::kInTheWay;
    // Held by another run (or being deleted as it ends): wait. Any other refusal
    // means that no run can make a file here, nor change the group file.
    const bool held = error == ERROR_SHARING_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES);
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
