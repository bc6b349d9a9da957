#include "extract/output_file.h"

#include "io/file_names.h"

namespace tavornik {

bool startOutputFile(const char* name, const ProtectedFiles& inputs, MemberFile& file) {
  const char* path = skipLeadingBlanks(name);
  if (!isSafeFileName(path)) return false;
  return startMemberFile(path, inputs, file);
}

}  // namespace tavornik
