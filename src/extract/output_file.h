// Starting the file a member is extracted to, in the target folder only.
#pragma once

#include "io/file_identity.h"
#include "io/member_file.h"

namespace tavornik {

// Starts the file for the member `name`: its leading blanks dropped, in `target`,
// to take the place of a file of that name once it is written (see
// io/member_file.h). kRefused when the name is not a safe file name on this
// platform (a directory or drive part, a control byte, ".", "..", and on Windows a
// device name and the like: see io/file_names.h), may not be replaced, or the file
// cannot be created.
MemberStart startOutputFile(const TargetDirectory& target, const char* name,
                            const ProtectedFiles& inputs, MemberFile& file);

}  // namespace tavornik
