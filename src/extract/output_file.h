// Creating the file a member is extracted to, in the current directory only.
#pragma once

#include "io/file_handle.h"
#include "io/file_identity.h"

namespace tavornik {

// Creates the file for the member `name`: its leading blanks dropped, in the
// current directory, replacing a file of that name (see io/member_file.h). The
// handle is not open when the name is not a safe file name on this platform (a
// directory or drive part, a control byte, ".", "..", and on Windows a device name
// and the like: see io/file_names.h) or the file cannot be created.
FileHandle createOutputFile(const char* name, const ProtectedFiles& inputs);

}  // namespace tavornik
