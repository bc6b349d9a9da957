// Writing a file whole or not at all: the new contents go to a file in the same
// directory that no name shows (an unnamed file where the system has them, a
// temporary name beside the target otherwise), which is flushed to disk and then
// put in the target's place in one step. Until then the target is untouched; on
// failure, or if the process is killed, the unfinished file goes (an unnamed file
// by itself; a temporary name is removed on any failure the process lives through).
#pragma once

#include <string>

#include "io/file_handle.h"
#include "io/group_folder.h"

namespace tavornik {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Removes the unfinished file unless commit() succeeded.
  ~ReplacementFile();

  // Creates the new file in `folder`, opened once for the group file, beside the
  // name it will take. False when it cannot be created. `folder` must outlive the
  // ReplacementFile.
  bool open(const GroupFolder& folder);
  NativeFile fd() const { return file_.get(); }

  // Once every byte is written: gives the file the permission bits (0777, never
  // setuid, setgid or sticky) and, where the system lets the tool, the owner and
  // group of the old file it replaces (`oldFile`, open, or else what the name
  // holds in the folder now), or 0666 less the umask for a new file, and, when it
  // replaces a file, flushes it to disk. False on a failure; the file is then
  // removed.
  bool finishWriting(NativeFile oldFile = kNoFile);

  enum class CommitResult {
    kCommitted,
    kWriteFailed,   // closing the file failed
    kRenameFailed,  // it could not take the old file's place
  };

  // Puts the finished file under the group file's name in one step. On failure
  // the file is removed and the name holds what it held.
  CommitResult commit();

  // Removes the unfinished file now.
  void discard();

 private:
  std::string& temporaryName(const std::string& suffix);
  bool createTemporary();
  bool linkTemporary();
  bool nameByCopy();

  const GroupFolder* folder_ = nullptr;
  std::string temporary_;       // POSIX: the temporary name, empty while it has none
  std::wstring temporaryPath_;  // Windows: the temporary file's name
  FileHandle file_;
  bool replaces_ = false;  // the name held a file at finishWriting()
};

}  // namespace tavornik
