#include "extract/output_file.h"

#include "io/file_names.h"

namespace tavornik {

bool startOutputFile(const char* name, const ProtectedFiles& inputs, MemberFile& file) {
  return isSafeFileName(name) && startMemberFile(name, inputs, file);
}

}  // namespace tavornik
