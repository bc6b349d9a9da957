/*
 * Gathers the identities of files a run must not replace, from open handles or from names, storing
 * each identity once; holds answers by a linear search of that list.
 */
#include "safe_write/protected_files.h"

#include <algorithm>

#include "platform/file_status.h"
#include "text/leading_blanks.h"

namespace tavornik {

void ProtectedFiles::add(NativeFile fd) {
  FileStatus status;
  // A handle that cannot be examined adds nothing, and when standard output and standard error
  // reach the same file it is stored once.
  if (statusOfOpenFile(fd, status) && !holds(status.identity)) files.push_back(status.identity);
}

void ProtectedFiles::addName(const char* path) {
  FileStatus status;
  if (statusOfName(skipLeadingBlanks(path), status) && !holds(status.identity)) {
    files.push_back(status.identity);
  }
}

void ProtectedFiles::addStandardStreams() {
  add(standardOutput());
  add(standardError());
}

bool ProtectedFiles::holds(const FileIdentity& identity) const {
  return std::find(files.begin(), files.end(), identity) != files.end();
}

}  // namespace tavornik
