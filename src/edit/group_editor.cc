#include "edit/group_editor.h"

#include <string>
#include <vector>

#include "copy/byte_source.h"
#include "group_writer/group_writer.h"
#include "messages/messages.h"
#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "platform/process.h"
#include "safe_write/group_folder.h"
#include "safe_write/new_file.h"
#include "select/selection_arguments.h"

namespace tavornik {

namespace {

// The group file to be changed, open and loaded; false after saying why it cannot
// be changed. Only a whole, valid regular file is: damage is never carried forward.
bool openGroupForChange(const char* groupFileName, const OldGroupFile& old, FileHandle& group,
                        GroupDirectory& directory, ByteSource& source) {
  // Only a regular file is changed: a FIFO or another stream cannot be positioned.
  if (!old.status.regular) {
    sayLine(kCouldNotWriteTo, groupFileName);
    return false;
  }
  group = openInGroupFolder(old.folder);
  if (!group.isOpen()) {
    if (pendingInterrupt() == 0) sayLine(kCouldNotBeOpened, groupFileName);
    return false;
  }
  // The file opened must be the one examined: nothing else has taken the name.
  FileStatus opened;
  if (!statusOfOpenFile(group.get(), opened) || !opened.regular ||
      !(opened.identity == old.status.identity)) {
    sayLine(kChangedWhileRead, groupFileName);
    return false;
  }
  const LoadResult load = loadGroupDirectory(group.get(), directory);
  if (load == LoadResult::kUnreadable) {
    sayLine(kCouldNotBeOpened, groupFileName);
    return false;
  }
  source = byteSourceOf(group.get(), directory.dataStart());
  if (load == LoadResult::kNotValid) {
    sayLine(kNotValidGroupFile, groupFileName);
    return false;
  }
  return wholeForChange(directory, source.fileSize, groupFileName);
}

// --create for a group file already examined (`old`, which does not exist).
bool createGroupFile(const char* groupFileName, const OldGroupFile& old, char* const* arguments,
                     int argumentCount, TransferBuffer& buffer) {
  std::vector<PlannedMember> members;
  if (!planMembers(arguments, argumentCount, old, KeptMembers{}, buffer, members)) return false;
  return writeGroupFile(groupFileName, old, entriesToCreate(members), nullptr, nullptr, buffer);
}

}  // namespace

bool addToGroupFile(const char* groupFileName, char* const* arguments, int argumentCount,
                    GroupDirectory& directory, TransferBuffer& buffer) {
  const OldGroupFile old = examineGroupFile(groupFileName);
  if (!lockedForChange(old, groupFileName)) return false;
  if (!old.exists) return createGroupFile(groupFileName, old, arguments, argumentCount, buffer);
  FileHandle group;
  ByteSource source;
  if (!openGroupForChange(groupFileName, old, group, directory, source)) return false;

  const KeptMembers kept = keptMembersOf(directory);
  std::vector<PlannedMember> members;
  if (!planMembers(arguments, argumentCount, old, kept, buffer, members)) return false;

  return writeGroupFile(groupFileName, old, entriesToAdd(directory, members), &source, &group,
                        buffer);
}

bool deleteFromGroupFile(const char* groupFileName, char* const* selections, int selectionCount,
                         GroupDirectory& directory, Selection& selection, TransferBuffer& buffer,
                         bool (*isOption)(std::string_view), TypedArguments& typed) {
  const OldGroupFile old = examineGroupFile(groupFileName);
  if (!lockedForChange(old, groupFileName)) return false;
  if (!old.exists) {
    sayLine(kCouldNotBeOpened, groupFileName);
    return false;
  }
  FileHandle group;
  ByteSource source;
  if (!openGroupForChange(groupFileName, old, group, directory, source)) return false;

  startSelection(directory, selection);
  typed = examineTypedArguments(selections, selectionCount, isOption, selection);
  if (typed.misplacedOption != nullptr) return false;
  bool complete = true;
  for (int i = 0; i < selectionCount; ++i) {
    if (!applySelectionArgument(selections[i], selection, buffer)) complete = false;
  }
  if (pendingInterrupt() != 0) return false;
  // A list file that could not be read may have named more members: nothing is
  // deleted on the strength of part of the selection.
  if (!complete) return false;
  if (selection.marks.anySelected == 0) {
    sayLine(kNoFilesFound);
    return false;
  }
  // The new group file is started before any "Deleting" line, as --add starts it
  // before "Adding": a folder that takes no new file is said at once.
  NewFile replacement;
  if (!startGroupFile(groupFileName, old, replacement)) return false;
  const std::vector<NewEntry> entries = entriesToDelete(directory, selection.marks.marks);
  return writeGroupFile(groupFileName, old, replacement, entries, &source, &group, buffer);
}

bool createGroupFile(const char* groupFileName, char* const* arguments, int argumentCount,
                     TransferBuffer& buffer) {
  const OldGroupFile old = examineGroupFile(groupFileName);
  if (!lockedForChange(old, groupFileName)) return false;
  return createGroupFile(groupFileName, old, arguments, argumentCount, buffer);
}

}  // namespace tavornik
