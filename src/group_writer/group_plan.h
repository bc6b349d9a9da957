// The plan of a new group file, before a byte of it is written: which files
// become members under which names, which members stay, and the directory that
// results, in its bytes. Only names and sizes: the command line reads them from
// the files (group_writer.h), the browser page from the files it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "group/group_directory.h"
#include "messages/message_texts.h"
#include "platform/file_identity.h"
#include "platform/file_status.h"

namespace tavornik {

// One file to be stored, as it was when checked.
struct PlannedMember {
  std::string path;
  std::string name;  // the DOS form of the last part of `path`
  FileStatus status;
  // The kept member (--add) whose name it has, letter case aside: it takes that
  // member's place.
  std::optional<uint32_t> replaces;
};

// The members a group file already holds and keeps, which files named like them
// (letter case aside) replace rather than join.
struct KeptMembers {
  std::unordered_map<std::string, uint32_t> byFoldedName;  // entry index
  uint32_t count = 0;
};

// Every member of `directory`, by folded name; of two alike, the first.
KeptMembers keptMembersOf(const GroupDirectory& directory);

// The plan being made: the files taken so far.
struct MemberPlan {
  const KeptMembers& kept;
  std::vector<PlannedMember>& members;
  std::optional<FileIdentity> groupFile;                      // the group file, if it exists
  std::unordered_map<std::string, size_t> byFoldedName = {};  // index in `members`
  uint32_t added = 0;                                         // members that join the kept ones
};

// The member name of the file at `path` (the DOS form of its last part, byte for
// byte where it comes from a list file, from its text where it was `typed`) in
// `name`. False after saying that it is not a DOS 8.3 name.
bool planMemberName(const std::string& path, bool typed, std::string& name);

// Takes `member` (named, its status read) into the plan: below 4 GiB, not the
// group file itself, no name alike (letter case aside) taken before, at most 4096
// members. False after saying what is wrong.
bool planMember(PlannedMember member, MemberPlan& plan);

// One entry of the group file being written: a planned file, or a member of the
// old group file, whose bytes lie at `oldPosition` there.
struct NewEntry {
  std::string name;  // DOS bytes
  uint32_t size = 0;
  const PlannedMember* file = nullptr;
  uint64_t oldPosition = 0;
  const MessageText* progress = nullptr;  // said as the file is copied (Adding, Replacing)
};

// The new group file's entries: the planned files in order (--create); or every
// member of `directory`, each planned file at the place of the member it replaces
// or after them (--add); or the members not marked, "Deleting NAME..." said for
// each marked one (--delete).
std::vector<NewEntry> entriesToCreate(const std::vector<PlannedMember>& members);
std::vector<NewEntry> entriesToAdd(const GroupDirectory& directory,
                                   const std::vector<PlannedMember>& members);
std::vector<NewEntry> entriesToDelete(const GroupDirectory& directory, const unsigned char* marks);

// True when the group file `directory` was read from (`fileSize` bytes) may be
// changed: a whole header and every member's bytes in the file. Otherwise says
// why, about `groupFileName`, and gives false: damage is never carried forward.
bool wholeForChange(const GroupDirectory& directory, uint64_t fileSize,
                    std::string_view groupFileName);

// The header of a group file of `count` members, laid in `out` (kHeaderSize bytes).
void layHeader(uint32_t count, unsigned char* out);

// The directory entries of `entries` (at most kMaxEntries), laid in `out`: each
// name padded with zeros, then its size. Gives their size in bytes.
size_t layEntries(const std::vector<NewEntry>& entries, unsigned char* out);

}  // namespace tavornik
