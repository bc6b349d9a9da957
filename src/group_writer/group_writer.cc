#include "group_writer/group_writer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "copy/file_copy.h"
#include "group/group_directory.h"
#include "messages/messages.h"
#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "platform/process.h"
#include "safe_write/file_names.h"
#include "safe_write/new_file.h"
#include "text/dos_text.h"
#include "text/leading_blanks.h"
#include "text/list_tokens.h"

namespace tavornik {

namespace {

// Collects each list-file token as a path.
struct PathSink {
  std::vector<std::string>& paths;
  std::string token;

  void add(unsigned char c) { token += static_cast<char>(c); }
  void end() {
    paths.push_back(token);
    token.clear();
  }
};

bool refuse(const std::string& path, const MessageText& reason) {
  sayLine(reason, path);
  return false;
}

// Checks the file at `path` and takes it into the plan; false after saying what
// is wrong. `typed`: the path comes from the command line, not from a list file.
bool planFile(const std::string& path, bool typed, MemberPlan& plan) {
  PlannedMember member{path, {}, {}, std::nullopt};
  if (!planMemberName(path, typed, member.name)) return false;
  if (!statusOfPath(skipLeadingBlanks(path.c_str()), member.status)) {
    const int error = lastFailure();
    refuse(path, kCouldNotBeOpened);
    sayWhyNotOpened(path, error);
    return false;
  }
  if (!member.status.regular) return refuse(path, kNotRegularFile);
  return planMember(std::move(member), plan);
}

bool writeDirectory(NativeFile fd, const std::vector<NewEntry>& entries, TransferBuffer& buffer) {
  unsigned char header[kHeaderSize];
  layHeader(static_cast<uint32_t>(entries.size()), header);
  if (!writeFully(fd, header, sizeof header)) return false;
  // The whole directory is laid in the buffer at once: 4096 entries of 16 bytes
  // fill it exactly.
  static_assert(size_t{kMaxEntries} * kEntrySize <= kTransferSize);
  return writeFully(fd, buffer.bytes, layEntries(entries, buffer.bytes));
}

enum class AddResult { kAdded, kNotOpened, kChanged, kReadFailed, kWriteFailed, kInterrupted };

// The new group file and the bytes waiting to be written to it: small members
// gather in the transfer buffer, so that many go out in one write.
struct GroupOutput {
  NativeFile fd;
  TransferBuffer& buffer;
  const char* groupFileName;  // as given, for a message about the old group file
  size_t waiting = 0;

