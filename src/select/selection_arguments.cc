#include "select/selection_arguments.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/file_handle.h"
#include "io/messages.h"
#include "io/process.h"

namespace tavornik {

namespace {

bool reportNotOpened(const char* name) {
  sayLine("Error: ", name, " could not be opened");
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
    if (got < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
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

bool readListFile(const char* name, Selection& selection, TransferBuffer& buffer,
                  ProtectedFiles* inputs) {
  FileHandle file = openForReading(name);
  if (!file.isOpen()) return reportNotOpened(name);
  if (inputs != nullptr) inputs->add(file.get());
  if (!markListTokens(file.get(), selection, buffer)) return reportNotOpened(name);
  return true;
}

bool applySelectionArgument(const char* argument, Selection& selection, TransferBuffer& buffer,
                            ProtectedFiles* inputs) {
  if (argument[0] == '@') return readListFile(argument + 1, selection, buffer, inputs);
  markMatches(argument, selection);
  return true;
}

}  // namespace tavornik
