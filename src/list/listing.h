// Listing a group file's members: one line per selected member with its size and
// name, a header above and a total below.
#pragma once

#include "group/group_directory.h"
#include "group/group_input.h"
#include "io/transfer_buffer.h"
#include "select/selection.h"

namespace tavornik {

// Prints, for each marked member in directory order, its size right-aligned in a
// ten-character column, two spaces and its name; a member whose data the group
// file does not hold in full gets "(truncated: N of M bytes present)" after its
// name. A header line comes first and a line with the total size and the number
// of members last. Reads only. False when a member is truncated (or an interrupt
// stopped the listing).
bool listMembers(GroupInput& group, const GroupDirectory& directory, const SelectionMarks& marks,
                 TransferBuffer& buffer);

}  // namespace tavornik
