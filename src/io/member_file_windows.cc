#include <windows.h>

#include <string>

#include "io/member_file.h"
#include "io/windows_text.h"

namespace tavornik {

namespace {

HANDLE createNew(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool isOneOf(const std::wstring& path, const ProtectedFiles& inputs) {
  const HANDLE file = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = ::GetFileInformationByHandle(file, &information) != 0;
  ::CloseHandle(file);
  return known &&
         inputs.holds({information.dwVolumeSerialNumber,
                       (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow});
}

// Removes the file or link `path` names, never what a link points to: the name is
// opened as itself and deleted through that handle.
bool removeItself(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool removed = ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
  ::CloseHandle(file);
  return removed;
}

// Removes what has the name, when the member may take its place: never a directory,
// a read-only file, one of the run's own files, or a file whose own long name is
// another one (the name being only its 8.3 alias). A link or junction is removed
// itself, never followed.
bool removeToReplace(const std::wstring& path, const ProtectedFiles& inputs) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  if (::CompareStringOrdinal(found.cFileName, -1, path.c_str(), -1, TRUE) != CSTR_EQUAL) {
    return false;
  }
  const DWORD attributes = found.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!link && (directory || (attributes & FILE_ATTRIBUTE_READONLY) != 0)) return false;
  if (isOneOf(path, inputs)) return false;
  return removeItself(path);
}

}  // namespace

FileHandle createMemberFile(const char* name, const ProtectedFiles& inputs) {
  const std::wstring path = fromCodePage437(name);
  HANDLE file = createNew(path);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return FileHandle();
    if (!removeToReplace(path, inputs)) return FileHandle();
    file = createNew(path);
  }
  return FileHandle(reinterpret_cast<NativeFile>(file));
}

bool removeMemberFile(const char* name) {
  return ::DeleteFileW(fromCodePage437(name).c_str()) != 0;
}

}  // namespace tavornik
