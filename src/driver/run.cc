#include "driver/run.h"

#include <cstdio>

#include "driver/exit_status.h"
#include "extract/extraction.h"
#include "group/group_directory.h"
#include "io/file_handle.h"
#include "io/transfer_buffer.h"
#include "select/selection.h"
#include "select/selection_arguments.h"

namespace tavornik {

namespace {

constexpr const char* kUsageText =
    "TAVORNIK [grouped file][@file or filespec...]           by Ostrevin\n"
    "   This program extracts files from a previously grouped group file.\n"
    "   You can extract files using the ? and * wildcards.\n"
    "   Ex: tavornik plorn.dat glyfs000.pic vestrome.lvl hueboks.dat\n"
    "      (plorn.dat is the group file, the rest are the files to extract)\n";

// The run's tables, sized for the largest directory; static so that no run
// allocates them.
struct RunTables {
  GroupDirectory directory;
  Selection selection;
  TransferBuffer buffer;
};

RunTables& runTables() {
  static RunTables tables;
  return tables;
}

}  // namespace

int runTavornik(int argc, char** argv) {
  if (argc < 3) {
    std::fputs(kUsageText, stdout);
    return kExitUsage;
  }

  const char* groupFileName = argv[1];
  FileHandle group = openForReading(groupFileName);
  if (!group.isOpen()) {
    std::printf("Error: %s could not be opened\n", groupFileName);
    return kExitFailure;
  }

  RunTables& tables = runTables();
  if (!loadGroupDirectory(group.get(), tables.directory)) {
    group.close();
    std::printf("Error: %s not a valid group file\n", groupFileName);
    return kExitFailure;
  }

  startSelection(tables.directory, tables.selection);
  bool complete = true;
  // From the last argument to the first; marks only accumulate, so the order
  // changes neither what is extracted nor the order it is written in.
  for (int i = argc - 1; i >= 2; --i) {
    if (!applySelectionArgument(argv[i], tables.selection, tables.buffer)) complete = false;
  }

  if (tables.selection.marks.anySelected == 0) {
    group.close();
    std::printf("No files found in group file with those names\n");
    return kExitFailure;
  }

  const ExtractOutcome outcome =
      extractSelected(group.get(), tables.directory, tables.selection.marks, tables.buffer);
  if (!group.close()) return kExitFailure;
  if (outcome != ExtractOutcome::kComplete) return kExitFailure;
  return complete ? kExitSuccess : kExitFailure;
}

}  // namespace tavornik
