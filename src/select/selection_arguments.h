// Selection arguments: a plain argument is one pattern; "@name" names a list file,
// whose tokens are patterns.
// Each token of a list file (see text/list_tokens.h) is one pattern, one beginning with
// "@" too: list files do not nest.
#pragma once

#include <string_view>
#include <vector>

#include "copy/transfer_buffer.h"
#include "safe_write/protected_files.h"
#include "select/selection.h"
#include "text/list_tokens.h"

namespace tavornik {

// Applies one selection argument. Returns false when it named a list file that
// could not be opened or read; that is reported with
// "Error: <name> could not be opened" and the tokens read before a failed read
// still count. Each list file read is added to `inputs` when given, so that
// extraction leaves it alone.
bool applySelectionArgument(const char* argument, Selection& selection, TransferBuffer& buffer,
                            ProtectedFiles* inputs = nullptr);

// Whether a typed argument (not a list file's) selects at least one member,
// marking nothing.
bool argumentSelectsAMember(const char* argument, const Selection& selection);

// What the typed selection arguments (not those of list files) say of themselves,
// looked at before they are applied: the first that is spelled as one of the
// tool's options (see driver's spelledAsAnOption, given as `isOption`) and selects
// nothing, and those without a wildcard that select nothing.
struct TypedArguments {
  const char* misplacedOption = nullptr;
  std::vector<const char*> selectingNothing;
  bool loneStar = false;  // "*" was typed: names without an extension only
};
TypedArguments examineTypedArguments(char* const* arguments, int count,
                                     bool (*isOption)(std::string_view),
                                     const Selection& selection);

// Reads the list file open as `fd` to its end and marks the matches of each token.
// When a read fails, the tokens read before it still count.
ListRead markListTokens(NativeFile fd, Selection& selection, TransferBuffer& buffer);

// The same for a list file's bytes that the caller hands in whole (never
// kUnreadable).
ListRead markListBytes(const unsigned char* bytes, size_t size, Selection& selection);

}  // namespace tavornik
