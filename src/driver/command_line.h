// The command line: which of tavornik's verbs a run uses, its options and its
// operands.
//
//   tavornik [OPTION...] GROUPFILE SELECTION...   extract
//   tavornik --list GROUPFILE [SELECTION...]      list members
//   tavornik --create GROUPFILE FILE...           make a group file
//   tavornik --add GROUPFILE FILE...              add or replace members
//   tavornik --delete GROUPFILE SELECTION...      remove members
//   tavornik --help | --version
//
// Options are recognised only before the first operand, and only as arguments
// that begin with "--" ("--" itself ends them), so a plain extraction command
// line, whose group file never begins with "--", keeps its meaning. The verbs may
// stand anywhere among the options.
#pragma once

#include <string>
#include <string_view>

namespace tavornik {

enum class CommandKind { kUsage, kHelp, kVersion, kExtract, kList, kCreate, kAdd, kDelete };

struct Command {
  CommandKind kind = CommandKind::kUsage;
  const char* groupFile = nullptr;
  char* const* operands = nullptr;  // selections, or the files to add
  int operandCount = 0;
  // Options.
  const char* directory = nullptr;  // --directory DIR: extract there
  bool toStandardOutput = false;    // --to-stdout
  bool keep = false;                // --keep: never replace an existing file
  bool quiet = false;               // --quiet: no progress lines
  // For kUsage: what was wrong, one line; empty when operands are missing.
  std::string problem;
};

// kUsage, with `problem` set, for an unknown option, an option without its value,
// two verbs, an option that does not apply to the verb, or a form with an option
// or a verb that lacks its group file or its selections or files; kUsage without
// one for a plain extraction command line with fewer than two arguments. A kUsage
// command has `toStandardOutput` set when --to-stdout was among the options.
Command parseCommandLine(int argc, char* const* argv);

// True when `argument` is spelled as one of the tool's options (--keep,
// --directory=out...): after the group file it is a selection, and one that
// selects nothing was meant as the option.
bool spelledAsAnOption(std::string_view argument);

}  // namespace tavornik
