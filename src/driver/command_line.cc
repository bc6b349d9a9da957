#include "driver/command_line.h"

#include <cstring>

namespace tavornik {

namespace {

// The group file at argv[at], the operands after it; at least `minOperands` of them.
Command withGroupFile(CommandKind kind, int argc, char* const* argv, int at, int minOperands) {
  if (argc - at - 1 < minOperands) return {};
  return {kind, argv[at], argv + at + 1, argc - at - 1};
}

}  // namespace

Command parseCommandLine(int argc, char* const* argv) {
  if (argc < 2) return {};
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0) return {CommandKind::kHelp};
  if (std::strcmp(first, "--version") == 0) return {CommandKind::kVersion};
  if (std::strcmp(first, "--list") == 0) return withGroupFile(CommandKind::kList, argc, argv, 2, 0);
  if (std::strcmp(first, "--create") == 0) {
    return withGroupFile(CommandKind::kCreate, argc, argv, 2, 1);
  }
  if (std::strcmp(first, "--") == 0) return withGroupFile(CommandKind::kExtract, argc, argv, 2, 1);
  return withGroupFile(CommandKind::kExtract, argc, argv, 1, 1);
}

}  // namespace tavornik
