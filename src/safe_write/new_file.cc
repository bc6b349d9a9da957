/*
 * Names temporary files from the process id and a counter shared by the run, and removes a NewFile
 * that was never placed when it is destroyed.
 */
#include "safe_write/new_file.h"

#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace tavornik {

namespace {

unsigned temporaryCounter = 0;

}  // namespace

NewFile::~NewFile() {
  discardNewFile(*this);
}

void nameTemporary(NewFile& file) {
  const long process = currentProcessId();
  const unsigned number = temporaryCounter++;
  const int length = std::snprintf(file.temporary, sizeof file.temporary, ".%s.tavornik-%ld-%u",
                                   file.name, process, number);
  // When the format fails or is cut short, the target's name is dropped; the process id and
  // counter alone keep the name unique.
  if (length < 0 || static_cast<size_t>(length) >= sizeof file.temporary) {
    std::snprintf(file.temporary, sizeof file.temporary, ".tavornik-%ld-%u", process, number);
  }
}

}  // namespace tavornik
