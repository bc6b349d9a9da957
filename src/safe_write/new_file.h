// The one way the tool writes a file that takes a name: a member it extracts, or
// the group file --create, --add and --delete write.
//
// The contract, whatever stops the run:
// - The new file is written where no name shows it: an unnamed file where the
//   system has them, a temporary name beside the target otherwise (".NAME.tavornik-
//   PID-N", or ".tavornik-PID-N" where NAME is too long to be part of one).
// - The system must have taken every byte before the file takes its name: a failed
//   close is a failed write, and the name keeps what it held.
// - It then takes the name in one step (a link to a free name, or an exchange with
//   or rename over what the name holds), replacing a link or a file of the name
//   itself, never what a link points to, so that other hard links of a replaced
//   file keep their contents.
// - Until then the name holds exactly what it held. A NewFile that is never placed
//   is removed by its destructor (or discardNewFile); a killed run leaves at most
//   one temporary name behind, never the target.
//
//   NewFile file;
//   if (startNewFile(folder, name, rules, file) != NewFileStart::kStarted) ...
//   ... write to file.handle ...
//   finishNewFile(file, oldFile);  // where the rules keep owner and mode, or flush
//   if (placeNewFile(file) != NewFilePlace::kPlaced) ...  // the name is as it was
//
// What differs between members and group files is the rules they are written by.
#pragma once

#include <string>

#include "platform/file_handle.h"
#include "safe_write/protected_files.h"

namespace tavornik {

// A folder the tool writes into, opened once, so that every file lands in the
// folder that was opened even if its name is given to another folder or a link
// meanwhile.
struct WriteFolder {
  FileHandle handle;  // POSIX: the open folder; not open for the current directory
  std::string path;   // Windows: the folder's path and a separator; "" for the current one
};

// Opens the folder `path` (as the system names it) as the folder files are
// written to. False when it is no folder or cannot be opened, or (POSIX) when a
// link on the way may not be followed (safe_write/folder_walk.h).
bool openWriteFolder(const char* path, WriteFolder& folder);

// Makes the folder `path`, the last part of it only (never a folder above it),
// and opens it as openWriteFolder does, its folder reached by the same rules. False,
// with nothing made, when something has that name already, when the folder above
// is missing or may not be reached, or when the system refuses.
bool makeWriteFolder(const char* path, WriteFolder& folder);

// Whether the folder `path` is missing while the folder above it is there (the
// case makeWriteFolder is for).
bool onlyLastFolderMissing(const char* path);

// Which file under the name the new file may replace, and what it owes the file it
// replaces.
struct NewFileRules {
  // Never replace a file: a name that holds one is kept (--keep).
  bool keepExisting = false;
  // A member's rules: only a file the user may write, not read-only, not a
  // directory, not another user's in a sticky folder, and not one of these files
  // (the run's own). Null: whatever the name holds is replaced (the group writer
  // has examined it, under its lock).
  const ProtectedFiles* ownFiles = nullptr;
  // The new file takes the owner, group and permission bits of the file it
  // replaces (0666 less the umask for a new name), and is flushed to disk before
  // it takes an old file's place (finishNewFile), and the folder after it has.
  bool keepOwnerModeAndFlush = false;
};

struct NewFile {
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  FileHandle handle;                    // open for writing (and reading) while the file is written
  const char* name = nullptr;           // the name it is to take, in `folder`
  const WriteFolder* folder = nullptr;  // the folder it is written in
  const NewFileRules* rules = nullptr;
  bool replaces = false;  // the name held a file when the file was started
  bool unnamed = false;   // an unnamed file (Linux's O_TMPFILE) until it is placed
  // The temporary name it is written under, beside `name`; empty while it has none.
  char temporary[256] = {};
  // After kPlacedOldLeft: the name, beside `name`, of the old file left behind.
  char oldLeftAs[256] = {};
};

enum class NewFileStart {
  kStarted,  // the file is open for the new bytes
  kRefused,  // the name may not be replaced, or the file cannot be created
  kExists,   // the rules keep existing files, and the name has one
};

// Starts the new file for `name` in `folder`, empty and writable. kRefused, with
// nothing created, when the rules forbid replacing what the name holds, when the
// name is another file's short alias (Windows), or when the system refuses.
// `folder`, `name` and `rules` must outlive `file`.
NewFileStart startNewFile(const WriteFolder& folder, const char* name, const NewFileRules& rules,
                          NewFile& file);

// For rules that keep owner and mode: gives the new file those of the file it
// replaces (`oldFile`, open, or else what the name holds in the folder now), and
// flushes it to disk when it replaces one. False on a failure; the file is then
// removed.
bool finishNewFile(NewFile& file, NativeFile oldFile = kNoFile);

enum class NewFilePlace {
  kPlaced,         // the name shows the whole new file
  kPlacedOldLeft,  // so it does, but the old file it replaced could not be removed:
                   // it is left under the name `oldLeftAs` gives
  kWriteFailed,    // the system did not take every byte (a failed close or copy)
  kFailed,         // the step that gives the name failed
  kRefused,        // the system refused this name: no permission, no descriptor left
  kExists,         // the rules keep existing files, and a file took the name meanwhile
};

// Once every byte is written: checks that the system has taken them, then puts
// the file under its name in one step. On anything but kPlaced the file is
// removed and the name holds what it held.
NewFilePlace placeNewFile(NewFile& file);

// Removes the unfinished file now; the name keeps what it held.
void discardNewFile(NewFile& file);

// Gives `file` its next temporary name: ".NAME.tavornik-PID-N", N counting up in
// this run, or ".tavornik-PID-N" where that would be longer than a name may be.
void nameTemporary(NewFile& file);

}  // namespace tavornik
