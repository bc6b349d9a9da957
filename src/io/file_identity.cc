/*
 * Adds the standard streams to the protected set and looks up an identity by linear search.
 */
#include "io/file_identity.h"

#include <algorithm>

namespace tavornik {

void ProtectedFiles::addStandardStreams() {
  add(standardOutput());
  add(standardError());
}

bool ProtectedFiles::holds(const FileIdentity& identity) const {
  return std::find(files.begin(), files.end(), identity) != files.end();
}

}  // namespace tavornik
