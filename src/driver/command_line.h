// The command line: which of tavornik's forms a run uses, and its operands.
//
//   tavornik GROUPFILE SELECTION...              extract
//   tavornik --list GROUPFILE [SELECTION...]     list members
//   tavornik --create GROUPFILE FILE...          make a group file
//   tavornik --help | --version
//   tavornik -- GROUPFILE SELECTION...           extract, GROUPFILE beginning with "--"
//
// Options are recognised only as the first argument and only as these exact
// words; any other first argument is a group file's name.
#pragma once

namespace tavornik {

enum class CommandKind { kUsage, kHelp, kVersion, kExtract, kList, kCreate };

struct Command {
  CommandKind kind = CommandKind::kUsage;
  const char* groupFile = nullptr;
  char* const* operands = nullptr;  // selections, or the files to add
  int operandCount = 0;
};

// kUsage when the form lacks its group file or its selections (for extraction) or
// files (for --create).
Command parseCommandLine(int argc, char* const* argv);

}  // namespace tavornik
