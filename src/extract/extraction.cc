#include "extract/extraction.h"

#include "copy/file_copy.h"
#include "messages/messages.h"
#include "platform/process.h"
#include "safe_write/file_names.h"
#include "safe_write/new_file.h"
#include "text/dos_text.h"
#include "text/leading_blanks.h"

namespace tavornik {

namespace {

ExtractOutcome reportWriteError() {
  sayLine(kWriteError);
  return ExtractOutcome::kWriteFailed;
}

// Starts the file for the member `name`, its leading blanks dropped, in `folder`.
// Refused when the name is not a safe file name on this platform (a directory or
// drive part, a control byte, ".", "..", and on Windows a device name and the
// like: see safe_write/file_names.h), may not be replaced, or the file cannot be
// created.
NewFileStart startMemberFile(const WriteFolder& folder, const NewFileRules& rules, const char* name,
                             NewFile& file) {
  if (!isSafeFileName(name)) return NewFileStart::kRefused;
  return startNewFile(folder, skipLeadingBlanks(name), rules, file);
}

ExtractOutcome copyMember(ByteSource& group, const GroupDirectory& directory, uint32_t entry,
                          const WriteFolder& folder, const NewFileRules& rules,
                          TransferBuffer& buffer) {
  // The member's name as text: the file's name, and the name messages show.
  const NameText name(directory.name(entry));
  NewFile output;
  switch (startMemberFile(folder, rules, name.c_str(), output)) {
    case NewFileStart::kStarted:
      break;
    case NewFileStart::kRefused:
      sayLine(kCouldNotWriteTo, name);
      return ExtractOutcome::kIncomplete;
    case NewFileStart::kExists:
      sayLine(kKeeping, name);
      return ExtractOutcome::kComplete;
  }
  sayProgress(kExtracting, name);

  const CopyResult result = copyFileBytes(group, directory.memberPosition(entry),
                                          directory.memberSize(entry), output.handle.get(), buffer);
  if (result == CopyResult::kInterrupted) {
    // The unfinished file goes; the name keeps what it held.
    discardNewFile(output);
    return ExtractOutcome::kInterrupted;
  }
  if (result == CopyResult::kWriteFailed) {
    discardNewFile(output);
    return reportWriteError();
  }
  if (result == CopyResult::kReadFailed) {
    // The group file fails to deliver this member: its name keeps what it held,
    // and the walk goes on to the members that can be read.
    discardNewFile(output);
    sayLine(kMemberUnreadable, name);
    return ExtractOutcome::kIncomplete;
  }
  // A truncated member is put in place too, with exactly the bytes there are.
  switch (placeNewFile(output)) {
    case NewFilePlace::kPlaced:
      break;
    case NewFilePlace::kPlacedOldLeft:
      // The member is in place; the file it replaced is still there beside it.
      sayLine(kOldFileLeft, output.oldLeftAs);
      if (result == CopyResult::kTruncated) sayLine(kTruncatedInGroupFile, name);
      return ExtractOutcome::kIncomplete;
    case NewFilePlace::kWriteFailed:
      return reportWriteError();
    case NewFilePlace::kFailed:
    case NewFilePlace::kRefused:
      // The system refused the name, whatever its reason (a mount point on it, a
      // read-only folder, a program running from it...): only this member; the
      // name keeps what it held, and the run goes on. A write error is only a
      // write that fell short.
      sayLine(kCouldNotWriteTo, name);
      return ExtractOutcome::kIncomplete;
    case NewFilePlace::kExists:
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
                               std::span<const unsigned char> marks, const WriteFolder& folder,
                               const NewFileRules& rules, TransferBuffer& buffer) {
  return walkSelected(directory, marks, [&](uint32_t entry) {
    return copyMember(group, directory, entry, folder, rules, buffer);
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
