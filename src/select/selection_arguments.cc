#include "select/selection_arguments.h"

#include "io/file_handle.h"
#include "io/messages.h"
#include "select/list_tokens.h"

namespace tavornik {

namespace {

bool reportNotOpened(const char* name) {
  sayLine("Error: ", name, " could not be opened");
  return false;
}

// Lays each token into its field as its bytes arrive and marks its matches.
struct MarkingSink {
  Selection& selection;
  NameFieldLayer token;

  void add(unsigned char c) { token.add(c); }
  void end() {
    markFieldMatches(token.field(), selection);
    token.reset();
  }
};

}  // namespace

bool markListTokens(NativeFile fd, Selection& selection, TransferBuffer& buffer) {
  MarkingSink sink{selection, {}};
  return readListTokens(fd, buffer, sink);
}

bool readListFile(const char* name, Selection& selection, TransferBuffer& buffer,
                  ProtectedFiles* inputs) {
  FileHandle file = openForReading(name);
  if (!file.isOpen()) return reportNotOpened(name);
  if (inputs != nullptr) {
    inputs->add(file.get());
    inputs->addName(name);
  }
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
