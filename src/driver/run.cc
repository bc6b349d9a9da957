#include "driver/run.h"

#include "driver/exit_status.h"
#include "extract/extraction.h"
#include "group/group_directory.h"
#include "group/group_input.h"
#include "io/file_handle.h"
#include "io/file_identity.h"
#include "io/messages.h"
#include "io/process.h"
#include "io/transfer_buffer.h"
#include "select/selection.h"
#include "select/selection_arguments.h"

namespace tavornik {

namespace {

constexpr const char* kUsageLines[] = {
    "TAVORNIK [grouped file][@file or filespec...]           by Ostrevin",
    "   This program extracts files from a previously grouped group file.",
    "   You can extract files using the ? and * wildcards.",
    "   Ex: tavornik plorn.dat glyfs000.pic vestrome.lvl hueboks.dat",
    "      (plorn.dat is the group file, the rest are the files to extract)",
};

// The run's tables, sized for the largest directory; static so that no run
// allocates them.
struct RunTables {
  GroupDirectory directory;
  Selection selection;
  TransferBuffer buffer;
  ProtectedFiles inputs;
};

RunTables& runTables() {
  static RunTables tables;
  return tables;
}

void printUsage() {
  for (const char* line : kUsageLines) sayLine(line);
}

int extractMembers(int argc, char** argv) {
  const char* groupFileName = argv[1];
  FileHandle group = openForReading(groupFileName);
  if (!group.isOpen()) {
    sayLine("Error: ", groupFileName, " could not be opened");
    return kExitFailure;
  }

  RunTables& tables = runTables();
  const LoadResult load = loadGroupDirectory(group.get(), tables.directory);
  if (load != LoadResult::kValid) {
    group.close();
    sayLine("Error: ", groupFileName,
            load == LoadResult::kUnreadable ? " could not be opened" : " not a valid group file");
    return kExitFailure;
  }
  tables.inputs.files.clear();
  tables.inputs.add(group.get());
  tables.inputs.addStandardStreams();

  startSelection(tables.directory, tables.selection);
  bool complete = true;
  // From the last argument to the first; marks only accumulate, so the order
  // changes neither what is extracted nor the order it is written in.
  for (int i = argc - 1; i >= 2; --i) {
    if (!applySelectionArgument(argv[i], tables.selection, tables.buffer, &tables.inputs)) {
      complete = false;
    }
  }

  if (tables.selection.marks.anySelected == 0) {
    group.close();
    sayLine("No files found in group file with those names");
    return kExitFailure;
  }

  GroupInput input = groupInputAfterDirectory(group.get(), tables.directory.dataStart());
  const ExtractOutcome outcome = extractSelected(input, tables.directory, tables.selection.marks,
                                                 tables.inputs, tables.buffer);
  if (!group.close()) return kExitFailure;
  if (outcome != ExtractOutcome::kComplete) return kExitFailure;
  return complete ? kExitSuccess : kExitFailure;
}

}  // namespace

int runTavornik(int argc, char** argv) {
  startMessages();
  int status = kExitUsage;
  if (argc < 3) {
    printUsage();
  } else {
    status = extractMembers(argc, argv);
  }
  if (!flushMessages()) {
    reportMessagesError();
    status = kExitFailure;
  }
  return status;
}

int runProcess(int argc, char** argv) {
  prepareProcess();
  const int status = runTavornik(argc, argv);
  if (const int signal = pendingInterrupt(); signal != 0) endByInterrupt(signal);
  return status;
}

}  // namespace tavornik
