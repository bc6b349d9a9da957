/*
 * Fills FileStatus on Windows from a handle's file information. The path queries open the file
 * with no access rights, read its status through that handle and then close it. followLinks
 * resolves a link to the final path of the file it leads to. userMayWrite tests for write access
 * by opening the file for writing.
 */
#include <windows.h>

#include "platform/file_status.h"
#include "platform/windows_text.h"

namespace tavornik {

bool statusOfOpenFile(NativeFile fd, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(fd), &information)) return false;
  // A file counts as regular only when it has neither the directory nor the device attribute and
  // its type is a disk file, so pipes and consoles are not regular.
  status.regular =
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 &&
      ::GetFileType(reinterpret_cast<HANDLE>(fd)) == FILE_TYPE_DISK;
  status.size = (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  // The volume serial number and the 64-bit file index take the places of the device and inode
  // numbers.
  status.identity = {information.dwVolumeSerialNumber,
                     (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  status.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

namespace {

bool statusWithFlags(const char* path, DWORD flags, FileStatus& status) {
  const HANDLE file = ::CreateFileW(fromText(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = statusOfOpenFile(reinterpret_cast<NativeFile>(file), status);
  ::CloseHandle(file);
  return known;
}

}  // namespace

bool statusOfPath(const char* path, FileStatus& status) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too; statusOfName adds
  // FILE_FLAG_OPEN_REPARSE_POINT so that the link itself, not its target, is examined.
  return statusWithFlags(path, FILE_FLAG_BACKUP_SEMANTICS, status);
}

bool statusOfName(const char* path, FileStatus& status) {
  return statusWithFlags(path, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, status);
}

// Windows has no sticky folders: every link is followed.
bool followLinks(const char* path, std::string& name) {
  name = path;
  const std::wstring wide = fromText(name);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return true;
  }
  // The final path of the file the link leads to, opened through it.
  const HANDLE file =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  wchar_t target[32768];
  const DWORD length = ::GetFinalPathNameByHandleW(file, target, 32768, FILE_NAME_NORMALIZED);
  ::CloseHandle(file);
  // Where the final path is unavailable or does not fit the 32768-character buffer, `name` stays
  // `path` and the result is still true.
  if (length == 0 || length >= 32768) return true;
  name = toText(std::wstring(target, length));
  return true;
}

bool userMayWrite(const char* path) {
  const HANDLE file = ::CreateFileW(fromText(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(file);
  return true;
}

}  // namespace tavornik
