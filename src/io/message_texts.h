// Every message the tool prints about a file or member, in one table: the words
// around the name. The README's message table is checked against it
// (tests/io/message_texts_test.cc), so a text changed here must change there.
#pragma once

#include <string_view>

namespace tavornik {

struct MessageText {
  std::string_view before;  // the words before the name
  std::string_view after;   // the words after it
};

// Reading the group file and the list files.
inline constexpr MessageText kCouldNotBeOpened{"Error: ", " could not be opened"};
inline constexpr MessageText kNotValidGroupFile{"Error: ", " not a valid group file"};
// Extracting.
inline constexpr MessageText kExtracting{"Extracting ", "..."};
inline constexpr MessageText kCouldNotWriteTo{"Error: Could not write to ", ""};
inline constexpr MessageText kTruncatedInGroupFile{"Error: ", " is truncated in group file"};
// Creating.
inline constexpr MessageText kAdding{"Adding ", "..."};
inline constexpr MessageText kNotDosName{"Error: ", " is not a DOS 8.3 name"};
inline constexpr MessageText kSameNameAs{"Error: ", " has the same name as "};  // then the other
inline constexpr MessageText kTooManyFiles{"Error: ", ": a group file holds at most 4096 files"};
inline constexpr MessageText kTooLarge{"Error: ", " is 4 GiB or larger"};
inline constexpr MessageText kNotRegularFile{"Error: ", " is not a regular file"};
inline constexpr MessageText kIsTheGroupFile{"Error: ", " is the group file itself"};
inline constexpr MessageText kChangedWhileRead{"Error: ", " changed while it was read"};
inline constexpr MessageText kNotChanged{"Error: ", " was not changed"};
inline constexpr MessageText kNotMade{"Error: ", " was not made"};

// The lines that name nothing.
inline constexpr std::string_view kWriteError = "Write error (drive full?)";
inline constexpr std::string_view kNoFilesFound = "No files found in group file with those names";

inline constexpr MessageText kMessagesAboutNames[] = {
    kCouldNotBeOpened, kNotValidGroupFile, kExtracting,      kCouldNotWriteTo,
    kTruncatedInGroupFile, kAdding,        kNotDosName,      kSameNameAs,
    kTooManyFiles,     kTooLarge,          kNotRegularFile,  kIsTheGroupFile,
    kChangedWhileRead, kNotChanged,        kNotMade,
};
inline constexpr std::string_view kMessagesAboutNothing[] = {kWriteError, kNoFilesFound};

}  // namespace tavornik
