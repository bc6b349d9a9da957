// Every message the tool prints about a file or member, in one table: the words
// around the name. The README's message table is checked against every text
// written here (tests/messages/message_texts_test.cc), so a text changed here
// must change there.
#pragma once

#include <string_view>

namespace tavornik {

struct MessageText {
  std::string_view before;  // the words before the name
  std::string_view after;   // the words after it
};

// Reading the group file and the list files.
inline constexpr MessageText kCouldNotBeOpened{"Error: ", " could not be opened"},
    kNotValidGroupFile{"Error: ", " not a valid group file"},
    kUtf16WithoutMark{"Error: ", " looks like UTF-16 text without a byte-order mark"},
    kTooLargeForList{"Error: ", " is too large for a list file"};
// Extracting.
inline constexpr MessageText kMakingFolder{"Making folder ", ""},
    kFolderCouldNotBeOpened{"Error: folder ", " could not be opened"},
    kFolderNameDropped{"Error: folder ", " ends in a blank or a dot, which Windows drops"};
inline constexpr MessageText kExtracting{"Extracting ", "..."},
    kCouldNotWriteTo{"Error: Could not write to ", ""},
    kTruncatedInGroupFile{"Error: ", " is truncated in group file"},
    kMemberUnreadable{"Error: ", " could not be read from the group file"},
    kKeeping{"Keeping ", ": a file of that name exists"},
    kOldFileLeft{"Error: the replaced file could not be removed; it is left as ", ""};
// Creating and changing a group file: each file as it is checked, as it is
// copied, and at the end of a run that failed. kSameNameAs is followed by the
// other file's name.
inline constexpr MessageText kNotDosName{"Error: ", " is not a DOS 8.3 name"},
    kSameNameAs{"Error: ", " has the same name as "},
    kTooManyFiles{"Error: ", ": a group file holds at most 4096 files"},
    kTooLarge{"Error: ", " is 4 GiB or larger"},
    kNotRegularFile{"Error: ", " is not a regular file"},
    kIsTheGroupFile{"Error: ", " is the group file itself"};
inline constexpr MessageText kCouldNotRead{"Error: ", " could not be read"};
inline constexpr MessageText kAdding{"Adding ", "..."}, kReplacing{"Replacing ", "..."},
    kDeleting{"Deleting ", "..."}, kChangedWhileRead{"Error: ", " changed while it was read"};
inline constexpr MessageText kNotChanged{"Error: ", " was not changed"},
    kNotMade{"Error: ", " was not made"},
    kBeingChanged{"Error: ", " is being changed by another run"},
    kCouldNotLock{"Error: ", " could not be locked for a change"},
    kLockInTheWay{"Error: ", " is in the way of the lock of a change: no run made it"};

// The lines that name nothing.
// What kCouldNotWriteTo names when the members go to standard output.
inline constexpr std::string_view kStandardOutputName = "standard output";
inline constexpr std::string_view kWriteError = "Write error (drive full?)",
                                  kNoFilesFound = "No files found in group file with those names";

}  // namespace tavornik
