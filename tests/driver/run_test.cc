// End-to-end runs of the tavornik binary: exact standard output and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik {
namespace {

using testing::buildGroupFile;
using testing::groupHeader;
using testing::TempDir;

// Used in two ways: `--help` prints it, then a blank line, then kForms; a command line that cannot
// be run prints it followed by the "Try" line (kUsageError). Every line must stay within 80
// columns, which HelpFitsEightyColumns checks.
const char* const kUsage =
    "TAVORNIK [grouped file][@file or filespec...]           by Ostrevin\n"
    "   This program extracts files from a previously grouped group file.\n"
    "   You can extract files using the ? and * wildcards.\n"
    "   Ex: tavornik plorn.dat glyfs000.pic vestrome.lvl hueboks.dat\n"
    "      (plorn.dat is the group file, the rest are the files to extract)\n";

// Printed only by `--help`, after kUsage. The option lines say the options go before GROUPFILE,
// and the usage-error cases below expect exactly that rule: an option after the group file that
// matches no member gets the "must come before the group file" line.
const std::string kForms =
    "tavornik [OPTION...] GROUPFILE SELECTION...  extract the selected members\n"
    "tavornik --list GROUPFILE [SELECTION...]     list the members, or those selected\n"
    "tavornik --create GROUPFILE FILE...          make a group file (FILE or @LIST)\n"
    "tavornik --add GROUPFILE FILE...             add or replace members\n"
    "tavornik --delete GROUPFILE SELECTION...     remove the selected members\n"
    "tavornik --help                              show this text\n"
    "tavornik --version                           show the version\n"
    "\n"
    "Options, before GROUPFILE (-- ends them, for a group file named --...):\n"
    "  --directory DIR   extract into DIR (made if missing) instead of here\n"
    "  --to-stdout       write the members' bytes to standard output, no files\n"
    "  --keep            never replace an existing file: keep it, skip the member\n"
    "  --quiet           no Extracting, Adding, Replacing or Deleting lines\n";

// What a command line that gets the usage text prints.
const std::string kUsageError =
    std::string(kUsage) + "Try 'tavornik --help' for more information.\n";

// The run's own line when no member is selected, always with status 1. It also covers a group file
// that holds only the signature and a bare `*` that matches no name without an extension.
const std::string kNoFiles = "No files found in group file with those names\n";

// The line on standard error that gives the system's reason a file could not be
// opened (POSIX words; see withoutSystemReasons).
std::string why(const std::string& name, const std::string& reason) {
  // Builds the expected standard-error line for a failed open, e.g. why("sub", "Is a directory")
  // gives "tavornik: sub: Is a directory\n". Several may be concatenated when a run fails more
  // than one open.
  return "tavornik: " + name + ": " + reason + "\n";
}

// A two-member group file used by most cases.
const std::string kGroup = buildGroupFile({{"A.TXT", "abc"}, {"B.DAT", "12345"}});

// One end-to-end run: the arguments are given to the tool in a fresh folder, and standard output,
// status, standard error and the folder's listing are each compared exactly.
struct RunCase {
  // Passed to SCOPED_TRACE, so a failure names the case.
  const char* label;
  std::vector<std::string> arguments;
  std::string expectedOut;
  int expectedStatus;
  // The lists are written in byte order: uppercase before lowercase, and '-' and '@' before
  // letters. An empty list means the run must leave nothing behind, e.g. no half-made group file.
  std::vector<std::string> expectedFiles;  // every file in the directory afterwards
  // Defaults to doing nothing, so a case without a setUp runs in an empty folder.
  std::function<void(const TempDir&)> setUp = [](const TempDir&) {};
  // Empty by default: a case that gives no text expects the tool to write nothing on standard
  // error.
  std::string expectedErr = "";  // standard error
};

// The usual setUp: the two-member kGroup as g.dat, the name most cases pass as the group file.
void writeGroup(const TempDir& dir) {
  testing::writeFile(dir / "g.dat", kGroup);
}

// Returns the table by value. Its lambdas must therefore not refer to this function's locals by
// reference, since they run after it has returned.
std::vector<RunCase> runCases() {
  // With ".dat" appended the name is 304 bytes, so the open fails with "File name too long". The
  // error line must still show the whole name.
  const std::string longName(300, 'n');      // longer than a file name may be
  // Captured by value in its case's setUp lambda, because that lambda runs after runCases has
  // returned.
  const std::string longFileName(200, 'f');  // long, yet a valid file name (also on Windows)
  // Each case gets its own TempDir, so the order of entries only decides the order failures are
  // reported.
  return {
      {"no arguments", {}, kUsageError, 2, {}},
      {"--help", {"--help"}, std::string(kUsage) + "\n" + kForms, 0, {}},
      {"--version", {"--version"}, "tavornik " TAVORNIK_VERSION "\n", 0, {}},
      // A verb or an option without what it needs: a line that says what is missing.
      {"--create without files",
       {"--create", "g.dat"},
       "tavornik: --create needs a file to store\n" + kUsageError,
       2,
       {"g.dat"},
       writeGroup},
      {"--add without files",
       {"--add", "g.dat"},
       "tavornik: --add needs a file to add\n" + kUsageError,
       2,
       {}},
      {"--list without a group file",
       {"--list"},
       "tavornik: --list needs a group file\n" + kUsageError,
       2,
       {}},
      {"an option without a selection",
       {"--quiet", "g.dat"},
       "tavornik: extraction needs a selection\n" + kUsageError,
       2,
       {}},
      // A mistake in the options: one line naming it, the usage text, nothing opened.
      {"an unknown option",
       {"--lis", "g.dat"},
       "tavornik: unknown option '--lis'; did you mean '--list'?\n" + kUsageError,
       2,
       {"g.dat"},
       writeGroup},
      {"--directory without its folder",
       {"--directory"},
       "tavornik: option '--directory' needs a folder\n" + kUsageError,
       2,
       {}},
      {"--directory= without its folder",
       {"--directory=", "g.dat", "*.*"},
       "tavornik: option '--directory' needs a folder\n" + kUsageError,
       2,
       {"g.dat"},
       writeGroup},
      {"an extraction option with another verb",
       {"--keep", "--list", "g.dat"},
       "tavornik: --keep does not apply to --list\n" + kUsageError,
       2,
       {"g.dat"},
       writeGroup},
      {"two verbs",
       {"--add", "--delete", "g.dat", "A.TXT"},
       "tavornik: --add and --delete cannot be used together\n" + kUsageError,
       2,
       {"g.dat"},
       writeGroup},
      // Standard output is for member bytes: the usage goes to standard error.
      {"--to-stdout with --directory",
       {"--to-stdout", "--directory=.", "g.dat", "*.*"},
       "",
       2,
       {"g.dat"},
       writeGroup,
       "tavornik: --to-stdout writes no files, so --directory and --keep do not apply\n" +
           kUsageError},
      {"--to-stdout without a selection",
       {"--to-stdout", "g.dat"},
       "",
       2,
       {},
       [](const TempDir&) {},
       "tavornik: extraction needs a selection\n" + kUsageError},
      {"an option after the group file that selects nothing is a usage error",
       {"g.dat", "--quiet"},
       "tavornik: option --quiet must come before the group file\n" + kUsageError,
       2,
       {"g.dat"},
       writeGroup},
      {"a verb among the options",
       {"--quiet", "--list", "g.dat", "A.TXT"},
       "      Size  Name\n         3  A.TXT\n         3  1 member\n",
       0,
       {"g.dat"},
       writeGroup},
      {"--quiet extraction",
       {"--quiet", "g.dat", "*.*", "@none.lst"},
       "Error: none.lst could not be opened\n",
       1,
       {"A.TXT", "B.DAT", "g.dat"},
       writeGroup,
       why("none.lst", "No such file or directory")},
      {"--directory into a folder whose parent does not exist",
       {"--directory", "nowhere/sub", "g.dat", "*.*"},
       "Error: folder nowhere/sub could not be opened\n",
       1,
       {"g.dat"},
       writeGroup,
       why("nowhere/sub", "No such file or directory")},
      {"an option-like group file name",
       {"-x", "y"},
       "Error: -x could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       why("-x", "No such file or directory") +
           "tavornik: -x: extraction needs no option (options are spelled out)\n"},
      {"-- before a group file named like an option",
       {"--", "--list", "A.TXT"},
       "Extracting A.TXT...\n",
       0,
       {"--list", "A.TXT"},
       [](const TempDir& dir) { testing::writeFile(dir / "--list", kGroup); }},
      {"only a group file", {"g.dat"}, kUsageError, 2, {"g.dat"}, writeGroup},
      {"missing group file",
       {"missing.dat", "*.*"},
       "Error: missing.dat could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       why("missing.dat", "No such file or directory")},
      {"empty group file name",
       {"", "*.*"},
       "Error: \"\" could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       why("\"\"", "No such file or directory")},
      {"a directory that runs past the end of the file: empty names are refused",
       {"hdr.dat", "*"},
       "Error: Could not write to \"\"\nError: Could not write to \"\"\n",
       1,
       {"hdr.dat"},
       [](const TempDir& dir) {
         // The explicit length of 16 keeps the NUL bytes. Built from a const char* alone, the
         // string would stop at the first NUL after the "Tarnquavelix" signature.
         testing::writeFile(dir / "hdr.dat", std::string("Tarnquavelix\x02\0\0\0", 16));
       }},
      {"a long missing name is shown whole",
       {longName + ".dat", "*"},
       "Error: " + longName + ".dat could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       why(longName + ".dat", "File name too long")},
      {"a directory cannot be read as a group file",
       {"sub", "*.*"},
       "Error: sub could not be opened\n",
       1,
       {"sub"},
       [](const TempDir& dir) { std::filesystem::create_directory(dir / "sub"); },
       why("sub", "Is a directory")},
      {"empty file",
       {"empty.dat", "*.*"},
       "Error: empty.dat not a valid group file\n",
       1,
       {"empty.dat"},
       [](const TempDir& dir) { testing::writeFile(dir / "empty.dat", ""); }},
      {"wrong signature",
       {"bad.dat", "*.*"},
       "Error: bad.dat not a valid group file\n",
       1,
       {"bad.dat"},
       [](const TempDir& dir) { testing::writeFile(dir / "bad.dat", "tarnquavelix\0\0\0\0"); }},
      {"count above 4096",
       {"big.dat", "*.*"},
       "Error: big.dat not a valid group file\n",
       1,
       {"big.dat"},
       [](const TempDir& dir) { testing::writeFile(dir / "big.dat", groupHeader(4097)); }},
      {"exactly the signature: an empty group",
       {"sig.dat", "*.*"},
       kNoFiles,
       1,
       {"sig.dat"},
       [](const TempDir& dir) { testing::writeFile(dir / "sig.dat", "Tarnquavelix"); }},
      {"nothing matches", {"g.dat", "C.TXT", "*.BIN"}, kNoFiles, 1, {"g.dat"}, writeGroup},
      {"a name and a pattern",
       {"g.dat", "a.txt", "*.dat"},
       "Extracting A.TXT...\nExtracting B.DAT...\n",
       0,
       {"A.TXT", "B.DAT", "g.dat"},
       writeGroup},
      {"arguments in any order extract in directory order",
       {"g.dat", "b.dat", "A.TXT"},
       "Extracting A.TXT...\nExtracting B.DAT...\n",
       0,
       {"A.TXT", "B.DAT", "g.dat"},
       writeGroup},
      {"a member marked twice is extracted once",
       {"g.dat", "*.*", "A.TXT", "a.*"},
       "Extracting A.TXT...\nExtracting B.DAT...\n",
       0,
       {"A.TXT", "B.DAT", "g.dat"},
       writeGroup},
      {"a read-only group file is extracted",
       {"ro.dat", "A.TXT"},
       "Extracting A.TXT...\n",
       0,
       {"A.TXT", "ro.dat"},
       [](const TempDir& dir) {
         testing::writeFile(dir / "ro.dat", kGroup);
         // Only read bits are left, so the case passes only if extraction opens the group file for
         // reading alone.
         std::filesystem::permissions(dir / "ro.dat", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
       }},
      {"a group file name beginning with @ is a group file",
       {"@g.dat", "B.DAT"},
       "Extracting B.DAT...\n",
       0,
       {"@g.dat", "B.DAT"},
       [](const TempDir& dir) { testing::writeFile(dir / "@g.dat", kGroup); }},
      {"leading blanks of the group file name are passed over",
       {"  g.dat", "B.DAT"},
       "Extracting B.DAT...\n",
       0,
       {"B.DAT", "g.dat"},
       writeGroup},
      {"a long group file name",
       {longFileName, "B.DAT"},
       "Extracting B.DAT...\n",
       0,
       {"B.DAT", longFileName},
       [longFileName](const TempDir& dir) { testing::writeFile(dir / longFileName, kGroup); }},
      {"list file with CR LF, tab and end-of-file mark",
       {"g.dat", "@list"},
       "Extracting A.TXT...\nExtracting B.DAT...\n",
       0,
       {"A.TXT", "B.DAT", "g.dat", "list"},
       [](const TempDir& dir) {
         writeGroup(dir);
         // Blanks, tab and CR LF all separate tokens, and the trailing 0x1A ends the list.
         // "nothing.txt" and "*.doc" select nothing, yet no "matches no member" line appears,
         // since no standard error is expected. "a.txt" and "b.dat" match A.TXT and B.DAT
         // regardless of case.
         testing::writeFile(dir / "list", "nothing.txt a.txt\r\n*.doc\tb.dat\x1A");
       }},
      {"a missing list file next to a matching pattern",
       {"g.dat", "A.TXT", "@nolist"},
       "Error: nolist could not be opened\nExtracting A.TXT...\n",
       1,
       {"A.TXT", "g.dat"},
       writeGroup,
       why("nolist", "No such file or directory")},
      {"a missing list file and no match",
       {"g.dat", "@", "@nolist"},
       "Error: nolist could not be opened\nError: \"\" could not be opened\n" + kNoFiles,
       1,
       {"g.dat"},
       writeGroup,
       why("nolist", "No such file or directory") + why("\"\"", "No such file or directory")},
      {"a list file larger than 64 KiB with a token across byte 65,536",
       {"g.dat", "@big.lst"},
       "Extracting A.TXT...\nExtracting B.DAT...\n",
       0,
       {"A.TXT", "B.DAT", "big.lst", "g.dat"},
       [](const TempDir& dir) {
         // The list is 65,533 + 5 + 70,000 + 5 = 135,543 bytes. B.DAT spans bytes 65,533 to
         // 65,537, and A.TXT starts at byte 135,538, past 131,072. So both a token split between
         // reads and one found only after a full read of blanks must be handled.
         writeGroup(dir);
         // "B.DAT" cut at byte 65,536 would be "B.D", which selects nothing.
         testing::writeFile(dir / "big.lst",
                            std::string(65533, '\n') + "B.DAT" + std::string(70000, ' ') + "A.TXT");
       }},
  };
}

// Compares every field of each RunCase from runCases, each in its own fresh folder.
TEST(Run, Cases) {
  for (const RunCase& c : runCases()) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.setUp(dir);
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path());
    EXPECT_EQ(run.out, c.expectedOut);
    // The system's wording of a failed open differs there, so withoutSystemReasons is applied to
    // both sides and only the rest of standard error has to agree.
    if (testing::onWindows()) {
      EXPECT_EQ(testing::withoutSystemReasons(run.err),
                testing::withoutSystemReasons(c.expectedErr));
    } else {
      // Elsewhere the POSIX wording that why() builds must match byte for byte.
      EXPECT_EQ(run.err, c.expectedErr);
    }
    EXPECT_EQ(run.status, c.expectedStatus);
    // The listing catches anything extra, such as a temporary file left behind or a folder made
    // when nothing was extracted.
    EXPECT_EQ(testing::listDirectory(dir.path()), c.expectedFiles);
  }
}

// Splits `--help` output at each '\n' and checks that no line exceeds 80 characters, newline not
// counted. Text after the last newline is not checked.
TEST(Run, HelpFitsEightyColumns) {
  TempDir dir;
  const testing::ToolRun run = testing::runTool({"--help"}, dir.path());
  size_t start = 0;
  // `end` is the next newline; `start` then moves just past it. For example, a first line of 70
  // characters gives end = 70 and start = 71.
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    // The message shows the offending line, so a too-wide line is named in the failure.
    EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
  }
}

