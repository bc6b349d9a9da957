#include "select/selection_arguments.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/file_handle.h"

namespace tavornik {

namespace {

bool reportNotOpened(const char* name) {
  std::printf("Error: %s could not be opened\n", name);
  return false;
}

bool isSeparator(unsigned char c) {
  return c <= 0x20;
}

}  // namespace

bool markListTokens(int fd, Selection& selection, TransferBuffer& buffer) {
  // A token is laid into its field as its bytes arrive, so one that runs across
  // the end of a read is completed by the next.
  NameFieldLayer token;
  bool inToken = false;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.bytes, sizeof buffer.bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      const unsigned char c = buffer.bytes[i];
      if (!isSeparator(c)) {
        token.add(c);
        inToken = true;
      } else if (inToken) {
        markFieldMatches(token.field(), selection);
        token.reset();
        inToken = false;
      }
    }
  }
  if (inToken) markFieldMatches(token.field(), selection);
  return true;
}

bool readListFile(const char* name, Selection& selection, TransferBuffer& buffer) {
  FileHandle file = openForReading(name);
  if (!file.isOpen() || !markListTokens(file.get(), selection, buffer)) {
    return reportNotOpened(name);
  }
  return true;
}

bool applySelectionArgument(const char* argument, Selection& selection, TransferBuffer& buffer) {
  if (argument[0] == '@') return readListFile(argument + 1, selection, buffer);
  markMatches(argument, selection);
  return true;
}

}  // namespace tavornik
