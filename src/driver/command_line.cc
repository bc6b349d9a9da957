#include "driver/command_line.h"

#include <algorithm>
#include <string_view>

namespace tavornik {

namespace {

struct Verb {
  std::string_view option;
  CommandKind kind;
  int minOperands;           // after the group file
  std::string_view operand;  // what the operands are, for a line that says one is missing
};

constexpr Verb kVerbs[] = {
    {"--list", CommandKind::kList, 0, ""},
    {"--create", CommandKind::kCreate, 1, "a file to store"},
    {"--add", CommandKind::kAdd, 1, "a file to add"},
    {"--delete", CommandKind::kDelete, 1, "a selection"},
};

// Every option the tool has, as typed.
constexpr std::string_view kOptions[] = {"--list",      "--create",    "--add",  "--delete",
                                         "--directory", "--to-stdout", "--keep", "--quiet",
                                         "--help",      "--version"};

// The number of single-byte edits (insert, delete, replace, swap of two
// neighbours) that turn `a` into `b`, counted up to 3.
int editDistance(std::string_view a, std::string_view b) {
  constexpr size_t kMost = 32;
  if (a.size() > kMost || b.size() > kMost) return 3;
  int rows[3][kMost + 1] = {};  // the rows for a's prefixes of length i-2, i-1, i
  for (size_t j = 0; j <= b.size(); ++j) rows[1][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int* const row = rows[(i + 1) % 3];
    const int* const above = rows[i % 3];
    const int* const twoAbove = rows[(i + 2) % 3];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int replace = above[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      int best = std::min({above[j] + 1, row[j - 1] + 1, replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, twoAbove[j - 2] + 1);
      }
      row[j] = best;
    }
  }
  return std::min(rows[(a.size() + 1) % 3][b.size()], 3);
}

// The option an unknown one was most likely meant to be: one it begins (--lis),
// or one at most two edits away (--directroy); none when no option is that close.
std::string_view likelyOption(std::string_view unknown) {
  std::string_view best;
  int bestDistance = 3;
  for (const std::string_view option : kOptions) {
    if (unknown.size() >= 3 && option.substr(0, unknown.size()) == unknown) return option;
    const int distance = editDistance(unknown, option);
    if (distance < bestDistance) {
      best = option;
      bestDistance = distance;
    }
  }
  return best;
}

Command usageError(std::string problem) {
  Command command;
  command.problem = std::move(problem);
  return command;
}

// The first option given that only extraction takes, or none.
std::string_view extractionOnlyOption(const Command& command) {
  if (command.directory != nullptr) return "--directory";
  if (command.toStandardOutput) return "--to-stdout";
  if (command.keep) return "--keep";
  return {};
}

// The verb as messages name it.
std::string_view verbName(CommandKind kind) {
  for (const Verb& verb : kVerbs) {
    if (verb.kind == kind) return verb.option;
  }
  return "extraction";
}

// What a command line that lacks operands is missing, for its usage error.
std::string missingOperands(CommandKind kind, bool groupFileGiven) {
  std::string_view operand = "a selection";
  for (const Verb& verb : kVerbs) {
    if (verb.kind == kind) operand = verb.operand;
  }
  const std::string verb(verbName(kind));
  if (groupFileGiven) return "tavornik: " + verb + " needs " + std::string(operand);
  if (operand.empty()) return "tavornik: " + verb + " needs a group file";
  return "tavornik: " + verb + " needs a group file and " + std::string(operand);
}

Command parseArguments(int argc, char* const* argv) {
  Command command;
  command.kind = CommandKind::kExtract;
  int minOperands = 1;
  bool verbGiven = false;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument.substr(0, 2) != "--") break;
    if (argument == "--") {
      ++at;
      break;
    }
    if (argument == "--help" || argument == "--version") {
      Command asked;
      asked.kind = argument == "--help" ? CommandKind::kHelp : CommandKind::kVersion;
      return asked;
    }
    bool isVerb = false;
    for (const Verb& verb : kVerbs) {
      if (argument != verb.option) continue;
      if (verbGiven && command.kind != verb.kind) {
        return usageError("tavornik: " + std::string(verbName(command.kind)) + " and " +
                          std::string(argument) + " cannot be used together");
      }
      command.kind = verb.kind;
      minOperands = verb.minOperands;
      verbGiven = isVerb = true;
    }
    if (isVerb) continue;
    if (argument == "--to-stdout") {
      command.toStandardOutput = true;
    } else if (argument == "--keep") {
      command.keep = true;
    } else if (argument == "--quiet") {
      command.quiet = true;
    } else if (argument == "--directory") {
      if (at + 1 >= argc) return usageError("tavornik: option '--directory' needs a folder");
      command.directory = argv[++at];
    } else if (argument.substr(0, 12) == "--directory=") {
      command.directory = argv[at] + 12;
      if (*command.directory == '\0') {
        return usageError("tavornik: option '--directory' needs a folder");
      }
    } else {
      const std::string_view meant = likelyOption(argument);
      return usageError("tavornik: unknown option '" + std::string(argument) + "'" +
                        (meant.empty() ? "" : "; did you mean '" + std::string(meant) + "'?"));
    }
  }
  if (const std::string_view option = extractionOnlyOption(command);
      !option.empty() && command.kind != CommandKind::kExtract) {
    return usageError("tavornik: " + std::string(option) + " does not apply to " +
                      std::string(verbName(command.kind)));
  }
  if (command.toStandardOutput && (command.directory != nullptr || command.keep)) {
    return usageError(
        "tavornik: --to-stdout writes no files, so --directory and --keep do not "
        "apply");
  }
  if (argc - at - 1 < minOperands) {
    // A plain extraction command line keeps its usage text exactly; a form with
    // an option or a verb says what it lacks.
    if (at == 1) return {};
    return usageError(missingOperands(command.kind, at < argc));
  }
  command.groupFile = argv[at];
  command.operands = argv + at + 1;
  command.operandCount = argc - at - 1;
  return command;
}

}  // namespace

bool spelledAsAnOption(std::string_view argument) {
  if (argument.substr(0, 12) == "--directory=") return true;
  return std::find(std::begin(kOptions), std::end(kOptions), argument) != std::end(kOptions);
}

Command parseCommandLine(int argc, char* const* argv) {
  Command command = parseArguments(argc, argv);
  if (command.kind == CommandKind::kUsage) {
    // With --to-stdout among the options, standard output is for member bytes:
    // the usage goes to standard error, wherever the error was found.
    for (int at = 1; at < argc && std::string_view(argv[at]).substr(0, 2) == "--"; ++at) {
      if (std::string_view(argv[at]) == "--") break;
      if (std::string_view(argv[at]) == "--to-stdout") command.toStandardOutput = true;
    }
  }
  return command;
}

}  // namespace tavornik
