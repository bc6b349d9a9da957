/*
 * Destruction discards the file: its handle closes and any temporary name still set is removed.
 */
#include "io/member_file.h"

namespace tavornik {

MemberFile::~MemberFile() {
  discardMemberFile(*this);
}

}  // namespace tavornik
