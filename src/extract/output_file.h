// Starting the file a member is extracted to, in the current directory only.
#pragma once

#include "io/file_identity.h"
#include "io/member_file.h"

namespace tavornik {

// Starts the file for the member `name`: its leading blanks dropped, in the
// current directory, to take the place of a file of that name once it is written
// (see io/member_file.h). False when the name is not a safe file name on this
// platform (a directory or drive part, a control byte, ".", "..", and on Windows a
// device name and the like: see io/file_names.h), may not be replaced, or the file
// cannot be created.
bool startOutputFile(const char* name, const ProtectedFiles& inputs, MemberFile& file);

}  // namespace tavornik
