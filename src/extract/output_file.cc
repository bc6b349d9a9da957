#include "extract/output_file.h"

#include "io/file_names.h"
#include "io/member_file.h"

namespace tavornik {

FileHandle createOutputFile(const char* name, const ProtectedFiles& inputs) {
  const char* path = skipLeadingBlanks(name);
  if (!isSafeFileName(path)) return FileHandle();
  return createMemberFile(path, inputs);
}

}  // namespace tavornik