// Run.Cases compares only file names; this checks that the extracted bytes are exactly those put
// in by buildGroupFile.
TEST(Run, ExtractedFilesHoldTheMembersBytes) {
  TempDir dir;
  writeGroup(dir);
  // ASSERT rather than EXPECT, so a failed run stops here instead of going on to read files that
  // may not exist.
  ASSERT_EQ(testing::runTool({"g.dat", "*.*"}, dir.path()).status, 0);
  EXPECT_EQ(testing::readFile(dir / "A.TXT"), "abc");
  EXPECT_EQ(testing::readFile(dir / "B.DAT"), "12345");
}

// Uses the sample group file from the source tree. Only output and status are checked, so the
// members' bytes are not fixed here.
TEST(Run, TheShippedSampleExtracts) {
  TempDir dir;
  const testing::ToolRun run = testing::runTool(
      {TAVORNIK_SOURCE_DIR "/examples/plorn.dat", "*.pic", "vestrome.lvl"}, dir.path());
  // glyfs000.pic comes from the pattern and vestrome.lvl from the name. The lines follow the group
  // file's order, not the arguments' order.
  EXPECT_EQ(run.out, "Extracting glyfs000.pic...\nExtracting vestrome.lvl...\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace tavornik

namespace tavornik {
namespace {

// Habits from other archive tools: an option typed after the group file, names
// that select nothing, the reason a file could not be opened, the DOS meaning of
// '*', a compressed group file, a short option as the group file. Standard output
// keeps its lines byte for byte; what is new goes to standard error.
TEST(Run, HabitsOfOtherArchiveToolsAreAnswered) {
  // Unlike Run.Cases, the loop below compares standard error exactly, without
  // withoutSystemReasons, so the POSIX wording of reasons is required.
  if (testing::onWindows()) GTEST_SKIP() << "the system's reasons are worded otherwise there";
  // Puts an A.TXT holding "mine" beside g.dat, so a usage error that wrote anything would show
  // when the check at the end of the loop reads it.
  const auto withReadme = [](const TempDir& dir) {
    writeGroup(dir);
    testing::writeFile(dir / "A.TXT", "mine");
  };
  // The four bytes are gzip's signature, with the deflate method byte, padded with 40 NULs. The
  // explicit length 4 keeps the NUL that the const char* constructor would drop.
  const std::string gzip = std::string("\x1f\x8b\x08\x00", 4) + std::string(40, '\0');
  // Same RunCase shape as runCases; setUp and expectedErr are given positionally after the
  // expected files.
  const RunCase cases[] = {
      {"an option after the selections: nothing is written",
       {"g.dat", "*.*", "--keep"},
       "tavornik: option --keep must come before the group file\n" + kUsageError,
       2,
       {"A.TXT", "g.dat"},
       withReadme},
      {"--directory=out after the group file",
       {"g.dat", "a.txt", "--directory=out"},
       "tavornik: option --directory=out must come before the group file\n" + kUsageError,
       2,
       {"A.TXT", "g.dat"},
       withReadme},
      {"--delete with an option after the group file changes nothing",
       {"--delete", "g.dat", "a.txt", "--quiet"},
       "tavornik: option --quiet must come before the group file\n" + kUsageError,
       2,
       {"A.TXT", "g.dat"},
       withReadme},
      {"a member that really has an option's name is extracted by it",
       {"g.dat", "--keep"},
       "Extracting --keep...\n",
       0,
       {"--keep", "g.dat"},
       [](const TempDir& dir) {
         // A member really named "--keep" makes that argument a selection. Without such a member,
         // as in the first case, the same argument after the group file is a usage error.
         testing::writeFile(dir / "g.dat", buildGroupFile({{"--keep", "k"}, {"A.TXT", "a"}}));
       }},
      {"a name that selects nothing while others do",
       {"g.dat", "a.txt", "zz.txt", "b*.zz", "@list"},
       "Extracting A.TXT...\n",
       0,
       {"A.TXT", "g.dat", "list"},
       [](const TempDir& dir) {
         writeGroup(dir);
         // "yy.txt" from the list file and the pattern "b*.zz" select nothing, yet only the plain
         // command-line name zz.txt gets a "matches no member" line.
         testing::writeFile(dir / "list", "yy.txt");
       },
       "tavornik: zz.txt matches no member\n"},
      {"--list: the same",
       {"--list", "g.dat", "zz.txt", "b.dat"},
       "      Size  Name\n         5  B.DAT\n         5  1 member\n",
       0,
       {"g.dat"},
       writeGroup,
       "tavornik: zz.txt matches no member\n"},
      {"nothing selected at all: only the run's line",
       {"g.dat", "zz.txt"},
       kNoFiles,
       1,
       {"g.dat"},
       writeGroup},
      {"'*' selects names without an extension",
       {"g.dat", "*"},
       kNoFiles,
       1,
       {"g.dat"},
       writeGroup,
       "tavornik: '*' matches names without an extension; '*.*' matches every member\n"},
      {"a missing group file: the reason",
       {"plorn.dta", "a.txt"},
       "Error: plorn.dta could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       "tavornik: plorn.dta: No such file or directory\n"},
      {"a folder as the group file: the reason",
       {"sub", "a.txt"},
       "Error: sub could not be opened\n",
       1,
       {"sub"},
       [](const TempDir& dir) { std::filesystem::create_directory(dir / "sub"); },
       "tavornik: sub: Is a directory\n"},
      {"a missing list file: the reason",
       {"g.dat", "a.txt", "@none.lst"},
       "Error: none.lst could not be opened\nExtracting A.TXT...\n",
       1,
       {"A.TXT", "g.dat"},
       writeGroup,
       "tavornik: none.lst: No such file or directory\n"},
      {"a missing file to add: the reason",
       {"--create", "n.dat", "none.txt"},
       "Error: none.txt could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       "tavornik: none.txt: No such file or directory\n"},
      {"-l as the group file, when there is none",
       {"-l", "g.dat"},
       "Error: -l could not be opened\n",
       1,
       {"g.dat"},
       writeGroup,
       "tavornik: -l: No such file or directory\n"
       "tavornik: did you mean --list? (options are spelled out)\n"},
      {"-x as the group file",
       {"-x", "g.dat"},
       "Error: -x could not be opened\n",
       1,
       {"g.dat"},
       writeGroup,
       "tavornik: -x: No such file or directory\n"
       "tavornik: -x: extraction needs no option (options are spelled out)\n"},
      {"a group file called -l is one",
       {"-l", "a.txt"},
       "Extracting A.TXT...\n",
       0,
       {"-l", "A.TXT"},
       [](const TempDir& dir) { testing::writeFile(dir / "-l", kGroup); }},
      {"a gzip stream",
       {"--list", "g.dat.gz"},
       "Error: g.dat.gz not a valid group file\n",
       1,
       {"g.dat.gz"},
       [&gzip](const TempDir& dir) { testing::writeFile(dir / "g.dat.gz", gzip); },
       "tavornik: g.dat.gz is compressed (gzip): zcat g.dat.gz | tavornik --list /dev/stdin\n"},
      {"--directory of a folder that does not exist makes it, the last part only",
       {"--directory", "out", "g.dat", "a.txt"},
       "Making folder out\nExtracting A.TXT...\n",
       0,
       {"g.dat", "out"},
       writeGroup},
      {"--directory=out/ the same",
       {"--directory=out/", "g.dat", "a.txt"},
       "Making folder out/\nExtracting A.TXT...\n",
       0,
       {"g.dat", "out"},
       writeGroup},
      {"--quiet makes it without a word",
       {"--quiet", "--directory", "out", "g.dat", "a.txt"},
       "",
       0,
       {"g.dat", "out"},
       writeGroup},
      {"no folder is made when the group file cannot be read",
       {"--directory", "out", "none.dat", "a.txt"},
       "Error: none.dat could not be opened\n",
       1,
       {},
       [](const TempDir&) {},
       why("none.dat", "No such file or directory")},
      {"no folder is made when nothing is selected",
       {"--directory", "out", "g.dat", "zz.txt"},
       kNoFiles,
       1,
       {"g.dat"},
       writeGroup},
      {"a file in the folder's way is no folder",
       {"--directory", "f", "g.dat", "a.txt"},
       "Error: folder f could not be opened\n",
       1,
       {"f", "g.dat"},
       [](const TempDir& dir) {
         // A regular file named f stands where the `--directory` folder would be made. Opening it
         // as a folder fails with "Not a directory", and f is left as it was.
         writeGroup(dir);
         testing::writeFile(dir / "f", "a file");
       },
       why("f", "Not a directory")},
      {"a zstd stream, extracted",
       {"g.zst", "*.*"},
       "Error: g.zst not a valid group file\n",
       1,
       {"g.zst"},
       [](const TempDir& dir) {
         // The four bytes are zstd's frame signature. The literal is split so that the hex escape
         // \xfd ends there; otherwise the digits that follow would be read as part of it.
         testing::writeFile(dir / "g.zst",
                            "\x28\xb5\x2f\xfd"
                            "0123456789");
       },
       "tavornik: g.zst is compressed (zstd): zstdcat g.zst | tavornik /dev/stdin SELECTION...\n"},
  };
  // The same comparison as Run.Cases, except that standard error must match exactly.
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    c.setUp(dir);
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path());
    EXPECT_EQ(run.out, c.expectedOut);
    EXPECT_EQ(run.err, c.expectedErr);
    EXPECT_EQ(run.status, c.expectedStatus);
    EXPECT_EQ(testing::listDirectory(dir.path()), c.expectedFiles);
    // The cases that make "out" select only a.txt, so the folder must hold A.TXT alone. The tool's
    // own folder-making must not create anything else there.
    if (std::filesystem::exists(dir / "out")) {
      EXPECT_EQ(testing::listDirectory(dir / "out"), std::vector<std::string>{"A.TXT"});
    }
    // A usage error (status 2) must write nothing. Where a case put A.TXT down with "mine"
    // beforehand, it must still hold exactly that.
    if (std::filesystem::exists(dir / "A.TXT") && c.expectedStatus == 2) {
      EXPECT_EQ(testing::readFile(dir / "A.TXT"), "mine");
    }
  }
}

}  // namespace
}  // namespace tavornik
