#include "driver/run.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "copy/byte_source.h"
#include "copy/transfer_buffer.h"
#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "edit/group_editor.h"
#include "extract/extraction.h"
#include "group/group_directory.h"
#include "group_writer/group_writer.h"
#include "list/listing.h"
#include "messages/messages.h"
#include "platform/file_handle.h"
#include "platform/file_status.h"
#include "platform/process.h"
#include "safe_write/file_names.h"
#include "safe_write/new_file.h"
#include "safe_write/protected_files.h"
#include "select/selection.h"
#include "select/selection_arguments.h"
#include "text/leading_blanks.h"

#ifndef TAVORNIK_VERSION
#error "TAVORNIK_VERSION must give the version"
#endif

namespace tavornik {

namespace {

constexpr const char* kUsageLines[] = {
    "TAVORNIK [grouped file][@file or filespec...]           by Ostrevin",
    "   This program extracts files from a previously grouped group file.",
    "   You can extract files using the ? and * wildcards.",
    "   Ex: tavornik plorn.dat glyfs000.pic vestrome.lvl hueboks.dat",
    "      (plorn.dat is the group file, the rest are the files to extract)",
};

// Each within 80 columns.
constexpr const char* kFormLines[] = {
    "tavornik [OPTION...] GROUPFILE SELECTION...  extract the selected members",
    "tavornik --list GROUPFILE [SELECTION...]     list the members, or those selected",
    "tavornik --create GROUPFILE FILE...          make a group file (FILE or @LIST)",
    "tavornik --add GROUPFILE FILE...             add or replace members",
    "tavornik --delete GROUPFILE SELECTION...     remove the selected members",
    "tavornik --help                              show this text",
    "tavornik --version                           show the version",
    "",
    "Options, before GROUPFILE (-- ends them, for a group file named --...):",
    "  --directory DIR   extract into DIR (made if missing) instead of here",
    "  --to-stdout       write the members' bytes to standard output, no files",
    "  --keep            never replace an existing file: keep it, skip the member",
    "  --quiet           no Extracting, Adding, Replacing or Deleting lines",
};

constexpr const char* kTryHelp = "Try 'tavornik --help' for more information.";

// The run's tables, sized for the largest directory: made once for a run, so that
// nothing in it allocates them again, and gone with it.
struct RunTables {
  GroupDirectory directory;
  Selection selection;
  TransferBuffer buffer;
  ProtectedFiles inputs;
  TypedArguments typed;  // what the typed selections say of themselves
};

void printUsage() {
  for (const char* line : kUsageLines) sayLine(line);
}

void printHelp() {
  printUsage();
  sayLine("");
  for (const char* line : kFormLines) sayLine(line);
}

// A group file named as the short option of another archive tool, that does not
// exist: the option it stands for.
void sayOptionMeant(const char* name, int error) {
  if (!isMissingFile(error)) return;
  // Extraction (-x) needs no option: its `meant` is empty.
  const struct {
    std::string_view shortOption;
    std::string_view meant;
  } kShortOptions[] = {{"-l", "--list"},   {"-t", "--list"},      {"-x", ""},
                       {"-c", "--create"}, {"-d", "--directory"}, {"-h", "--help"},
                       {"-v", "--version"}};
  for (const auto& option : kShortOptions) {
    if (option.shortOption != name) continue;
    if (option.meant.empty()) {
      noteOnStandardError("", name, ": extraction needs no option (options are spelled out)");
    } else {
      noteOnStandardError("did you mean ", option.meant, "? (options are spelled out)");
    }
  }
}

// After "not a valid group file": a file that is a compressed stream, and the
// command that reads it.
void sayIfCompressed(const Command& command, NativeFile group) {
  unsigned char start[6] = {};
  if (!canSeek(group) || readFileAt(group, start, sizeof start, 0) < 4) return;
  const struct {
    const char* kind;
    const char* reader;
    std::string_view magic;
  } kStreams[] = {{"gzip", "zcat", std::string_view("\x1f\x8b", 2)},
                  {"bzip2", "bzcat", "BZh"},
                  {"xz", "xzcat",
                   std::string_view("\xfd"
                                    "7zXZ\0",
                                    6)},
                  {"zstd", "zstdcat", "\x28\xb5\x2f\xfd"}};
  for (const auto& stream : kStreams) {
    if (std::string_view(reinterpret_cast<const char*>(start), stream.magic.size()) !=
        stream.magic) {
      continue;
    }
    const std::string verb = command.kind == CommandKind::kList ? "--list " : "";
    flushMessages();
    noteOnStandardError("", command.groupFile,
                        std::string(" is compressed (") + stream.kind + "): " + stream.reader +
                            " " + shownName(command.groupFile) + " | tavornik " + verb +
                            "/dev/stdin" + (verb.empty() ? " SELECTION..." : ""));
    return;
  }
}

// An option typed after the group file that selects nothing was meant as the
// option: a usage error, before anything is written.
int sayMisplacedOption(const char* option) {
  sayLine("tavornik: option ", option, " must come before the group file");
  printUsage();
  sayLine(kTryHelp);
  return kExitUsage;
}

// Notes on standard error, after the run's own lines, each typed selection without
// a wildcard that selected nothing while others did.
void noteSelectionsOfNothing(const RunTables& tables) {
  if (tables.selection.marks.anySelected == 0) {
    // "*" is the DOS pattern of names without an extension: say which selects all.
    if (tables.typed.loneStar && tables.directory.entryCount > 0) {
      noteOnStandardError("'*' matches names without an extension; '*.*' matches every member");
    }
    return;
  }
  for (const char* argument : tables.typed.selectingNothing) {
    noteOnStandardError("", argument, " matches no member");
  }
}

// Opens and loads the group file and applies the selections (every member when
// there are none). Returns 0 to go on; otherwise the run ends with that status,
// its message printed and the group file closed.
int loadAndSelect(const Command& command, RunTables& tables, FileHandle& group, bool& complete) {
  group = openForReading(skipLeadingBlanks(command.groupFile));
  if (!group.isOpen()) {
    const int error = lastFailure();
    if (pendingInterrupt() == 0) {
      sayLine(kCouldNotBeOpened, command.groupFile);
      sayWhyNotOpened(command.groupFile, error);
      sayOptionMeant(command.groupFile, error);
    }
    return kExitFailure;
  }

  const LoadResult load = loadGroupDirectory(group.get(), tables.directory);
  if (load != LoadResult::kValid) {
    const int error = lastFailure();
    // A read cut short by an interrupt proves nothing about the file: the run ends
    // by the signal, with nothing false said.
    if (pendingInterrupt() == 0) {
      sayLine(load == LoadResult::kUnreadable ? kCouldNotBeOpened : kNotValidGroupFile,
              command.groupFile);
      if (load == LoadResult::kUnreadable) sayWhyNotOpened(command.groupFile, error);
      if (load == LoadResult::kNotValid) sayIfCompressed(command, group.get());
    }
    group.close();
    return kExitFailure;
  }
  tables.inputs.files.clear();
  tables.inputs.add(group.get());
  tables.inputs.addName(command.groupFile);
  tables.inputs.addStandardStreams();

  startSelection(tables.directory, tables.selection);
  if (command.operandCount == 0) {
    markMatches("*.*", tables.selection);
    return kExitSuccess;
  }
  tables.typed = examineTypedArguments(command.operands, command.operandCount, spelledAsAnOption,
                                       tables.selection);
  if (tables.typed.misplacedOption != nullptr) {
    group.close();
    return sayMisplacedOption(tables.typed.misplacedOption);
  }
  // From the last selection to the first; marks only accumulate, so the order
  // changes neither what is chosen nor the order it comes in.
  for (int i = command.operandCount - 1; i >= 0; --i) {
    if (!applySelectionArgument(command.operands[i], tables.selection, tables.buffer,
                                &tables.inputs)) {
      complete = false;
    }
  }
  // An interrupt ends the run by its signal; nothing was found wanting.
  if (pendingInterrupt() != 0) return kExitFailure;
  if (tables.selection.marks.anySelected == 0) {
    group.close();
    sayLine(kNoFilesFound);
    return kExitFailure;
  }
  return kExitSuccess;
}

// Loads the group file, applies the selections and hands the selected members to
// `step`, which returns whether it handled them all in full; then closes the group
// file. The exit status of a run that lists or extracts.
template <typename Step>
int withSelectedMembers(const Command& command, RunTables& tables, Step step) {
  FileHandle group;
  bool complete = true;
  if (const int status = loadAndSelect(command, tables, group, complete); status != kExitSuccess) {
    return status;
  }
  ByteSource input = byteSourceOf(group.get(), tables.directory.dataStart());
  const std::span<const unsigned char> marks(tables.selection.marks.marks,
                                             tables.directory.entryCount);
  if (!step(input, marks, tables)) complete = false;
  if (!group.close()) return kExitFailure;
  return complete ? kExitSuccess : kExitFailure;
}

int extractMembers(const Command& command, RunTables& tables) {
  if (command.toStandardOutput) {
    // Bytes sent to a standard output that was closed would be lost without a word.
    if (standardOutputWasClosed()) {
      sayLine(kCouldNotWriteTo, kStandardOutputName);
      return kExitFailure;
    }
    return withSelectedMembers(
        command, tables,
        [](ByteSource& input, std::span<const unsigned char> marks, RunTables& tables) {
          // Nor may the members be written over the group file they come from.
          FileStatus output;
          FileStatus group;
          if (statusOfOpenFile(standardOutput(), output) && statusOfOpenFile(input.fd, group) &&
              output.regular && output.identity == group.identity) {
            sayLine(kCouldNotWriteTo, kStandardOutputName);
            return false;
          }
          return writeSelected(input, tables.directory, marks, standardOutput(), tables.buffer) ==
                 ExtractOutcome::kComplete;
        });
  }
  // The target folder is opened once, before anything else: every member lands
  // in the folder that was opened.
  WriteFolder target;
  if (command.directory != nullptr && !isUsableFolderName(command.directory)) {
    sayLine(kFolderNameDropped, command.directory);
    return kExitFailure;
  }
  // A missing folder whose parent is there is made, once the members to write
  // into it are known (a run that fails before leaves nothing behind).
  const char* folder = command.directory != nullptr ? skipLeadingBlanks(command.directory) : "";
  bool toMake = false;
  if (command.directory != nullptr && !openWriteFolder(folder, target)) {
    const int error = lastFailure();
    toMake = onlyLastFolderMissing(folder);
    if (!toMake) {
      sayLine(kFolderCouldNotBeOpened, command.directory);
      sayWhyNotOpened(command.directory, error);
      return kExitFailure;
    }
  }
  return withSelectedMembers(
      command, tables,
      [&target, &command, folder, toMake](ByteSource& input, std::span<const unsigned char> marks,
                                          RunTables& tables) {
        if (toMake) {
          if (!makeWriteFolder(folder, target)) {
            const int error = lastFailure();
            sayLine(kFolderCouldNotBeOpened, command.directory);
            sayWhyNotOpened(command.directory, error);
            return false;
          }
          sayProgress(kMakingFolder, command.directory);
        }
        // A member's rules: never one of the run's own files, and no file at all
        // where existing files are kept.
        NewFileRules rules;
        rules.keepExisting = command.keep;
        rules.ownFiles = &tables.inputs;
        return extractSelected(input, tables.directory, marks, target, rules, tables.buffer) ==
               ExtractOutcome::kComplete;
      });
}

int listGroupFile(const Command& command, RunTables& tables) {
  return withSelectedMembers(
      command, tables,
      [](ByteSource& input, std::span<const unsigned char> marks, RunTables& tables) {
        return listMembers(input, tables.directory, marks, tables.buffer);
      });
}

int runCommand(const Command& command, RunTables& tables) {
  switch (command.kind) {
    case CommandKind::kUsage:
      if (!command.problem.empty()) sayLine(command.problem);
      printUsage();
      sayLine(kTryHelp);
      return kExitUsage;
    case CommandKind::kHelp:
      printHelp();
      return kExitSuccess;
    case CommandKind::kVersion:
      sayLine("tavornik " TAVORNIK_VERSION);
      return kExitSuccess;
    case CommandKind::kExtract:
      return extractMembers(command, tables);
    case CommandKind::kList:
      return listGroupFile(command, tables);
    case CommandKind::kCreate:
      return createGroupFile(command.groupFile, command.operands, command.operandCount,
                             tables.buffer)
                 ? kExitSuccess
                 : kExitFailure;
    case CommandKind::kAdd:
      return addToGroupFile(command.groupFile, command.operands, command.operandCount,
                            tables.directory, tables.buffer)
                 ? kExitSuccess
                 : kExitFailure;
    case CommandKind::kDelete: {
      const bool deleted = deleteFromGroupFile(
          command.groupFile, command.operands, command.operandCount, tables.directory,
          tables.selection, tables.buffer, spelledAsAnOption, tables.typed);
      if (tables.typed.misplacedOption != nullptr) {
        return sayMisplacedOption(tables.typed.misplacedOption);
      }
      return deleted ? kExitSuccess : kExitFailure;
    }
  }
  return kExitFailure;
}

}  // namespace

int runTavornik(int argc, char** argv) {
  const RunInterrupts interrupts;
  const Command command = parseCommandLine(argc, argv);
  // With the members' bytes on standard output, messages go to standard error.
  startMessages(
      command.toStandardOutput ? MessageStream::kStandardError : MessageStream::kStandardOutput,
      command.quiet);
  const auto tables = std::make_unique<RunTables>();
  int status = runCommand(command, *tables);
  if (!flushMessages()) {
    reportMessagesError();
    status = kExitFailure;
  }
  if (pendingInterrupt() == 0) noteSelectionsOfNothing(*tables);
  return status;
}

int runProcess(int argc, char** argv) {
  prepareProcess();
  const int status = runTavornik(argc, commandLineArguments(argc, argv));
  if (const int signal = pendingInterrupt(); signal != 0) {
    flushMessages();
    endBySignal(signal);
  }
  return status;
}

}  // namespace tavornik
