/*
 * Windows side of ReplacementFile. open creates a delete-on-close temporary file beside the group
 * file. finishWriting flushes it to disk only when the target name exists, and it ignores its
 * oldFile argument. commit clears the mark, closes the file and renames it over the target with
 * write-through. discard closes the file and deletes whatever name it still has.
 */
#include <windows.h>

#include "io/replacement_file.h"
#include "io/temporary_file_windows.h"
#include "io/windows_text.h"

namespace tavornik {

ReplacementFile::~ReplacementFile() {
  discard();
}

namespace {

std::wstring targetOf(const GroupFolder& folder) {
  return fromText(folder.path + folder.name);
}

}  // namespace

bool ReplacementFile::open(const GroupFolder& folder) {
  folder_ = &folder;
  std::wstring path;
  // For example, with folder path "C:\\data\\" and name "GAME.GRP", the file becomes
  // "C:\\data\\.GAME.GRP.tavornik-PID-0", with the first free N in place of 0.
  const HANDLE file = createTemporaryFile(fromText(folder.path + "." + folder.name), path);
  if (file == INVALID_HANDLE_VALUE) return false;
  temporaryPath_ = path;
  file_ = FileHandle(reinterpret_cast<NativeFile>(file));
  return true;
}

bool ReplacementFile::finishWriting(NativeFile) {
  // Flushed to disk only when it replaces a file, whose old contents that protects.
  replaces_ = ::GetFileAttributesW(targetOf(*folder_).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (replaces_ && !::FlushFileBuffers(reinterpret_cast<HANDLE>(file_.get()))) {
    discard();
    return false;
  }
  return true;
}

ReplacementFile::CommitResult ReplacementFile::commit() {
  // The mark must be cleared before the close, or the close would delete the file. A kill between
  // here and the rename leaves the temporary file behind.
  keepTemporaryFile(reinterpret_cast<HANDLE>(file_.get()));
  if (!file_.close()) {
    discard();
    return CommitResult::kWriteFailed;
  }
  if (!::MoveFileExW(temporaryPath_.c_str(), targetOf(*folder_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    discard();
    return CommitResult::kRenameFailed;
  }
  temporaryPath_.clear();
  return CommitResult::kCommitted;
}

void ReplacementFile::discard() {
  file_.close();  // deletes the file, where it is still marked so
  // Deletes a file whose mark was cleared, or was never set, which the close leaves in place.
  if (!temporaryPath_.empty()) ::DeleteFileW(temporaryPath_.c_str());
  temporaryPath_.clear();
}

}  // namespace tavornik
