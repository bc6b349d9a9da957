// Writing a file whole or not at all: the new contents go to a file in the same
// directory that no name shows (an unnamed file where the system has them, a
// temporary name otherwise), which is flushed to disk and then put in the target's
// place in one step. Until then the target is untouched; on failure, or if the
// process is killed, the unfinished file goes (an unnamed file by itself).
#pragma once

#include <string>

#include "io/file_handle.h"

namespace tavornik {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~ReplacementFile();

  // Creates the temporary file beside `target`. False when it cannot be created.
  bool open(const char* target);
  NativeFile fd() const { return file_.get(); }

  enum class CommitResult {
    kCommitted,
    kWriteFailed,   // flushing or closing the temporary file failed
    kRenameFailed,  // it could not take the target's place
  };

  // Gives the file the permissions of the target it replaces, or those of a new
  // file (0666 less the umask); flushes it to disk, closes it and renames it over
  // the target. On failure the temporary file is removed.
  CommitResult commit();

  // Removes the temporary file now.
  void discard();

 private:
  std::string& temporaryName(const std::string& suffix);
  bool linkTemporary();
  CommitResult finishCommit();

  std::string target_;
  std::string temporary_;
  FileHandle file_;
};

}  // namespace tavornik