  bool flush() {
    const bool written = waiting == 0 || writeFully(fd, buffer.bytes, waiting);
    waiting = 0;
    return written;
  }
};

// A member smaller than this is read into the buffer whole (one read, which also
// shows that the file ends where its size says); a larger one is copied by the
// kernel where it can. Measured (bench/extract): below 64 KiB a read and a share of
// a buffered write cost less than a kernel copy of its own.
constexpr uint64_t kBufferedMemberLimit = kTransferSize - 1;

AddResult readSmallMember(NativeFile file, uint64_t size, GroupOutput& output) {
  if (kTransferSize - output.waiting < size + 1 && !output.flush()) return AddResult::kWriteFailed;
  unsigned char* at = output.buffer.bytes + output.waiting;
  // One byte more than the size is asked for: a read of a file on disk that
  // delivers less than was asked has reached the file's end.
  uint64_t done = 0;
  for (int reads = 1;; ++reads) {
    const int64_t got = readFileAt(file, at + done, size + 1 - done, done);
    if (got < 0) return pendingInterrupt() != 0 ? AddResult::kInterrupted : AddResult::kNotOpened;
    done += static_cast<uint64_t>(got);
    if (done > size) return AddResult::kChanged;  // it has grown
    if (got == 0) break;
    if (done == size && reads == 1) break;  // a short read: the end
  }
  if (done < size) return AddResult::kChanged;  // it has shrunk
  output.waiting += size;
  return AddResult::kAdded;
}

AddResult fromCopy(CopyResult result, AddResult whenTruncated) {
  switch (result) {
    case CopyResult::kComplete:
      return AddResult::kAdded;
    case CopyResult::kTruncated:
      return whenTruncated;
    case CopyResult::kInterrupted:
      return AddResult::kInterrupted;
    case CopyResult::kReadFailed:
      return AddResult::kReadFailed;
    case CopyResult::kWriteFailed:
      break;
  }
  return AddResult::kWriteFailed;
}

AddResult addMemberData(const PlannedMember& member, GroupOutput& output) {
  FileHandle file = openWithoutWaiting(skipLeadingBlanks(member.path.c_str()));
  if (!file.isOpen()) return AddResult::kNotOpened;
  // The file opened must be the file that was checked, still of its size.
  FileStatus now;
  if (!statusOfOpenFile(file.get(), now) || !now.regular ||
      !(now.identity == member.status.identity) || now.size != member.status.size) {
    return AddResult::kChanged;
  }
  if (now.size <= kBufferedMemberLimit) return readSmallMember(file.get(), now.size, output);
  if (!output.flush()) return AddResult::kWriteFailed;
  ByteSource source = byteSourceOf(file.get(), 0);
  const AddResult copied =
      fromCopy(copyFileBytes(source, 0, now.size, output.fd, output.buffer), AddResult::kChanged);
  if (copied != AddResult::kAdded) return copied;
  // A file that has grown past its size would be stored cut.
  unsigned char extra;
  const int64_t past = readFully(file.get(), &extra, 1, now.size);
  if (past < 0) return pendingInterrupt() != 0 ? AddResult::kInterrupted : AddResult::kReadFailed;
  if (past > 0) return AddResult::kChanged;
  return AddResult::kAdded;
}

// Copies the old group file's bytes from `position` on, `size` of them: members
// kept as they are, as one run.
AddResult copyKeptMembers(ByteSource* oldGroup, uint64_t position, uint64_t size,
                          GroupOutput& output) {
  if (size == 0 || oldGroup == nullptr) return AddResult::kAdded;
  if (!output.flush()) return AddResult::kWriteFailed;
  // The old group file was checked to hold every member's bytes.
  return fromCopy(copyFileBytes(*oldGroup, position, size, output.fd, output.buffer),
                  AddResult::kWriteFailed);
}

// True when `result` is kAdded; otherwise says why (about `file`, when it is a
// file's fault, or else the old group file) and gives false.
bool added(AddResult result, const PlannedMember* file, const GroupOutput& output) {
  switch (result) {
    case AddResult::kAdded:
      return true;
    case AddResult::kNotOpened:
      return refuse(file->path, kCouldNotBeOpened);
    case AddResult::kChanged:
      return refuse(file->path, kChangedWhileRead);
    case AddResult::kReadFailed:
      return refuse(file != nullptr ? file->path : std::string(output.groupFileName),
                    kCouldNotRead);
    case AddResult::kWriteFailed:
      sayLine(kWriteError);
      return false;
    case AddResult::kInterrupted:
      break;
  }
  return false;
}

// Writes the directory and every member's bytes. False after saying why, with the
// unfinished group file left to be discarded.
bool writeEntries(const std::vector<NewEntry>& entries, ByteSource* oldGroup, GroupOutput& output) {
  if (!writeDirectory(output.fd, entries, output.buffer)) {
    sayLine(kWriteError);
    return false;
  }
  // Old members that lie back to back in the old group file go out as one copy:
  // the run of them waiting to be copied.
  uint64_t runStart = 0;
  uint64_t runSize = 0;
  for (const NewEntry& entry : entries) {
    if (entry.file == nullptr && runSize != 0 && runStart + runSize == entry.oldPosition) {
      runSize += entry.size;
      continue;
    }
    if (!added(copyKeptMembers(oldGroup, runStart, runSize, output), nullptr, output)) return false;
    runStart = entry.oldPosition;
    runSize = entry.file == nullptr ? entry.size : 0;
    if (entry.file == nullptr) continue;
    if (pendingInterrupt() != 0) return false;
    const NameText name(entry.name);
    sayProgress(*entry.progress, name);
    if (!added(addMemberData(*entry.file, output), entry.file, output)) return false;
  }
  if (!added(copyKeptMembers(oldGroup, runStart, runSize, output), nullptr, output)) return false;
  if (!output.flush()) {
    sayLine(kWriteError);
    return false;
  }
  return true;
}

}  // namespace

bool mayReplaceGroupFile(const OldGroupFile& group) {
  // A device (Windows's NUL, CON...) is no file to make or replace; nothing is
  // made where the folder could not be opened.
  if (!group.folderOpened || namesADevice(group.folder.name)) return false;
  if (!group.exists) return true;
  return group.status.regular && !group.status.readOnly && userMayWriteInGroupFolder(group.folder);
}

// The group file's rules: it takes the old file's owner and mode, and is flushed
// before it takes an old file's place; what may be replaced was examined, under
// the lock.
constexpr NewFileRules kGroupFileRules{
    .keepExisting = false, .ownFiles = nullptr, .keepOwnerModeAndFlush = true};

// How long a run waits for another that is changing a group file in the same
// folder: long enough for a change of a large group file.
constexpr int kLockWaitSeconds = 60;

OldGroupFile examineGroupFile(const char* groupFileName) {
  OldGroupFile old;
  switch (openGroupFolder(skipLeadingBlanks(groupFileName), old.folder)) {
    case GroupFolderOpen::kOpened:
      break;
    case GroupFolderOpen::kLinkRefused:
      // A link another user put in a shared folder, on the way or as the group
      // file: refused as a file that is no regular file, so that nothing is read
      // through it or written for it.
      old.lock = FolderLock::kLocked;
      old.exists = true;
      old.status = FileStatus{};
      return old;
    case GroupFolderOpen::kFailed:
      // No folder to write in: nothing to lock, and nothing can be made there.
      old.lock = FolderLock::kLocked;
      return old;
  }
  old.folderOpened = true;
  // Examined only under the lock, so that what is examined is what the run
  // replaces: a run that waited sees the group file the other run left.
  old.lock = lockGroupFolder(old.folder, kLockWaitSeconds);
  if (old.lock == FolderLock::kLocked) old.exists = statusInGroupFolder(old.folder, old.status);
  return old;
}

bool lockedForChange(const OldGroupFile& old, const char* groupFileName) {
  switch (old.lock) {
    case FolderLock::kLocked:
      return true;
    case FolderLock::kBusy:
      sayLine(kBeingChanged, groupFileName);
      return false;
    case FolderLock::kUnavailable:
      sayLine(kCouldNotLock, groupFileName);
      return false;
    case FolderLock::kInTheWay:
      sayLine(kLockInTheWay, old.folder.lockName);
      return false;
    case FolderLock::kInterrupted:
      break;
  }
  return false;
}

bool planMembers(char* const* arguments, int argumentCount, const OldGroupFile& group,
                 const KeptMembers& kept, TransferBuffer& buffer,
                 std::vector<PlannedMember>& members) {
  MemberPlan plan{kept, members, std::nullopt};
  if (group.exists) plan.groupFile = group.status.identity;
  bool planned = true;
  std::vector<std::string> paths;
  for (int i = 0; i < argumentCount; ++i) {
    const char* argument = arguments[i];
    paths.clear();
    if (argument[0] != '@') {
      paths.emplace_back(argument);
    } else {
      // A device (Windows's COM1, CON...) is no list file: reading one may never end.
      FileHandle list = namesADevice(argument + 1)
                            ? FileHandle()
                            : openForReading(skipLeadingBlanks(argument + 1));
      PathSink sink{paths, {}};
      const ListRead read =
          list.isOpen() ? readListTokens(list.get(), buffer, sink) : ListRead::kUnreadable;
      // A list file refused or not read whole names no file at all.
      if (read != ListRead::kRead) paths.clear();
      if (read == ListRead::kUnmarkedUtf16) {
        planned = refuse(argument + 1, kUtf16WithoutMark);
      } else if (read == ListRead::kTooLarge) {
        planned = refuse(argument + 1, kTooLargeForList);
      } else if (read != ListRead::kRead) {
        if (pendingInterrupt() != 0) return false;  // cut short: no failed open
        planned = refuse(argument + 1, kCouldNotBeOpened);
      }
    }
    for (const std::string& path : paths) {
      if (!planFile(path, argument[0] != '@', plan)) {
        planned = false;
      }
    }
  }
  return planned;
}

bool startGroupFile(const char* groupFileName, const OldGroupFile& old, NewFile& replacement) {
  if (!mayReplaceGroupFile(old) ||
      startNewFile(old.folder, old.folder.name.c_str(), kGroupFileRules, replacement) !=
          NewFileStart::kStarted) {
    sayLine(kCouldNotWriteTo, groupFileName);
    return false;
  }
  return true;
}

bool writeGroupFile(const char* groupFileName, const OldGroupFile& old,
                    const std::vector<NewEntry>& entries, ByteSource* oldGroup,
                    FileHandle* oldGroupFile, TransferBuffer& buffer) {
  NewFile replacement;
  if (!startGroupFile(groupFileName, old, replacement)) return false;
  return writeGroupFile(groupFileName, old, replacement, entries, oldGroup, oldGroupFile, buffer);
}

bool writeGroupFile(const char* groupFileName, const OldGroupFile& old, NewFile& replacement,
                    const std::vector<NewEntry>& entries, ByteSource* oldGroup,
                    FileHandle* oldGroupFile, TransferBuffer& buffer) {
  // Once progress lines are out, a failure says so at the end, so that the record
  // ends in the truth.
  auto unchanged = [&] {
    sayLine(old.exists ? kNotChanged : kNotMade, groupFileName);
    return false;
  };
  GroupOutput output{replacement.handle.get(), buffer, groupFileName};
  if (!writeEntries(entries, oldGroup, output)) return unchanged();
  if (!finishNewFile(replacement, oldGroupFile != nullptr ? oldGroupFile->get() : kNoFile)) {
    sayLine(kWriteError);
    return unchanged();
  }
  if (oldGroupFile != nullptr) oldGroupFile->close();
  // The rename is the point of no return. Before it, the messages must have gone
  // out and no interrupt may have come; from it on, interrupts are held back, so
  // that a run that has put the new group file in place ends as a success.
  if (!flushMessages()) return false;
  holdInterrupts();
  if (pendingInterrupt() != 0) return unchanged();
  switch (placeNewFile(replacement)) {
    case NewFilePlace::kPlaced:
      return true;
    case NewFilePlace::kPlacedOldLeft:
      // The new group file is in place; the old one is still there beside it.
      sayLine(kOldFileLeft, replacement.oldLeftAs);
      return false;
    case NewFilePlace::kWriteFailed:
      sayLine(kWriteError);
      return unchanged();
    case NewFilePlace::kFailed:
    case NewFilePlace::kRefused:
    case NewFilePlace::kExists:
      break;
  }
  sayLine(kCouldNotWriteTo, groupFileName);
  return unchanged();
}

}  // namespace tavornik
