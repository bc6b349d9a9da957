#include <windows.h>

#include <algorithm>
#include <string>

#include "io/file_status.h"
#include "io/leading_blanks.h"
#include "io/member_file.h"
#include "io/temporary_file_windows.h"
#include "io/windows_text.h"

namespace tavornik {

namespace {

// The name the member is written under until it is placed, beside its own: the
// member's name and the suffix kept in `file.temporary`.
std::wstring temporaryOf(const MemberFile& file) {
  const std::string suffix = file.temporary;
  return fromText(file.target->path + file.name) + std::wstring(suffix.begin(), suffix.end());
}

// The file's own access check: whether the user may open it for writing.
bool isOneOf(const std::wstring& path, const ProtectedFiles& inputs) {
  const HANDLE file = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FileStatus status;
  const bool known = statusOfOpenFile(reinterpret_cast<NativeFile>(file), status);
  ::CloseHandle(file);
  return known && inputs.holds(status.identity);
}

// Whether the member may take the place of what has its name, if anything: never a
// directory, a read-only file, one of the run's own files, or a file whose own
// long name is another one (the name being only its 8.3 alias).
MemberStart mayReplace(const std::wstring& path, const std::wstring& name,
                       const TargetDirectory& target, const ProtectedFiles& inputs) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? MemberStart::kStarted : MemberStart::kRefused;
  }
  ::FindClose(search);
  if (target.keepExisting) return MemberStart::kExists;
  if (::CompareStringOrdinal(found.cFileName, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) {
    return MemberStart::kRefused;
  }
  const DWORD attributes = found.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!link && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return MemberStart::kRefused;
  }
  return !isOneOf(path, inputs) && (link || userMayWrite(toText(path).c_str()))
             ? MemberStart::kStarted
             : MemberStart::kRefused;
}

}  // namespace

bool openTargetDirectory(const char* path, TargetDirectory& directory) {
  const char* name = skipLeadingBlanks(path);
  const DWORD attributes = ::GetFileAttributesW(fromText(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  directory.path = name;
  if (directory.path.back() != '\\' && directory.path.back() != '/') directory.path += '\\';
  return true;
}

MemberStart startMemberFile(const TargetDirectory& target, const char* name,
                            const ProtectedFiles& inputs, MemberFile& file) {
  name = skipLeadingBlanks(name);
  file.target = &target;
  file.name = name;
  file.inputs = &inputs;
  const std::wstring path = fromText(target.path + name);
  const MemberStart allowed = mayReplace(path, fromText(name), target, inputs);
  if (allowed != MemberStart::kStarted) return allowed;
  std::wstring temporary;
  const HANDLE handle = createTemporaryFile(path, temporary);
  if (handle == INVALID_HANDLE_VALUE) return MemberStart::kRefused;
  file.handle = FileHandle(reinterpret_cast<NativeFile>(handle));
  // The suffix after the member's name, in ASCII.
  const std::wstring suffix = temporary.substr(path.size());
  std::string ascii(suffix.begin(), suffix.end());
  ascii.copy(file.temporary, sizeof file.temporary - 1);
  file.temporary[std::min(ascii.size(), sizeof file.temporary - 1)] = '\0';
  return MemberStart::kStarted;
}

MemberPlace placeMemberFile(MemberFile& file) {
  // From here the file must outlive its handle; a kill between this and the
  // rename leaves it under its temporary name.
  keepTemporaryFile(reinterpret_cast<HANDLE>(file.handle.get()));
  if (!file.handle.close()) {
    discardMemberFile(file);
    return MemberPlace::kFailed;
  }
  const std::wstring path = fromText(file.target->path + file.name);
  const std::wstring temporary = temporaryOf(file);
  // A link of the name is replaced itself, and other hard links of a file of the
  // name keep their contents: the rename puts a new file under the name. Where
  // existing files are kept, a file that took the name meanwhile stays.
  const DWORD replace = file.target->keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING;
  if (::MoveFileExW(temporary.c_str(), path.c_str(), replace)) {
    file.temporary[0] = '\0';
    return MemberPlace::kPlaced;
  }
  if (file.target->keepExisting && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    discardMemberFile(file);
    return MemberPlace::kExists;
  }
  // Every byte was taken by the close: the system refused the name itself (a
  // folder or a link to one under it, a file another program holds open, no
  // permission). Nothing is removed to make room, since what a link to a folder
  // leads to could be removed with it: the member is refused, and the name keeps
  // what it held.
  discardMemberFile(file);
  return MemberPlace::kRefused;
}

void discardMemberFile(MemberFile& file) {
  file.handle.close();  // deletes the file, where it is still marked so
  if (file.temporary[0] != '\0') ::DeleteFileW(temporaryOf(file).c_str());
  file.temporary[0] = '\0';
}

}  // namespace tavornik
