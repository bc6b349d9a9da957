// The browser page's way into the tool: the group directory read from the bytes
// the page hands in (the header and the directory, sliced from the file it was
// given), and the selection of the words typed or dropped, by the same code the
// command line runs. The page reads files and shows results; every rule is here.
// Plain C functions, exported from the WebAssembly module; the page calls them
// through the module's ccall.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <utility>

#include "group/group_directory.h"
#include "messages/message_texts.h"
#include "messages/messages.h"
#include "safe_write/file_names.h"
#include "select/selection.h"
#include "select/selection_arguments.h"
#include "text/dos_text.h"

namespace tavornik {
namespace {

// The one group file the page has open, and its selection.
struct PageState {
  GroupDirectory directory;
  Selection selection;
  uint64_t fileSize = 0;
};

PageState thePage;

PageState& state() {
  return thePage;
}

// A text a function hands the page lives until the next such call; the page
// copies it at once (ccall's "string" result).
std::string lastText;

const char* keep(std::string text) {
  lastText = std::move(text);
  return lastText.c_str();
}

}  // namespace
}  // namespace tavornik

using namespace tavornik;

extern "C" {

// Reads the directory from `bytes` (the first `size` bytes of a group file of
// `fileSize` bytes). 1 when it is a group file, 0 when not.
EMSCRIPTEN_KEEPALIVE int tavornikOpen(const unsigned char* bytes, uint32_t size, double fileSize) {
  PageState& page = state();
  page.fileSize = static_cast<uint64_t>(fileSize);
  const bool valid = readGroupDirectory(bytes, size, page.directory) == LoadResult::kValid;
  startSelection(page.directory, page.selection);
  return valid ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE uint32_t tavornikCount() {
  return state().directory.entryCount;
}

EMSCRIPTEN_KEEPALIVE uint32_t tavornikEntriesPresent() {
  return state().directory.entriesPresent;
}

EMSCRIPTEN_KEEPALIVE double tavornikSize(uint32_t entry) {
  return state().directory.memberSize(entry);
}

EMSCRIPTEN_KEEPALIVE double tavornikPosition(uint32_t entry) {
  return static_cast<double>(state().directory.memberPosition(entry));
}

// The bytes of the member the file holds (fewer than its size when truncated).
EMSCRIPTEN_KEEPALIVE double tavornikPresent(uint32_t entry) {
  const PageState& page = state();
  const uint64_t start = page.directory.memberPosition(entry);
  if (start >= page.fileSize) return 0;
  const uint64_t left = page.fileSize - start;
  const uint64_t size = page.directory.memberSize(entry);
  return static_cast<double>(left < size ? left : size);
}

// Marks the members the words select, as a list file of those words would: names,
// ? and * patterns, each word in the file's encoding. Earlier marks are cleared.
// 1 when a member is marked.
EMSCRIPTEN_KEEPALIVE int tavornikSelect(const unsigned char* words, uint32_t size) {
  PageState& page = state();
  startSelection(page.directory, page.selection);
  markListBytes(words, size, page.selection);
  return page.selection.marks.anySelected != 0 ? 1 : 0;
}

// Where the marks lie in the module's memory: one byte per entry, nonzero when
// marked, for the page to read all at once.
EMSCRIPTEN_KEEPALIVE const unsigned char* tavornikMarks() {
  return state().selection.marks.marks;
}

// Every member's name as the command line shows it (its code page 437
// characters, a control byte as '?'), one per line (a shown name holds no line
// end), so that the page asks once.
EMSCRIPTEN_KEEPALIVE const char* tavornikNames() {
  const PageState& page = state();
  std::string names;
  for (uint32_t entry = 0; entry < page.directory.entryCount; ++entry) {
    if (entry != 0) names += '\n';
    names += shownName(NameText(page.directory.name(entry)).c_str());
  }
  return keep(std::move(names));
}

// 1 when the member's name may be a file's name: the command line's refusal of
// names that are no plain file names (a folder part, "..", a device name, control
// bytes...), on POSIX and on Windows alike.
EMSCRIPTEN_KEEPALIVE int tavornikSafeName(uint32_t entry) {
  // The file goes to whatever system the browser runs on: the rules of both.
  const NameText name(state().directory.name(entry));
  return isSafePosixName(name.c_str()) && isSafeWindowsName(name.c_str()) ? 1 : 0;
}

// The command line's message for a member it may not write.
EMSCRIPTEN_KEEPALIVE const char* tavornikCouldNotWrite(const char* name) {
  return keep(std::string(kCouldNotWriteTo.before) + name + std::string(kCouldNotWriteTo.after));
}

// Marks, besides what is marked, the members the words of a list file select.
EMSCRIPTEN_KEEPALIVE int tavornikSelectMore(const unsigned char* words, uint32_t size) {
  PageState& page = state();
  markListBytes(words, size, page.selection);
  return page.selection.marks.anySelected != 0 ? 1 : 0;
}

// The command line's message for a file that is no group file.
EMSCRIPTEN_KEEPALIVE const char* tavornikNotValid(const char* name) {
  return keep(std::string(kNotValidGroupFile.before) + name +
              std::string(kNotValidGroupFile.after));
}

// The command line's message for a member whose bytes the file lacks.
EMSCRIPTEN_KEEPALIVE const char* tavornikTruncated(const char* name) {
  return keep(std::string(kTruncatedInGroupFile.before) + name +
              std::string(kTruncatedInGroupFile.after));
}

}  // extern "C"
