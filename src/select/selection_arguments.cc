#include "select/selection_arguments.h"

#include <string>

#include "messages/messages.h"
#include "platform/file_handle.h"
#include "platform/process.h"
#include "safe_write/file_names.h"
#include "text/dos_text.h"
#include "text/leading_blanks.h"
#include "text/list_tokens.h"

namespace tavornik {

namespace {

// An open cut short by an interrupt is no failed open: the run ends by the
// signal, with nothing to say about the file. The system's reason for the failure
// (`error`, taken at the failing call; 0 for a device) follows on standard error.
bool reportNotOpened(const char* name, int error) {
  if (pendingInterrupt() != 0) return false;
  sayLine(kCouldNotBeOpened, name);
  if (error == 0) {
    flushMessages();
    noteOnStandardError("", name, ": a device, not a list file");
  } else {
    sayWhyNotOpened(name, error);
  }
  return false;
}

// Lays each token into its field as its bytes arrive and marks its matches. Both
// readings of a token are laid side by side (its bytes as DOS bytes, and its UTF-8
// characters turned into code page 437), since which holds is known at its end.
struct MarkingSink {
  Selection& selection;
  NameFieldLayer asBytes;
  NameFieldLayer asText;
  DosWordDecoder decoder;

  void add(unsigned char c) {
    asBytes.add(c);
    unsigned char dos = 0;
    if (decoder.add(c, dos)) asText.add(dos);
  }
  void end() {
    switch (decoder.reading()) {
      case DosWordDecoder::Reading::kDosBytes:
        markFieldMatches(asBytes.field(), selection);
        break;
      case DosWordDecoder::Reading::kText:
        markFieldMatches(asText.field(), selection);
        break;
      case DosWordDecoder::Reading::kTextWithoutDos:
        break;  // no member name can hold a character code page 437 lacks
    }
    asBytes.reset();
    asText.reset();
    decoder.reset();
  }
};

// Reads the list file `name` (leading blanks passed over when opening) through
// `buffer` and marks the matches of each of its tokens, in file order. A token is
// never split, however long the file and wherever its reads end. Returns false,
// after reporting it, when the file cannot be opened or read, or is refused; a
// refused file marks nothing, not even with the words before the reason.
bool readListFile(const char* name, Selection& selection, TransferBuffer& buffer,
                  ProtectedFiles* inputs) {
  // A device (Windows's COM1, CON...) is no list file: reading one may never end.
  if (namesADevice(name)) return reportNotOpened(name, 0);
  FileHandle file = openForReading(skipLeadingBlanks(name));
  if (!file.isOpen()) return reportNotOpened(name, lastFailure());
  if (inputs != nullptr) {
    inputs->add(file.get());
    inputs->addName(name);
  }
  const SelectionMarks before = selection.marks;
  const ListRead read = markListTokens(file.get(), selection, buffer);
  if (read == ListRead::kRead) return true;
  restoreMarks(before, selection);
  switch (read) {
    case ListRead::kRead:
    case ListRead::kInterrupted:
      return false;  // the run ends by the signal, with nothing said
    case ListRead::kUnreadable:
      return reportNotOpened(name, lastFailure());
    case ListRead::kUnmarkedUtf16:
      sayLine(kUtf16WithoutMark, name);
      return false;
    case ListRead::kTooLarge:
      sayLine(kTooLargeForList, name);
      return false;
  }
  return false;
}

}  // namespace

ListRead markListTokens(NativeFile fd, Selection& selection, TransferBuffer& buffer) {
  MarkingSink sink{selection, {}, {}, {}};
  return readListTokens(fd, buffer, sink);
}

ListRead markListBytes(const unsigned char* bytes, size_t size, Selection& selection) {
  MarkingSink sink{selection, {}, {}, {}};
  return readListTokens(bytes, size, sink);
}

bool argumentSelectsAMember(const char* argument, const Selection& selection) {
  std::string dos;
  return textToDosName(argument, dos) && matchesAnyMember(layNameField(dos), selection);
}

TypedArguments examineTypedArguments(char* const* arguments, int count,
                                     bool (*isOption)(std::string_view),
                                     const Selection& selection) {
  TypedArguments typed;
  for (int i = 0; i < count; ++i) {
    const std::string_view argument = arguments[i];
    if (argument.empty() || argument[0] == '@') continue;
    if (argument == "*") typed.loneStar = true;
    const bool wildcard = argument.find_first_of("?*") != std::string_view::npos;
    if (wildcard) continue;
    if (argumentSelectsAMember(arguments[i], selection)) continue;
    if (typed.misplacedOption == nullptr && isOption(argument)) {
      typed.misplacedOption = arguments[i];
    }
    typed.selectingNothing.push_back(arguments[i]);
  }
  return typed;
}

bool applySelectionArgument(const char* argument, Selection& selection, TransferBuffer& buffer,
                            ProtectedFiles* inputs) {
  if (argument[0] == '@') return readListFile(argument + 1, selection, buffer, inputs);
  // The argument is text; member names are DOS names.
  std::string dos;
  if (textToDosName(argument, dos)) markMatches(dos, selection);
  return true;
}

}  // namespace tavornik
