/*
 * Builds a group file from named files in two passes. collectPaths expands the arguments and any
 * @list files into paths, and planMembers opens and checks each file, recording its status, before
 * anything is written. createGroupFile then opens a ReplacementFile, writes the header and
 * directory from the planned sizes, copies each member's bytes in that same order, and commits
 * only after the last one. One TransferBuffer serves list reading, the directory and every copy,
 * so these steps run strictly one after another.
 */
#include "create/group_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "create/member_names.h"
#include "group/group_directory.h"
#include "io/file_copy.h"
#include "io/file_handle.h"
#include "io/file_status.h"
#include "io/messages.h"
#include "io/process.h"
#include "io/replacement_file.h"
#include "select/list_tokens.h"

namespace tavornik {

namespace {

// One file to be stored, as it was when checked.
struct PlannedMember {
  std::string path;
  std::string name;  // the last component of `path`
  // Taken at planning: its size goes into the directory, and its identity and size are checked
  // again when the bytes are copied.
  FileStatus status;
};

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

// Prints one error line, path then reason, and returns false so callers can return its result
// directly.
bool refuse(const std::string& path, const char* reason) {
  sayLine("Error: ", path, reason);
  return false;
}

// The paths the arguments name, list files expanded. False, after saying so, when
// a list file cannot be read.
bool collectPaths(char* const* arguments, int argumentCount, TransferBuffer& buffer,
                  std::vector<std::string>& paths) {
  for (int i = 0; i < argumentCount; ++i) {
    const char* argument = arguments[i];
    // An argument starting with '@' names a list file; its tokens join the paths where the
    // argument stood.
    if (argument[0] != '@') {
      paths.emplace_back(argument);
      continue;
    }
    FileHandle list = openForReading(argument + 1);
    PathSink sink{paths, {}};
    if (!list.isOpen() || !readListTokens(list.get(), buffer, sink)) {
      return refuse(argument + 1, " could not be opened");
    }
  }
  return true;
}

// Checks every file before anything is written.
bool planMembers(const std::vector<std::string>& paths, const char* groupFileName,
                 std::vector<PlannedMember>& members) {
  FileStatus group;
  const bool groupExists = statusOfPath(skipLeadingBlanks(groupFileName), group);
  std::unordered_map<std::string, size_t> byFoldedName;  // index in `members`
  // Refused before any file is opened, naming the first path past the limit; writeDirectory relies
  // on this bound to fit the buffer.
  if (paths.size() > kMaxEntries) {
    return refuse(paths[kMaxEntries], ": a group file holds at most 4096 files");
  }
  for (const std::string& path : paths) {
    PlannedMember member{path, std::string(memberNameOf(path)), {}};
    if (!isDosName(member.name)) return refuse(path, " is not a DOS 8.3 name");
    FileHandle file = openForReading(path.c_str());
    if (!file.isOpen() || !statusOfOpenFile(file.get(), member.status)) {
      // Windows does not open a directory as a file at all.
      FileStatus status;
      // When the open fails, the path is looked at by name to tell a directory or other
      // non-regular file from one that merely cannot be opened.
      if (statusOfPath(skipLeadingBlanks(path.c_str()), status) && !status.regular) {
        return refuse(path, " is not a regular file");
      }
      return refuse(path, " could not be opened");
    }
    if (!member.status.regular) return refuse(path, " is not a regular file");
    // The directory stores each size in 32 bits.
    if (member.status.size > UINT32_MAX) return refuse(path, " is 4 GiB or larger");
    if (groupExists && member.status.identity == group.identity) {
      return refuse(path, " is the group file itself");
    }
    // Keyed by folded name, try_emplace keeps the first member's index; a later path with the same
    // key is refused, and the message names the earlier path.
    const auto [earlier, isNew] = byFoldedName.try_emplace(foldedName(member.name), members.size());
    if (!isNew) {
      putText("Error: ");
      putName(path);
      putText(" has the same name as ");
      putName(members[earlier->second].path);
      endLine();
      return false;
    }
    members.push_back(std::move(member));
  }
  return true;
}

void putLittleEndian32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool writeDirectory(NativeFile fd, const std::vector<PlannedMember>& members,
                    TransferBuffer& buffer) {
  GroupHeader header{};
  std::memcpy(header.signature, kSignature, kSignatureLength);
  putLittleEndian32(header.entryCount, static_cast<uint32_t>(members.size()));
  if (!writeFully(fd, &header, sizeof header)) return false;
  // 4096 entries of 16 bytes fill the buffer exactly.
  std::memset(buffer.bytes, 0, members.size() * kEntrySize);
  // Entries follow the members' order, the same order addMemberData writes their bytes in, so the
  // stored sizes locate each member's data.
  for (size_t i = 0; i < members.size(); ++i) {
    unsigned char* entry = buffer.bytes + i * kEntrySize;
    // At most 12 bytes; a shorter name is followed by the zeros laid above.
    std::copy(members[i].name.begin(), members[i].name.end(), entry);
    // The cast loses no bits, since planMembers refused any size above UINT32_MAX.
    putLittleEndian32(entry + 12, static_cast<uint32_t>(members[i].status.size));
  }
  return writeFully(fd, buffer.bytes, members.size() * kEntrySize);
}

enum class AddResult { kAdded, kChanged, kWriteFailed, kInterrupted };

// Reopens the file and compares it with the planned status; a different identity or size, or a
// copy that finds the file shorter, gives kChanged, because the directory already records the
// planned size.
AddResult addMemberData(const PlannedMember& member, NativeFile fd, TransferBuffer& buffer) {
  FileHandle file = openForReading(member.path.c_str());
  FileStatus now;
  if (!file.isOpen() || !statusOfOpenFile(file.get(), now) ||
      !(now.identity == member.status.identity) || now.size != member.status.size) {
    return AddResult::kChanged;
  }
  switch (copyFileBytes(file.get(), 0, member.status.size, fd, buffer)) {
    case CopyResult::kComplete:
      return AddResult::kAdded;
    case CopyResult::kTruncated:
      return AddResult::kChanged;
    case CopyResult::kInterrupted:
      return AddResult::kInterrupted;
    case CopyResult::kWriteFailed:
      break;
  }
  return AddResult::kWriteFailed;
}

bool mayReplaceGroupFile(const char* groupFileName) {
  FileStatus existing;
  if (!statusOfPath(skipLeadingBlanks(groupFileName), existing)) return true;
  // A missing group file may be written; an existing one only when it is regular and not
  // read-only.
  return existing.regular && !existing.readOnly;
}

}  // namespace

bool createGroupFile(const char* groupFileName, char* const* arguments, int argumentCount,
                     TransferBuffer& buffer) {
  std::vector<std::string> paths;
  std::vector<PlannedMember> members;
  if (!collectPaths(arguments, argumentCount, buffer, paths) ||
      !planMembers(paths, groupFileName, members)) {
    return false;
  }

  ReplacementFile output;
  if (!mayReplaceGroupFile(groupFileName) || !output.open(groupFileName)) {
    sayLine("Error: Could not write to ", groupFileName);
    return false;
  }
  if (!writeDirectory(output.fd(), members, buffer)) {
    sayLine("Write error (drive full?)");
    return false;
  }
  // Interrupts are checked between members as well as inside each copy; every early return skips
  // the commit.
  for (const PlannedMember& member : members) {
    if (pendingInterrupt() != 0) return false;
    sayLine("Adding ", member.name, "...");
    switch (addMemberData(member, output.fd(), buffer)) {
      case AddResult::kAdded:
        continue;
      case AddResult::kChanged:
        return refuse(member.path, " changed while it was read");
      case AddResult::kWriteFailed:
        sayLine("Write error (drive full?)");
        return false;
      case AddResult::kInterrupted:
        return false;
    }
  }
  // kRenameFailed falls through to the same message as an output that could not be opened.
  switch (output.commit()) {
    case ReplacementFile::CommitResult::kCommitted:
      return true;
    case ReplacementFile::CommitResult::kWriteFailed:
      sayLine("Write error (drive full?)");
      return false;
    case ReplacementFile::CommitResult::kRenameFailed:
      break;
  }
  sayLine("Error: Could not write to ", groupFileName);
  return false;
}

}  // namespace tavornik
