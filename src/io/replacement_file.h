// Writing a file whole or not at all: the new contents go to a file in the same
// directory that no name shows (an unnamed file where the system has them, a
// temporary name beside the target otherwise), which is flushed to disk and then
// put in the target's place in one step. Until then the target is untouched; on
// failure, or if the process is killed, the unfinished file goes (an unnamed file
// by itself; a temporary name is removed on any failure the process lives through).
#pragma once

#include <string>

#include "io/file_handle.h"

namespace tavornik {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Removes the unfinished file unless commit() succeeded.
  ~ReplacementFile();

  // Creates the new file beside `target` (leading blanks passed over). False when
  // it cannot be created.
  bool open(const char* target);
  NativeFile fd() const { return file_.get(); }

  // Once every byte is written: gives the file the permission bits (0777, never
  // setuid, setgid or sticky) and, where the system lets the tool, the owner and
  // group of the target it replaces, or 0666 less the umask for a new file, and,
  // when it replaces a file, flushes it to disk. False on a failure; the file is
  // then removed.
  bool finishWriting();

  enum class CommitResult {
    kCommitted,
    kWriteFailed,   // closing the file failed
    kRenameFailed,  // it could not take the target's place
  };

  // Puts the finished file in the target's place in one step. On failure the file
  // is removed and the target is as it was.
  CommitResult commit();

  // Removes the unfinished file now.
  void discard();

 private:
  std::string& temporaryName(const std::string& suffix);
  bool linkTemporary();
  bool nameByCopy();

  std::string target_;
  std::string temporary_;       // POSIX: the temporary name, empty while it has none
  std::wstring temporaryPath_;  // Windows: the temporary file's name
  FileHandle file_;
  bool replaces_ = false;  // the target existed at finishWriting()
};

}  // namespace tavornik
