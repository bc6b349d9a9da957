// The browser page's way into the tool: the group directory read from the bytes
// the page hands in (the header and the directory, sliced from the file it was
// given), the selection of the words typed or dropped, and the plan of a new or
// changed group file, by the same code the command line runs. The page reads
// files, puts the new group file together from the directory laid here and
// slices of files, and shows results; every rule is here.
// Plain C functions, exported from the WebAssembly module; the page calls them
// through the module's ccall.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "group/group_directory.h"
#include "group_writer/group_plan.h"
#include "list/listing.h"
#include "messages/message_texts.h"
#include "messages/messages.h"
#include "safe_write/file_names.h"
#include "select/selection.h"
#include "select/selection_arguments.h"
#include "text/dos_text.h"

namespace tavornik {
namespace {

// A new group file being planned: the files given so far and the directory that
// results.
struct PageChange {
  KeptMembers kept;
  std::vector<PlannedMember> files;
  std::optional<MemberPlan> plan;
  bool planned = true;  // no file refused
  std::vector<NewEntry> entries;
  unsigned char directory[kHeaderSize + kMaxEntries * kEntrySize] = {};
  size_t directorySize = 0;
};

// The one group file the page has open, its selection, and a change of it.
struct PageState {
  GroupDirectory directory;
  bool valid = false;
  Selection selection;
  uint64_t fileSize = 0;
  PageChange change;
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

// The command line's line `message` about `name`, without its line end.
const char* keepMessage(const MessageText& message, const char* name) {
  return keep(std::string(message.before) + name + std::string(message.after));
}

// Starts a change of the page's group file: its messages kept for
// tavornikMessages, no file and no entry yet.
PageChange& startChange() {
  PageChange& change = state().change;
  startMessages(MessageStream::kKept);
  change.files.clear();
  change.entries.clear();
  return change;
}

// True when the open group file may be changed: a valid group file that holds
// every member's bytes. Otherwise says why, as the command line does.
bool mayChange(const char* groupName) {
  const PageState& page = state();
  if (!page.valid) {
    sayLine(kNotValidGroupFile, groupName);
    return false;
  }
  return wholeForChange(page.directory, page.fileSize, groupName);
}

// Lays the header and directory of `change.entries` and says, as the command line
// does while it writes, which files are added and which replace members. The
// number of entries.
int layChange(PageChange& change) {
  for (const NewEntry& entry : change.entries) {
    if (entry.file != nullptr) sayProgress(*entry.progress, NameText(entry.name));
  }
  layHeader(static_cast<uint32_t>(change.entries.size()), change.directory);
  change.directorySize = kHeaderSize + layEntries(change.entries, change.directory + kHeaderSize);
  return static_cast<int>(change.entries.size());
}

}  // namespace
}  // namespace tavornik

using namespace tavornik;

extern "C" {

// How many bytes from the start of a group file hold its header and directory,
// from its first `size` bytes (`header`): as many entries as its count says, at
// most as many as a group file may hold (a larger count makes it no group file,
// which the header alone shows).
EMSCRIPTEN_KEEPALIVE double tavornikDirectoryLength(const unsigned char* header, uint32_t size) {
  if (size < kHeaderSize) return kHeaderSize;
  const uint32_t count = readLittleEndian32(header + kSignatureLength);
  const uint32_t read = count < kMaxEntries ? count : kMaxEntries;
  return kHeaderSize + static_cast<double>(kEntrySize) * read;
}

// Reads the directory from `bytes` (the first `size` bytes of a group file of
// `fileSize` bytes). 1 when it is a group file, 0 when not.
EMSCRIPTEN_KEEPALIVE int tavornikOpen(const unsigned char* bytes, uint32_t size, double fileSize) {
  PageState& page = state();
  page.fileSize = static_cast<uint64_t>(fileSize);
  page.valid = readGroupDirectory(bytes, size, page.directory) == LoadResult::kValid;
  startSelection(page.directory, page.selection);
  return page.valid ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE uint32_t tavornikCount() {
  return state().directory.entryCount;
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
  return keepMessage(kCouldNotWriteTo, name);
}

// Marks, besides what is marked, the members the words of a list file select.
EMSCRIPTEN_KEEPALIVE int tavornikSelectMore(const unsigned char* words, uint32_t size) {
  PageState& page = state();
  markListBytes(words, size, page.selection);
  return page.selection.marks.anySelected != 0 ? 1 : 0;
}

// The command line's message for a file that is no group file.
EMSCRIPTEN_KEEPALIVE const char* tavornikNotValid(const char* name) {
  return keepMessage(kNotValidGroupFile, name);
}

// The command line's last word on a group file it could not replace.
EMSCRIPTEN_KEEPALIVE const char* tavornikNotChanged(const char* name) {
  return keepMessage(kNotChanged, name);
}

// What the listing says of a directory that runs past the end of the file, or
// nothing.
EMSCRIPTEN_KEEPALIVE const char* tavornikDirectoryDamage() {
  startMessages(MessageStream::kKept);
  sayDirectoryTruncated(state().directory);
  return keep(takeMessages());
}

// The command line's message for a member whose bytes the file lacks.
EMSCRIPTEN_KEEPALIVE const char* tavornikTruncated(const char* name) {
  return keepMessage(kTruncatedInGroupFile, name);
}

// Starts the plan of a new group file: from nothing (`adding` 0, as --create), or
// from the open one (1, as --add), which must then be a whole, valid group file
// (its name `groupName` in the messages). Messages are kept for tavornikMessages.
// 1 when files may be planned.
EMSCRIPTEN_KEEPALIVE int tavornikStartChange(int adding, const char* groupName) {
  PageChange& change = startChange();
  change.kept = adding != 0 ? keptMembersOf(state().directory) : KeptMembers{};
  change.plan.emplace(MemberPlan{change.kept, change.files, std::nullopt});
  change.planned = adding == 0 || mayChange(groupName);
  return change.planned ? 1 : 0;
}

// Takes the file `name` of `size` bytes into the plan (`regular` 0 for a folder),
// as the command line takes a file named on it. 1 when it was taken; otherwise
// the reason is said.
EMSCRIPTEN_KEEPALIVE int tavornikPlanFile(const char* name, double size, int regular) {
  PageChange& change = state().change;
  PlannedMember member{name, {}, {}, std::nullopt};
  member.status.regular = regular != 0;
  member.status.size = static_cast<uint64_t>(size);
  bool taken = planMemberName(member.path, true, member.name);
  if (taken && !member.status.regular) {
    sayLine(kNotRegularFile, name);
    taken = false;
  }
  taken = taken && planMember(std::move(member), *change.plan);
  if (!taken) change.planned = false;
  return taken ? 1 : 0;
}

// Ends the plan: the new group file's entries and their directory, or -1 when a
// file was refused (nothing is made, as on the command line).
EMSCRIPTEN_KEEPALIVE int tavornikFinishChange(int adding) {
  PageState& page = state();
  PageChange& change = page.change;
  if (!change.planned) return -1;
  change.entries =
      adding != 0 ? entriesToAdd(page.directory, change.files) : entriesToCreate(change.files);
  return layChange(change);
}

// Plans the open group file without the members `marks` marks (one byte per
// entry, nonzero when marked), as --delete. The number of entries left, or -1
// when nothing may be deleted: the reason is said.
EMSCRIPTEN_KEEPALIVE int tavornikDelete(const unsigned char* marks, const char* groupName) {
  const PageState& page = state();
  PageChange& change = startChange();
  if (!mayChange(groupName)) return -1;
  bool any = false;
  for (uint32_t entry = 0; entry < page.directory.entryCount; ++entry) any = any || marks[entry];
  if (!any) {
    sayLine(kNoFilesFound);
    return -1;
  }
  change.entries = entriesToDelete(page.directory, marks);
  return layChange(change);
}

// The header and directory of the planned group file, and their size.
EMSCRIPTEN_KEEPALIVE const unsigned char* tavornikNewDirectory() {
  return state().change.directory;
}

EMSCRIPTEN_KEEPALIVE uint32_t tavornikNewDirectorySize() {
  return static_cast<uint32_t>(state().change.directorySize);
}

// Where the bytes of the planned group file's entry come from: the index of the
// file among those given to tavornikPlanFile (a plan is finished only when each
// was taken), or -1 for a member of the open group file, at
// tavornikNewEntryPosition there.
EMSCRIPTEN_KEEPALIVE int tavornikNewEntryFile(uint32_t entry) {
  const PageChange& change = state().change;
  const PlannedMember* file = change.entries[entry].file;
  return file != nullptr ? static_cast<int>(file - change.files.data()) : -1;
}

EMSCRIPTEN_KEEPALIVE double tavornikNewEntryPosition(uint32_t entry) {
  return static_cast<double>(state().change.entries[entry].oldPosition);
}

EMSCRIPTEN_KEEPALIVE double tavornikNewEntrySize(uint32_t entry) {
  return state().change.entries[entry].size;
}

// What the last change said, one line each.
EMSCRIPTEN_KEEPALIVE const char* tavornikMessages() {
  return keep(takeMessages());
}

}  // extern "C"
