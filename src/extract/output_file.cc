/*
 * Refuses an unsafe member name before startMemberFile is tried, so only safe names reach the
 * target folder.
 */
#include "extract/output_file.h"

#include "io/file_names.h"

namespace tavornik {

MemberStart startOutputFile(const TargetDirectory& target, const char* name,
                            const ProtectedFiles& inputs, MemberFile& file) {
  if (!isSafeFileName(name)) return MemberStart::kRefused;
  return startMemberFile(target, name, inputs, file);
}

}  // namespace tavornik
