// Writing every selected member to its own file in the current directory.
#pragma once

#include <span>

#include "group/group_directory.h"
#include "io/byte_source.h"
#include "io/file_identity.h"
#include "io/transfer_buffer.h"

namespace tavornik {

enum class ExtractOutcome {
  kComplete,     // every selected member was written in full
  kIncomplete,   // some member could not be written or is truncated in the group file
  kWriteFailed,  // a write failed; reported, and the walk stopped there
  kInterrupted,  // an interrupt arrived; the member being written was dropped
};

// Walks the directory in order and extracts each member marked nonzero in
// `marks` (one mark per entry), printing
// "Extracting <name>..." once its file is started. A member's name shows nothing
// new until the member's bytes are all written (see io/member_file.h). A member whose file cannot
// be created ("Error: Could not write to <name>"), including one whose name is one of the run's own
// files (`inputs`), or whose data the group file lacks
// ("Error: <name> is truncated in group file") is reported and the walk goes on.
// A failed write or output close prints "Write error (drive full?)" and stops the
// walk. It, and an interrupt, which stops the walk too, drop the unfinished file:
// the member's name keeps what it held before the run.
ExtractOutcome extractSelected(ByteSource& group, const GroupDirectory& directory,
                               std::span<const unsigned char> marks, const ProtectedFiles& inputs,
                               TransferBuffer& buffer);

}  // namespace tavornik
