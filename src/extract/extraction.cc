#include "extract/extraction.h"

#include <cstdio>

#include "extract/member_copy.h"
#include "extract/output_file.h"

namespace tavornik {

namespace {

ExtractOutcome reportWriteError() {
  std::printf("Write error (drive full?)\n");
  return ExtractOutcome::kWriteFailed;
}

ExtractOutcome copyMember(int groupFd, const GroupDirectory& directory, uint32_t entry,
                          TransferBuffer& buffer) {
  const char* name = directory.name(entry);
  FileHandle output = createOutputFile(name);
  if (!output.isOpen()) {
    std::printf("Error: Could not write to %s\n", name);
    return ExtractOutcome::kIncomplete;
  }
  std::printf("Extracting %s...\n", name);

  const CopyResult result = copyMemberData(groupFd, directory.memberPosition(entry),
                                           directory.memberSize(entry), output.get(), buffer);
  if (result == CopyResult::kWriteFailed) {
    const ExtractOutcome outcome = reportWriteError();
    output.close();
    return outcome;
  }
  if (!output.close()) return reportWriteError();
  if (result == CopyResult::kTruncated) {
    std::printf("Error: %s is truncated in group file\n", name);
    return ExtractOutcome::kIncomplete;
  }
  return ExtractOutcome::kComplete;
}

}  // namespace

ExtractOutcome extractSelected(int groupFd, const GroupDirectory& directory,
                               const SelectionMarks& marks, TransferBuffer& buffer) {
  ExtractOutcome outcome = ExtractOutcome::kComplete;
  for (uint32_t entry = 0; entry < directory.entryCount; ++entry) {
    if (marks.marks[entry] == 0) continue;
    const ExtractOutcome member = copyMember(groupFd, directory, entry, buffer);
    if (member == ExtractOutcome::kWriteFailed) return member;
    if (member == ExtractOutcome::kIncomplete) outcome = member;
  }
  return outcome;
}

}  // namespace tavornik
