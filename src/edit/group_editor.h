// The commands that write a group file: making one (--create), adding or
// replacing members (--add) and removing them (--delete). Each writes the new
// group file through the group writer (group_writer/group_writer.h), the members
// that stay copied from the old one.
#pragma once

#include <string_view>

#include "copy/transfer_buffer.h"
#include "group/group_directory.h"
#include "select/selection.h"
#include "select/selection_arguments.h"

namespace tavornik {

// --create: makes the group file `groupFileName` from the files named by
// `arguments`, in the order given, each member named after the last part of its
// path. True when the group file was written.
bool createGroupFile(const char* groupFileName, char* const* arguments, int argumentCount,
                     TransferBuffer& buffer);

// Adds the files named by `arguments` ("@LIST" names a list file of paths) to the
// group file: a file whose member name equals a member's (letter case aside)
// replaces it at its place ("Replacing <name>..."); every other file is appended
// in the order given ("Adding <name>..."). A group file that does not exist is
// made, as by --create. Refused, with the group file untouched: a group file that
// is not valid, whose members' bytes it does not hold in full, or that is not a
// regular file; and any file --create would refuse. True when the new group file
// is in place.
bool addToGroupFile(const char* groupFileName, char* const* arguments, int argumentCount,
                    GroupDirectory& directory, TransferBuffer& buffer);

// Removes the members the selections match ("Deleting <name>..." for each).
// "No files found in group file with those names" when there are none, with the
// group file untouched; refusals as for addToGroupFile. True when the new group
// file is in place.
// `typed` gets what the typed selections say of themselves (see
// examineTypedArguments); with a misplaced option among them, nothing is said,
// nothing changes and false is returned, for the caller to say it.
bool deleteFromGroupFile(const char* groupFileName, char* const* selections, int selectionCount,
                         GroupDirectory& directory, Selection& selection, TransferBuffer& buffer,
                         bool (*isOption)(std::string_view), TypedArguments& typed);

}  // namespace tavornik
