// Listing a group file's members: one line per selected member with its size and
// name, a header above and a total below.
#pragma once

#include <span>

#include "copy/byte_source.h"
#include "copy/transfer_buffer.h"
#include "group/group_directory.h"

namespace tavornik {

// Prints, for each member marked nonzero in `marks` (one mark per entry), in
// directory order, its size right-aligned in a
// ten-character column, two spaces and its name; a member whose data the group
// file does not hold in full gets "(truncated: N of M bytes present)" after its
// name. A header line comes first and a line with the total size and the number
// of members last. Reads only. False when a member is truncated (or an interrupt
// stopped the listing).
bool listMembers(ByteSource& group, const GroupDirectory& directory,
                 std::span<const unsigned char> marks, TransferBuffer& buffer);

// Says "(directory truncated: N of M entries present)" when the file ends inside
// the directory, as the listing ends; true when it did.
bool sayDirectoryTruncated(const GroupDirectory& directory);

}  // namespace tavornik
