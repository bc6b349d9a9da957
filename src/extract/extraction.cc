#include "extract/extraction.h"

#include "extract/output_file.h"
#include "io/file_copy.h"
#include "io/member_file.h"
#include "io/messages.h"
#include "io/process.h"
#include "text/dos_text.h"

namespace tavornik {

namespace {

ExtractOutcome reportWriteError() {
  sayLine(kWriteError);
  return ExtractOutcome::kWriteFailed;
}

ExtractOutcome copyMember(ByteSource& group, const GroupDirectory& directory, uint32_t entry,
                          const ProtectedFiles& inputs, TransferBuffer& buffer) {
  // The member's name as text: the file's name, and the name messages show.
  char name[kMaxNameText];
  dosNameToText(directory.name(entry), name);
  MemberFile output;
  if (!startOutputFile(name, inputs, output)) {
    sayLine(kCouldNotWriteTo, name);
    return ExtractOutcome::kIncomplete;
  }
  sayLine(kExtracting, name);

  const CopyResult result = copyFileBytes(group, directory.memberPosition(entry),
                                          directory.memberSize(entry), output.handle.get(), buffer);
  if (result == CopyResult::kInterrupted) {
    // The unfinished file goes; the name keeps what it held.
    discardMemberFile(output);
    return ExtractOutcome::kInterrupted;
  }
  if (result == CopyResult::kWriteFailed) {
    discardMemberFile(output);
    return reportWriteError();
  }
  // A truncated member is put in place too, with exactly the bytes there are.
  if (!placeMemberFile(output)) return reportWriteError();
  if (result == CopyResult::kTruncated) {
    sayLine(kTruncatedInGroupFile, name);
    return ExtractOutcome::kIncomplete;
  }
  return ExtractOutcome::kComplete;
}

}  // namespace

ExtractOutcome extractSelected(ByteSource& group, const GroupDirectory& directory,
                               std::span<const unsigned char> marks, const ProtectedFiles& inputs,
                               TransferBuffer& buffer) {
  ExtractOutcome outcome = ExtractOutcome::kComplete;
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    if (marks[entry] == 0) continue;
    if (pendingInterrupt() != 0) return ExtractOutcome::kInterrupted;
    const ExtractOutcome member = copyMember(group, directory, entry, inputs, buffer);
    if (member == ExtractOutcome::kWriteFailed || member == ExtractOutcome::kInterrupted) {
      return member;
    }
    if (member == ExtractOutcome::kIncomplete) outcome = member;
  }
  return outcome;
}

}  // namespace tavornik
