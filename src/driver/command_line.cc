#include "driver/command_line.h"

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
      return usageError("tavornik: unknown option '" + std::string(argument) + "'");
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
