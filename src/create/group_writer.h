// Making a group file from files: the signature, the count, the directory, then
// each file's bytes back to back, in the order given.
#pragma once

#include "io/transfer_buffer.h"

namespace tavornik {

// Makes the group file `groupFileName` from the files named by `arguments` (an
// argument "@LIST" names a list file whose tokens are further paths). Each member
// is named after the last component of its path. Every file is checked before
// anything is written; a refusal prints one "Error: ..." line naming the file.
// The group file is written beside its final place and renamed over it only when
// complete, so on any failure (a refusal, a write error, an interrupt) an existing
// group file is left exactly as it was. Prints "Adding <name>..." per member.
// True when the group file was written.
bool createGroupFile(const char* groupFileName, char* const* arguments, int argumentCount,
                     TransferBuffer& buffer);

}  // namespace tavornik
