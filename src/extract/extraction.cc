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
                          const TargetDirectory& target, const ProtectedFiles& inputs,
                          TransferBuffer& buffer) {
  // The member's name as text: the file's name, and the name messages show.
  const NameText name(directory.name(entry));
  MemberFile output;
  switch (startOutputFile(target, name.c_str(), inputs, output)) {
    case MemberStart::kStarted:
      break;
    case MemberStart::kRefused:
      sayLine(kCouldNotWriteTo, name);
      return ExtractOutcome::kIncomplete;
    case MemberStart::kExists:
      sayLine(kKeeping, name);
      return ExtractOutcome::kComplete;
  }
  sayProgress(kExtracting, name);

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
  if (result == CopyResult::kReadFailed) {
    // The group file fails to deliver this member: its name keeps what it held,
    // and the walk goes on to the members that can be read.
    discardMemberFile(output);
    sayLine(kMemberUnreadable, name);
    return ExtractOutcome::kIncomplete;
  }
  // A truncated member is put in place too, with exactly the bytes there are.
  switch (placeMemberFile(output)) {
    case MemberPlace::kPlaced:
      break;
    case MemberPlace::kFailed:
      return reportWriteError();
    case MemberPlace::kRefused:
      // Only this member: the name keeps what it held, and the run goes on.
      sayLine(kCouldNotWriteTo, name);
      return ExtractOutcome::kIncomplete;
    case MemberPlace::kExists:
      sayLine(kKeeping, name);
      return ExtractOutcome::kComplete;
  }
  if (result == CopyResult::kTruncated) {
    sayLine(kTruncatedInGroupFile, name);
    return ExtractOutcome::kIncomplete;
  }
  return ExtractOutcome::kComplete;
}

ExtractOutcome writeMember(ByteSource& group, const GroupDirectory& directory, uint32_t entry,
                           NativeFile output, TransferBuffer& buffer) {
  switch (copyFileBytes(group, directory.memberPosition(entry), directory.memberSize(entry), output,
                        buffer)) {
    case CopyResult::kComplete:
      return ExtractOutcome::kComplete;
    case CopyResult::kInterrupted:
      return ExtractOutcome::kInterrupted;
    case CopyResult::kWriteFailed:
      reportOutputError(lastFailure());
      return ExtractOutcome::kWriteFailed;
    case CopyResult::kReadFailed: {
      // Bytes already sent cannot be taken back: the output stops here.
      const NameText name(directory.name(entry));
      sayLine(kMemberUnreadable, name);
      return ExtractOutcome::kWriteFailed;
    }
    case CopyResult::kTruncated:
      break;
  }
  const NameText name(directory.name(entry));
  sayLine(kTruncatedInGroupFile, name);
  return ExtractOutcome::kIncomplete;
}

// Hands each marked member to `step` in directory order; stops at a failed write
// or an interrupt.
template <typename Step>
ExtractOutcome walkSelected(const GroupDirectory& directory, std::span<const unsigned char> marks,
                            Step step) {
  ExtractOutcome outcome = ExtractOutcome::kComplete;
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    if (marks[entry] == 0) continue;
    if (pendingInterrupt() != 0) return ExtractOutcome::kInterrupted;
    const ExtractOutcome member = step(entry);
    if (member == ExtractOutcome::kWriteFailed || member == ExtractOutcome::kInterrupted) {
      return member;
    }
    if (member == ExtractOutcome::kIncomplete) outcome = member;
  }
  return outcome;
}

}  // namespace

ExtractOutcome extractSelected(ByteSource& group, const GroupDirectory& directory,
                               std::span<const unsigned char> marks, const TargetDirectory& target,
                               const ProtectedFiles& inputs, TransferBuffer& buffer) {
  return walkSelected(directory, marks, [&](uint32_t entry) {
    return copyMember(group, directory, entry, target, inputs, buffer);
  });
}

ExtractOutcome writeSelected(ByteSource& group, const GroupDirectory& directory,
                             std::span<const unsigned char> marks, NativeFile output,
                             TransferBuffer& buffer) {
  return walkSelected(directory, marks, [&](uint32_t entry) {
    return writeMember(group, directory, entry, output, buffer);
  });
}

}  // namespace tavornik
