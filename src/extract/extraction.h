// Writing every selected member to its own file in the current directory.
#pragma once

#include "group/group_directory.h"
#include "group/group_input.h"
#include "io/file_identity.h"
#include "io/transfer_buffer.h"
#include "select/selection.h"

namespace tavornik {

enum class ExtractOutcome {
  kComplete,     // every selected member was written in full
  kIncomplete,   // some member could not be written or is truncated in the group file
  kWriteFailed,  // a write failed; reported, and the walk stopped there
  kInterrupted,  // an interrupt arrived; the member being written was removed
};

// Walks the directory in order and extracts each marked member, printing
// "Extracting <name>..." once its file is created. A member whose file cannot be
// created ("Error: Could not write to <name>"), including one whose name is one of
// the run's own files (`inputs`), or whose data the group file lacks
// ("Error: <name> is truncated in group file") is reported and the walk goes on.
// A failed write or output close prints "Write error (drive full?)", closes the
// output file and stops the walk; the partly written file stays. An interrupt
// stops the walk and removes the file of the member being written.
ExtractOutcome extractSelected(GroupInput& group, const GroupDirectory& directory,
                               const SelectionMarks& marks, const ProtectedFiles& inputs,
                               TransferBuffer& buffer);

}  // namespace tavornik
