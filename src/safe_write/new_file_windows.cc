#include <windows.h>

#include "platform/file_status.h"
#include "platform/windows_text.h"
#include "safe_write/new_file.h"

namespace tavornik {

namespace {

std::wstring pathOf(const NewFile& file) {
  return fromText(file.folder->path + file.name);
}

std::wstring temporaryPathOf(const NewFile& file) {
  return fromText(file.folder->path + file.temporary);
}

// The system removes a file marked so when its last handle closes, however the
// process ends; the mark is cleared just before the file takes its name.
bool markForDeletion(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

HANDLE handleOf(const NewFile& file) {
  return reinterpret_cast<HANDLE>(file.handle.get());
}

// Creates the file under a fresh temporary name beside its own, with DELETE access
// and marked to be deleted when its handle is closed.
bool createTemporary(NewFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    nameTemporary(file);
    const HANDLE created = ::CreateFileW(temporaryPathOf(file).c_str(), GENERIC_WRITE | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      file.handle = FileHandle(reinterpret_cast<NativeFile>(created));
      // Best effort: where the mark is refused, the tool still removes the file on
      // every failure it lives through.
      markForDeletion(created, true);
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  file.temporary[0] = '\0';
  return false;
}

// Whether the file `path` is one of the run's own.
bool isOneOf(const std::wstring& path, const ProtectedFiles& ownFiles) {
  const HANDLE opened = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return false;
  FileStatus status;
  const bool known = statusOfOpenFile(reinterpret_cast<NativeFile>(opened), status);
  ::CloseHandle(opened);
  return known && ownFiles.holds(status.identity);
}

// Whether another program holds the file `path` open without sharing its deletion,
// so that no rename may put another file in its place now.
bool heldOpen(const std::wstring& path) {
  const HANDLE opened = ::CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened != INVALID_HANDLE_VALUE) {
    ::CloseHandle(opened);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Whether the file may take the place of what has its name, if anything. By a
// member's rules never a directory, a read-only file, one of the run's own files,
// or a file whose own long name is another one (the name being only its 8.3
// alias).
NewFileStart mayReplace(NewFile& file) {
  const std::wstring path = pathOf(file);
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? NewFileStart::kStarted
                                                    : NewFileStart::kRefused;
  }
  ::FindClose(search);
  file.replaces = true;
  if (file.rules->keepExisting) return NewFileStart::kExists;
  if (file.rules->ownFiles == nullptr) return NewFileStart::kStarted;
  if (::CompareStringOrdinal(found.cFileName, -1, fromText(file.name).c_str(), -1, TRUE) !=
      CSTR_EQUAL) {
    return NewFileStart::kRefused;
  }
  const DWORD attributes = found.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // A folder, a link to one (which a rename would not replace, and which is never
  // removed to make room) and a read-only file are refused before a byte is
  // written, as is a file that another program holds open without letting it be
  // renamed over: the same refusal, whenever it is found.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (!link && (attributes & FILE_ATTRIBUTE_READONLY) != 0) || heldOpen(path)) {
    return NewFileStart::kRefused;
  }
  return !isOneOf(path, *file.rules->ownFiles) && (link || userMayWrite(toText(path).c_str()))
             ? NewFileStart::kStarted
             : NewFileStart::kRefused;
}

}  // namespace

bool openWriteFolder(const char* path, WriteFolder& folder) {
  const DWORD attributes = ::GetFileAttributesW(fromText(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  folder.path = path;
  if (folder.path.back() != '\\' && folder.path.back() != '/') folder.path += '\\';
  return true;
}

bool onlyLastFolderMissing(const char* path) {
  if (::GetFileAttributesW(fromText(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  return ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool makeWriteFolder(const char* path, WriteFolder& folder) {
  return ::CreateDirectoryW(fromText(path).c_str(), nullptr) && openWriteFolder(path, folder);
}

NewFileStart startNewFile(const WriteFolder& folder, const char* name, const NewFileRules& rules,
                          NewFile& file) {
  file.temporary[0] = '\0';
  file.folder = &folder;
  file.name = name;
  file.rules = &rules;
  file.replaces = false;
  const NewFileStart allowed = mayReplace(file);
  if (allowed != NewFileStart::kStarted) return allowed;
  return createTemporary(file) ? NewFileStart::kStarted : NewFileStart::kRefused;
}

bool finishNewFile(NewFile& file, NativeFile) {
  if (!file.rules->keepOwnerModeAndFlush) return true;
  // Flushed to disk only when it replaces a file, whose old contents that protects.
  file.replaces = ::GetFileAttributesW(pathOf(file).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (file.replaces && !::FlushFileBuffers(handleOf(file))) {
    discardNewFile(file);
    return false;
  }
  return true;
}

NewFilePlace placeNewFile(NewFile& file) {
  // From here the file must outlive its handle; a kill between this and the
  // rename leaves it under its temporary name. Its close reports whether the
  // system took every byte.
  markForDeletion(handleOf(file), false);
  if (!file.handle.close()) {
    discardNewFile(file);
    return NewFilePlace::kWriteFailed;
  }
  // A link of the name is replaced itself, and other hard links of a file of the
  // name keep their contents: the rename puts a new file under the name. Where
  // existing files are kept, a file that took the name meanwhile stays.
  DWORD flags = file.rules->keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING;
  if (file.rules->keepOwnerModeAndFlush) flags |= MOVEFILE_WRITE_THROUGH;
  // A group file that a reader has open (another run reading it, a virus
  // scanner) cannot be renamed over until it lets go: tried again for a while.
  const int tries = file.rules->keepOwnerModeAndFlush ? 150 : 1;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (::MoveFileExW(temporaryPathOf(file).c_str(), pathOf(file).c_str(), flags)) {
      file.temporary[0] = '\0';
      return NewFilePlace::kPlaced;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    ::Sleep(20);
  }
  const bool taken = file.rules->keepExisting && ::GetLastError() == ERROR_ALREADY_EXISTS;
  // Every byte was taken by the close: the system refused the name itself (a
  // folder or a link to one under it, a file another program holds open, no
  // permission). Nothing is removed to make room, since what a link to a folder
  // leads to could be removed with it: the file is refused, and the name keeps
  // what it held.
  discardNewFile(file);
  return taken ? NewFilePlace::kExists : NewFilePlace::kRefused;
}

void discardNewFile(NewFile& file) {
  file.handle.close();  // deletes the file, where it is still marked so
  if (file.temporary[0] != '\0') ::DeleteFileW(temporaryPathOf(file).c_str());
  file.temporary[0] = '\0';
}

}  // namespace tavornik
