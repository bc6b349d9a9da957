// The file a member is extracted to. It is written where no name shows it, then
// put under the member's name in one step, so that the name holds either what it
// held before or the whole member, whatever stops the run:
//   MemberFile file;
//   if (startMemberFile(target, name, inputs, file) != MemberStart::kStarted) ...
//   ... write to file.handle ...
//   if (placeMemberFile(file) != MemberPlace::kPlaced) ...  // the name is as it was
// A MemberFile that is never placed is removed by its destructor (or by
// discardMemberFile), and the name keeps what it held.
#pragma once

#include <string>

#include "io/file_handle.h"
#include "io/file_identity.h"

namespace tavornik {

// The folder members are written to: the current directory, or a folder opened
// once, so that every member lands in the folder that was opened even if its name
// is given to another folder or a link meanwhile.
struct TargetDirectory {
  FileHandle handle;          // POSIX: the open folder; not open for the current directory
  std::string path;           // Windows: the folder's path and a separator; "" for the current one
  bool keepExisting = false;  // never replace a file: a name that exists is kept
};

// Opens the folder `path` (leading blanks passed over) as the target. False when
// it is no folder or cannot be opened.
bool openTargetDirectory(const char* path, TargetDirectory& directory);

struct MemberFile {
  MemberFile() = default;
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;
  ~MemberFile();

  FileHandle handle;           // open for writing while the member is written
  const char* name = nullptr;  // the name it is to take, as startMemberFile was given it
  const TargetDirectory* target = nullptr;  // the folder it is written in
  bool replaces = false;                    // the name held a file when the member was started
  bool unnamed = false;  // an unnamed file (Linux's O_TMPFILE) until it is placed
  const ProtectedFiles* inputs = nullptr;
  // The name the file is written under, beside `name`; empty while it has none (an
  // unnamed file). Starts with '.' and holds ".tavornik-" so that one left behind
  // by a killed run tells what it is.
  char temporary[64] = {};
};

enum class MemberStart {
  kStarted,  // the file is open for the member's bytes
  kRefused,  // the name may not be replaced, or the file cannot be created
  kExists,   // the target keeps existing files, and the name has one
};

// Starts the file for the member `name` (a name that isSafeFileName accepts) in
// `target`, empty and writable. kRefused, with nothing created, when the name may
// not be replaced: a directory or a read-only file has it, it is one of the run's
// own files (`inputs`), it is another file's short alias (Windows), or the system
// refuses. `name` and `target` must outlive `file`.
MemberStart startMemberFile(const TargetDirectory& target, const char* name,
                            const ProtectedFiles& inputs, MemberFile& file);

enum class MemberPlace {
  kPlaced,   // the name shows the whole member
  kFailed,   // a write, a close or the step itself failed
  kRefused,  // the system refused this name: no permission, no descriptor left
  kExists,   // the target keeps existing files, and a file took the name meanwhile
};

// Once every byte is written: makes sure the system has taken them (a failed
// close), then puts the file under its name in one step, replacing a link or a
// file of the name itself, never what a link points to, so that other hard links
// of a replaced file keep their contents. On anything but kPlaced the file is
// removed and the name holds what it held before.
MemberPlace placeMemberFile(MemberFile& file);

// Removes the unfinished file; the member's name keeps what it held.
void discardMemberFile(MemberFile& file);

}  // namespace tavornik
