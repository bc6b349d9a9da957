// Writing every selected member to its own file in the target folder, or all of
// them, one after another, to standard output.
#pragma once

#include <span>

#include "copy/byte_source.h"
#include "copy/transfer_buffer.h"
#include "group/group_directory.h"
#include "platform/file_handle.h"
#include "safe_write/new_file.h"

namespace tavornik {

enum class ExtractOutcome {
  kComplete,     // every selected member was written in full (or kept, as asked)
  kIncomplete,   // some member could not be written or is truncated in the group file
  kWriteFailed,  // a write failed; reported, and the walk stopped there
  kInterrupted,  // an interrupt arrived; the member being written was dropped
};

// Walks the directory in order and extracts each member marked nonzero in `marks`
// (one mark per entry) into `folder`, by `rules` (a member's: see
// safe_write/new_file.h), printing "Extracting <name>..." once its file is started
// (a progress line: see messages/messages.h). A member's name shows nothing new
// until the member's bytes are all written. A member whose file cannot be created
// ("Error: Could not write to <name>"), including one whose name is one of the
// run's own files, or whose data the group file lacks ("Error: <name> is truncated
// in group file") is reported and the walk goes on. Where the rules keep existing
// files, a member whose name has one is skipped
// with "Keeping <name>: a file of that name exists", which is no failure. A failed
// write or output close prints "Write error (drive full?)" and stops the walk. It,
// and an interrupt, which stops the walk too, drop the unfinished file: the
// member's name keeps what it held before the run.
ExtractOutcome extractSelected(ByteSource& group, const GroupDirectory& directory,
                               std::span<const unsigned char> marks, const WriteFolder& folder,
                               const NewFileRules& rules, TransferBuffer& buffer);

// Writes the bytes of each marked member, in directory order, to `output` (standard
// output), and nothing else. A truncated member gives the bytes present and
// "Error: <name> is truncated in group file"; a failed write of `output` ends the
// walk with "tavornik: standard output: <reason>" on standard error.
ExtractOutcome writeSelected(ByteSource& group, const GroupDirectory& directory,
                             std::span<const unsigned char> marks, NativeFile output,
                             TransferBuffer& buffer);

}  // namespace tavornik
