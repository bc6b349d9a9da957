/*
 * Checks that parseCommandLine turns an argument list into a Command of the expected kind, group
 * file, operands, first usage-error line and --to-stdout flag. Each case goes through the same
 * argv shape a process receives, with the program's name in front and a null at the end, and every
 * field of the result is compared.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavornik {
namespace {

// One argument list and the Command it must give; in the table each usage, help or version result
// has no group file and no operands.
struct CommandCase {
  std::vector<std::string> arguments;  // after the program's name
  CommandKind kind;
  std::string groupFile;
  std::vector<std::string> operands;
  // Stays empty for a plain usage result, such as no arguments or a group file with no selection
  // and no options.
  std::string problem = "";           // the usage error's first line
  bool usageOnStandardError = false;  // --to-stdout was among the options
};

TEST(ParseCommandLine, Forms) {
  // Options end at the first operand or at "--": every later argument, even one starting with
  // "--", is an operand, and "--directory" takes the next argument as its value even when that
  // looks like an option. An unknown option is named, with a suggestion when it is close to a
  // known one, and the scan goes on past it, so a later --to-stdout still counts.
  const CommandCase cases[] = {
      {{}, CommandKind::kUsage, "", {}},
      {{"g.dat"}, CommandKind::kUsage, "", {}},
      {{"g.dat", "a", "b"}, CommandKind::kExtract, "g.dat", {"a", "b"}},
      {{"-x", "y"}, CommandKind::kExtract, "-x", {"y"}},
      {{"--lis", "g.dat"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: unknown option '--lis'; did you mean '--list'?"},
      {{"--directroy", "d", "g.dat", "a"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: unknown option '--directroy'; did you mean '--directory'?"},
      {{"--kepe", "g.dat", "a"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: unknown option '--kepe'; did you mean '--keep'?"},
      {{"--qiuet", "g.dat", "a"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: unknown option '--qiuet'; did you mean '--quiet'?"},
      {{"--frobnicate", "g.dat", "a"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: unknown option '--frobnicate'"},
      {{"--quiet", "--delete", "g.dat", "a"}, CommandKind::kDelete, "g.dat", {"a"}},
      {{"--add", "g.dat"}, CommandKind::kUsage, "", {}, "tavornik: --add needs a file to add"},
      {{"--add", "g.dat", "x"}, CommandKind::kAdd, "g.dat", {"x"}},
      {{"--directory=d", "--", "--x", "a"}, CommandKind::kExtract, "--x", {"a"}},
      {{"--directory", "--list", "g.dat", "a"}, CommandKind::kExtract, "g.dat", {"a"}},
      {{"--help"}, CommandKind::kHelp, "", {}},
      {{"--version", "x"}, CommandKind::kVersion, "", {}},
      {{"--list"}, CommandKind::kUsage, "", {}, "tavornik: --list needs a group file"},
      {{"--delete"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: --delete needs a group file and a selection"},
      {{"--delete", "g.dat"}, CommandKind::kUsage, "", {}, "tavornik: --delete needs a selection"},
      {{"--quiet"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: extraction needs a group file and a selection"},
      {{"--to-stdout", "g.dat"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: extraction needs a selection",
       true},
      {{"--to-stdout", "--keep", "g.dat", "a"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: --to-stdout writes no files, so --directory and --keep do not apply",
       true},
      {{"--lis", "--to-stdout"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: unknown option '--lis'; did you mean '--list'?",
       true},
      {{"--list", "g.dat"}, CommandKind::kList, "g.dat", {}},
      {{"--list", "g.dat", "*.txt", "@l"}, CommandKind::kList, "g.dat", {"*.txt", "@l"}},
      {{"--create", "g.dat"},
       CommandKind::kUsage,
       "",
       {},
       "tavornik: --create needs a file to store"},
      {{"--create", "g.dat", "a.txt"}, CommandKind::kCreate, "g.dat", {"a.txt"}},
      {{"--", "--list"}, CommandKind::kUsage, "", {}, "tavornik: extraction needs a selection"},
      {{"--", "--list", "*.*"}, CommandKind::kExtract, "--list", {"*.*"}},
      {{"g.dat", "--list"}, CommandKind::kExtract, "g.dat", {"--list"}},
  };
  for (const CommandCase& c : cases) {
    // The copies exist so that argv can hold writable char pointers into strings that live for the
    // whole iteration.
    std::vector<std::string> strings = c.arguments;
    strings.insert(strings.begin(), "tavornik");
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Command command = parseCommandLine(static_cast<int>(strings.size()), argv.data());
    EXPECT_EQ(command.kind, c.kind);
    // A null groupFile is compared as the empty string the table uses for no group file.
    EXPECT_EQ(command.groupFile ? std::string(command.groupFile) : "", c.groupFile);
    // The operands come back as a pointer and count into argv, turned into strings here for
    // comparison.
    std::vector<std::string> operands(command.operands, command.operands + command.operandCount);
    EXPECT_EQ(operands, c.operands);
    EXPECT_EQ(command.problem, c.problem);
    EXPECT_EQ(command.toStandardOutput, c.usageOnStandardError);
  }
}

}  // namespace
}  // namespace tavornik
