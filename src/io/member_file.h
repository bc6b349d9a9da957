// The file a member is extracted to. It is written where no name shows it, then
// put under the member's name in one step, so that the name holds either what it
// held before or the whole member, whatever stops the run:
//   MemberFile file;
//   if (!startMemberFile(name, inputs, file)) ...  // refused
//   ... write to file.handle ...
//   if (!placeMemberFile(file)) ...                 // write error; the name is as it was
// A MemberFile that is never placed is removed by its destructor (or by
// discardMemberFile), and the name keeps what it held.
#pragma once

#include "io/file_handle.h"
#include "io/file_identity.h"

namespace tavornik {

struct MemberFile {
  MemberFile() = default;
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  ~MemberFile();

  FileHandle handle;           // open for writing while the member is written
  const char* name = nullptr;  // the name it is to take, as startMemberFile was given it
  bool replaces = false;       // the name held a file when the member was started
  bool unnamed = false;        // an unnamed file (Linux's O_TMPFILE) until it is placed
  const ProtectedFiles* inputs = nullptr;
  // The name the file is written under, beside `name`; empty while it has none (an
  // unnamed file). Starts with '.' and holds ".tavornik-" so that one left behind
  // by a killed run tells what it is.
  char temporary[64] = {};
};

// Starts the file for the member `name` (a name that isSafeFileName accepts) in
// the current directory, empty and writable. False, with nothing created, when the
// name may not be replaced: a directory or a read-only file has it, it is one of
// the run's own files (`inputs`), it is another file's short alias (Windows), or
// the system refuses. `name` must outlive `file`. On Windows the name's bytes above
// 0x7F are code page 437, as on DOS.
bool startMemberFile(const char* name, const ProtectedFiles& inputs, MemberFile& file);

// Once every byte is written: makes sure the system has taken them (a failed
// close), then puts the file under its name in one step, replacing a link or a
// file of the name itself, never what a link points to, so that other hard links
// of a replaced file keep their contents. False on a failure, after which the
// file is removed and the name holds what it held before.
bool placeMemberFile(MemberFile& file);

// Removes the unfinished file; the member's name keeps what it held.
void discardMemberFile(MemberFile& file);

}  // namespace tavornik
