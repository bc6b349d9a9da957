#include "group_writer/group_plan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "group_writer/member_names.h"
#include "messages/messages.h"
#include "text/dos_text.h"

namespace tavornik {

namespace {

bool refuse(const std::string& path, const MessageText& reason) {
  sayLine(reason, path);
  return false;
}

// True when `name` is UTF-8 text (ASCII included). A word of a list file may
// also be DOS bytes, but a name typed on the command line is text.
bool isText(std::string_view name) {
  DosWordDecoder decoder;
  decoder.reset();
  bool aboveAscii = false;
  unsigned char dos = 0;
  for (const char c : name) {
    aboveAscii = aboveAscii || static_cast<unsigned char>(c) > 0x7F;
    decoder.add(static_cast<unsigned char>(c), dos);
  }
  return !aboveAscii || decoder.reading() != DosWordDecoder::Reading::kDosBytes;
}

void putLittleEndian32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A member kept as it is: its name field byte for byte, bytes after a zero
// included, so that the new group file holds the old entry exactly.
NewEntry keptEntry(const GroupDirectory& directory, uint32_t entry) {
  return {std::string(directory.entries[entry].bytes, kEntryNameSize), directory.memberSize(entry),
          nullptr, directory.memberPosition(entry), nullptr};
}

NewEntry fileEntry(const PlannedMember& member) {
  return {member.name, static_cast<uint32_t>(member.status.size), &member, 0,
          member.replaces ? &kReplacing : &kAdding};
}

}  // namespace

KeptMembers keptMembersOf(const GroupDirectory& directory) {
  KeptMembers kept;
  kept.count = directory.entryCount;
  for (uint32_t entry = directory.entryCount; entry-- > 0;) {
    kept.byFoldedName[foldedName(directory.name(entry))] = entry;  // the first one wins
  }
  return kept;
}

bool planMemberName(const std::string& path, bool typed, std::string& name) {
  // The file name's last part is text; the member's name is its DOS form.
  if ((typed && !isText(memberNameOf(path))) || !textToDosName(memberNameOf(path), name) ||
      !isDosName(name)) {
    return refuse(path, kNotDosName);
  }
  return true;
}

bool planMember(PlannedMember member, MemberPlan& plan) {
  if (member.status.size > UINT32_MAX) return refuse(member.path, kTooLarge);
  if (plan.groupFile && member.status.identity == *plan.groupFile) {
    return refuse(member.path, kIsTheGroupFile);
  }
  const std::string folded = foldedName(member.name);
  const auto [earlier, isNew] = plan.byFoldedName.try_emplace(folded, plan.members.size());
  if (!isNew) {
    putText(kSameNameAs.before);
    putName(member.path);
    putText(kSameNameAs.after);
    putName(plan.members[earlier->second].path);
    endLine();
    return false;
  }
  if (const auto keptMember = plan.kept.byFoldedName.find(folded);
      keptMember != plan.kept.byFoldedName.end()) {
    member.replaces = keptMember->second;
  }
  if (!member.replaces && plan.kept.count + ++plan.added == kMaxEntries + 1) {
    plan.byFoldedName.erase(earlier);
    return refuse(member.path, kTooManyFiles);
  }
  plan.members.push_back(std::move(member));
  return true;
}

std::vector<NewEntry> entriesToCreate(const std::vector<PlannedMember>& members) {
  std::vector<NewEntry> entries;
  entries.reserve(members.size());
  for (const PlannedMember& member : members) entries.push_back(fileEntry(member));
  return entries;
}

std::vector<NewEntry> entriesToAdd(const GroupDirectory& directory,
                                   const std::vector<PlannedMember>& members) {
  std::vector<NewEntry> entries;
  entries.reserve(directory.entryCount + members.size());
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    entries.push_back(keptEntry(directory, entry));
  }
  for (const PlannedMember& member : members) {
    if (member.replaces) {
      entries[*member.replaces] = fileEntry(member);
    } else {
      entries.push_back(fileEntry(member));
    }
  }
  return entries;
}

std::vector<NewEntry> entriesToDelete(const GroupDirectory& directory, const unsigned char* marks) {
  std::vector<NewEntry> entries;
  entries.reserve(directory.entryCount);
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    if (marks[entry] == 0) {
      entries.push_back(keptEntry(directory, entry));
      continue;
    }
    const NameText name(directory.name(entry));
    sayProgress(kDeleting, name);
  }
  return entries;
}

bool wholeForChange(const GroupDirectory& directory, uint64_t fileSize,
                    std::string_view groupFileName) {
  // A header cut short is no group file to change (extraction reads it as padded).
  if (fileSize < kHeaderSize) {
    sayLine(kNotValidGroupFile, groupFileName);
    return false;
  }
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    const bool whole = entry < directory.entriesPresent &&
                       directory.memberPosition(entry) + directory.memberSize(entry) <= fileSize;
    if (!whole) {
      const NameText name(directory.name(entry));
      sayLine(kTruncatedInGroupFile, name);
      return false;
    }
  }
  return true;
}

void layHeader(uint32_t count, unsigned char* out) {
  std::memcpy(out, kSignature, kSignatureLength);
  putLittleEndian32(out + kSignatureLength, count);
}

size_t layEntries(const std::vector<NewEntry>& entries, unsigned char* out) {
  const size_t size = entries.size() * kEntrySize;
  std::memset(out, 0, size);
  for (size_t i = 0; i < entries.size(); ++i) {
    unsigned char* entry = out + i * kEntrySize;
    // At most kEntryNameSize bytes; a shorter name is followed by the zeros laid
    // above.
    std::copy(entries[i].name.begin(), entries[i].name.end(), entry);
    putLittleEndian32(entry + kEntryNameSize, entries[i].size);
  }
  return size;
}

}  // namespace tavornik
