/*
 * Prints the listing of the marked entries and reports whether every listed member, and the
 * directory itself, is whole. For each marked entry it asks bytesPresent how many of the member's
 * bytes the group file holds. It then prints the size and name, adding a truncation note when
 * fewer bytes are present. The total line follows, then sayDirectoryTruncated's note. A pending
 * interrupt or an unreadable member ends the listing early with false and no total line.
 */
#include "list/listing.h"

#include <cinttypes>
#include <cstdio>

#include "messages/messages.h"
#include "platform/process.h"
#include "text/dos_text.h"

namespace tavornik {

bool listMembers(ByteSource& group, const GroupDirectory& directory,
                 std::span<const unsigned char> marks, TransferBuffer& buffer) {
  bool complete = true;
  uint64_t totalSize = 0;
  uint32_t listed = 0;
  char text[96];
  sayLine("      Size  Name");
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    if (marks[entry] == 0) continue;
    // Checked before each member, so an interrupt stops the listing between lines.
    if (pendingInterrupt() != 0) return false;
    const uint32_t size = directory.memberSize(entry);
    const int64_t present = bytesPresent(group, directory.memberPosition(entry), size, buffer);
    const NameText name(directory.name(entry));
    if (present < 0) {
      // A stream that fails to deliver the member: no listing past it is sure.
      if (pendingInterrupt() == 0) sayLine(kMemberUnreadable, name);
      return false;
    }
    std::snprintf(text, sizeof text, "%10" PRIu32 "  ", size);
    putText(text);
    putName(name);
    // For example, size 1000 with 600 bytes present prints " (truncated: 600 of 1000 bytes
    // present)". The result becomes false, but the listing goes on.
    if (present < size) {
      std::snprintf(text, sizeof text, " (truncated: %" PRId64 " of %" PRIu32 " bytes present)",
                    present, size);
      putText(text);
      complete = false;
    }
    endLine();
    // Kept in 64 bits because the sum of many 32-bit sizes can pass 2^32.
    totalSize += size;
    ++listed;
  }
  std::snprintf(text, sizeof text, "%10" PRIu64 "  %" PRIu32 " %s", totalSize, listed,
                listed == 1 ? "member" : "members");
  sayLine(text);
  if (sayDirectoryTruncated(directory)) complete = false;
  return complete;
}

bool sayDirectoryTruncated(const GroupDirectory& directory) {
  // For example, 10 entries with 7 present prints "(directory truncated: 7 of 10 entries
  // present)".
  if (directory.entriesPresent == directory.entryCount) return false;
  // The file ends inside its directory: the entries past its end are damage.
  char text[96];
  std::snprintf(text, sizeof text,
                "(directory truncated: %" PRIu32 " of %" PRIu32 " entries present)",
                directory.entriesPresent, directory.entryCount);
  sayLine(text);
  return true;
}

}  // namespace tavornik
