// Writing a group file: the signature, the count, the directory, then each
// member's bytes back to back. --create, --add and --delete all write the new
// group file this way: every file checked before anything is written, the new
// file beside the old one, put in its place in one step only when complete.
#pragma once

#include <vector>

#include "copy/byte_source.h"
#include "copy/transfer_buffer.h"
#include "group_writer/group_plan.h"
#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "safe_write/group_folder.h"
#include "safe_write/new_file.h"

namespace tavornik {

// The group file as it stands before the run: its folder opened once and locked
// against other runs that change group files there, then the file examined once,
// under the name it will be replaced by (a link followed to the file it names; the
// link stays).
struct OldGroupFile {
  GroupFolder folder;         // GROUPFILE's folder, its links followed, and its name there
  bool folderOpened = false;  // false: there is no folder to write in
  FolderLock lock = FolderLock::kBusy;
  bool exists = false;
  FileStatus status;
};

OldGroupFile examineGroupFile(const char* groupFileName);

// True when `old` may be changed now: its lock is held. Otherwise says why (an
// interrupt says nothing) and gives false.
bool lockedForChange(const OldGroupFile& old, const char* groupFileName);

// Whether the user may replace the group file `group`: a missing one, or a
// regular file that is not read-only and that the user may write.
bool mayReplaceGroupFile(const OldGroupFile& group);

// The files the arguments name ("@LIST" names a list file whose words are further
// paths), each checked from its status, before anything is written: a DOS 8.3
// name, no two names alike, at most 4096 members with `kept`, below 4 GiB, a
// regular file, not the group file itself. Every problem is reported, one
// "Error: ..." line each, in argument order. False when there was one.
bool planMembers(char* const* arguments, int argumentCount, const OldGroupFile& group,
                 const KeptMembers& kept, TransferBuffer& buffer,
                 std::vector<PlannedMember>& members);

// Writes `entries` as the new group file (the old members' bytes copied from
// `oldGroup`, inside the kernel where it can, and the old group file, open as
// `oldGroupFile`, closed before the new one takes its place, which Windows needs)
// and puts it in the old one's place.
// On any failure, an interrupt included, it says why, ends with "Error: <group>
// was not changed" (or "was not made"), and leaves an existing group file exactly
// as it was. True when the new group file is in place.
bool writeGroupFile(const char* groupFileName, const OldGroupFile& old,
                    const std::vector<NewEntry>& entries, ByteSource* oldGroup,
                    FileHandle* oldGroupFile, TransferBuffer& buffer);

// The first step of writeGroupFile alone, for a caller that must know the new
// group file can be made before it says anything of the change: starts the new
// file beside `old` (which must outlive it); false after saying "Error: Could not
// write to GROUPFILE". The rest is then written by the overload that takes it.
bool startGroupFile(const char* groupFileName, const OldGroupFile& old, NewFile& replacement);
bool writeGroupFile(const char* groupFileName, const OldGroupFile& old, NewFile& replacement,
                    const std::vector<NewEntry>& entries, ByteSource* oldGroup,
                    FileHandle* oldGroupFile, TransferBuffer& buffer);

}  // namespace tavornik
