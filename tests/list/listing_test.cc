// End-to-end listings through the tavornik binary: exact output, exit status, and
// nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik {
namespace {

using testing::buildGroupFile;
using testing::TempDir;

// Printed before every listing that reaches the directory; the Size column is ten characters wide,
// and each size below is right-aligned to it.
const std::string kHeader = "      Size  Name\n";
// The member data total 3 + 0 + 70000 + 2 = 70005 bytes. The expected listings show how names
// print: leading blanks are kept, and the escape byte appears as ?.
const std::string kGroup = buildGroupFile(
    {{"A.TXT", "abc"}, {"  LEAD", ""}, {"BIG.BIN", std::string(70000, 'x')}, {"B\x1b.DAT", "12"}});

// One run of the tool: arguments follows --list, and group is written as g.dat before the run.
// expectedErr defaults to empty, so most cases also require standard error to stay silent.
struct ListCase {
  const char* label;
  std::vector<std::string> arguments;  // after "--list"
  std::string group;                   // written as g.dat
  std::string expectedOut;
  int expectedStatus;
  testing::RunOptions options = {};
  std::string expectedErr = "";  // standard error
};

// The group file 10,000 bytes into its third member.
const std::string kCut = kGroup.substr(0, kGroup.size() - 2 - 60000);
// Dropping B?.DAT's 2 bytes and 60000 more leaves 70000 - 60000 = 10000 bytes of BIG.BIN and none
// of B?.DAT. Sizes and the total still come from the directory, with a note on each short member.
const std::string kCutListing = kHeader +
                                "         3  A.TXT\n"
                                "         0    LEAD\n"
                                "     70000  BIG.BIN (truncated: 10000 of 70000 bytes present)\n"
                                "         2  B?.DAT (truncated: 0 of 2 bytes present)\n"
                                "     70005  4 members\n";

// The group file one byte short of its last member's end.
const std::string kOneShort = kGroup.substr(0, kGroup.size() - 1);
// Only B?.DAT is short, with 1 of its 2 bytes. BIG.BIN ends before the cut, so it gets no note.
const std::string kOneShortListing = kHeader +
                                     "         3  A.TXT\n"
                                     "         0    LEAD\n"
                                     "     70000  BIG.BIN\n"
                                     "         2  B?.DAT (truncated: 1 of 2 bytes present)\n"
                                     "     70005  4 members\n";

// Runs the tool in a fresh temporary folder that holds only g.dat and compares stdout, stderr and
// status exactly. It then checks that the folder still holds g.dat alone, with its bytes
// unchanged, so a listing creates and alters nothing.
void expectListing(const ListCase& c) {
  SCOPED_TRACE(c.label);
  TempDir dir;
  testing::writeFile(dir / "g.dat", c.group);
  std::vector<std::string> arguments = {"--list"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const testing::ToolRun run = testing::runTool(arguments, dir.path(), c.options);
  EXPECT_EQ(run.out, c.expectedOut);
  // System error texts differ on Windows, so both sides are compared with those reasons removed.
  if (testing::onWindows()) {
    EXPECT_EQ(testing::withoutSystemReasons(run.err), testing::withoutSystemReasons(c.expectedErr));
  } else {
    EXPECT_EQ(run.err, c.expectedErr);
  }
  EXPECT_EQ(run.status, c.expectedStatus);
  EXPECT_EQ(testing::listDirectory(dir.path()), std::vector<std::string>{"g.dat"});
  EXPECT_EQ(testing::readFile(dir / "g.dat"), c.group);
}

// Each status of 1 that comes with a listing means the listing went on to the end: every directory
// entry is printed, and a short directory adds a closing line counting the entries present.
TEST(List, Cases) {
  // Selections match regardless of case and print in group order, so A.TXT comes first even though
  // *.dat is given first. A missing @ list file is reported on both streams, yet a.txt is still
  // listed. In the 16 + 16 + 9 byte case one entry is whole and the second shows its name with
  // size 0; the two absent entries print as "".
  const ListCase cases[] = {
      {"every member",
       {"g.dat"},
       kGroup,
       kHeader + "         3  A.TXT\n"
                 "         0    LEAD\n"
                 "     70000  BIG.BIN\n"
                 "         2  B?.DAT\n"
                 "     70005  4 members\n",
       0},
      {"selections as in extraction",
       {"g.dat", "*.dat", "a.txt"},
       kGroup,
       kHeader + "         3  A.TXT\n         2  B?.DAT\n         5  2 members\n",
       0},
      {"one member",
       {"g.dat", "big.bin"},
       kGroup,
       kHeader + "     70000  BIG.BIN\n     70000  1 member\n",
       0},
      {"an empty group", {"g.dat"}, "Tarnquavelix", kHeader + "         0  0 members\n", 0},
      {"members the file does not hold in full", {"g.dat"}, kCut, kCutListing, 1},
      {"the last member one byte short", {"g.dat"}, kOneShort, kOneShortListing, 1},
      {"nothing selected",
       {"g.dat", "*.zip"},
       kGroup,
       "No files found in group file with those names\n",
       1},
      {"a missing list file",
       {"g.dat", "@nolist", "a.txt"},
       kGroup,
       "Error: nolist could not be opened\n" + kHeader +
           "         3  A.TXT\n         3  1 member\n",
       1,
       {},
       "tavornik: nolist: No such file or directory\n"},
      {"a missing group file",
       {"none.dat"},
       kGroup,
       "Error: none.dat could not be opened\n",
       1,
       {},
       "tavornik: none.dat: No such file or directory\n"},
      {"not a group file", {"g.dat"}, "Tarnquavelik", "Error: g.dat not a valid group file\n", 1},
      {"a directory that runs past the end of the file",
       {"g.dat"},
       std::string("Tarnquavelix\x03\0\0\0", 16),
       kHeader + "         0  \"\"\n         0  \"\"\n         0  \"\"\n         0  3 members\n"
                 "(directory truncated: 0 of 3 entries present)\n",
       1},
      {"a directory cut inside its second entry",
       {"g.dat"},
       kGroup.substr(0, 16 + 16 + 9),
       kHeader + "         3  A.TXT (truncated: 0 of 3 bytes present)\n"
                 "         0    LEAD\n         0  \"\"\n         0  \"\"\n         3  4 members\n"
                 "(directory truncated: 1 of 4 entries present)\n",
       1},
  };
  for (const ListCase& c : cases) expectListing(c);
}

// A group file that is a stream, standard input here, is listed reading forward.
TEST(List, Streams) {
  // Skipped on Windows, which has no /dev/stdin. Each case writes an empty g.dat and pipes the
  // group bytes through inputBytes instead.
  if (testing::onWindows()) GTEST_SKIP() << "/dev/stdin is POSIX";
  // The expected texts reuse kCutListing and kOneShortListing, so reading a stream forward must
  // give the same truncation notes as reading a file that can seek.
  const ListCase cases[] = {
      {"a stream",
       {"/dev/stdin", "*.bin", "a.txt"},
       "",
       kHeader + "         3  A.TXT\n     70000  BIG.BIN\n     70003  2 members\n",
       0,
       {.inputBytes = kGroup}},
      {"a stream that ends early", {"/dev/stdin"}, "", kCutListing, 1, {.inputBytes = kCut}},
      {"a stream one byte short of its last member's end",
       {"/dev/stdin"},
       "",
       kOneShortListing,
       1,
       {.inputBytes = kOneShort}},
      {"a stream that ends inside the directory",
       {"/dev/stdin"},
       "",
       kHeader + "         3  A.TXT (truncated: 0 of 3 bytes present)\n"
                 "         0    LEAD\n         0  \"\"\n         0  \"\"\n         3  4 members\n"
                 "(directory truncated: 1 of 4 entries present)\n",
       1,
       {.inputBytes = kGroup.substr(0, 16 + 16 + 9)}},
  };
  for (const ListCase& c : cases) expectListing(c);
}

// Lists the sample in the source tree, found through TAVORNIK_SOURCE_DIR, from an empty temporary
// folder; its sizes sum to 43 + 256 + 55 + 11 = 365.
TEST(List, TheShippedSample) {
  TempDir dir;
  const testing::ToolRun run =
      testing::runTool({"--list", TAVORNIK_SOURCE_DIR "/examples/plorn.dat"}, dir.path());
  EXPECT_EQ(run.out, kHeader +
                         "        43  readme.txt\n"
                         "       256  glyfs000.pic\n"
                         "        55  vestrome.lvl\n"
                         "        11  hueboks.dat\n"
                         "       365  4 members\n");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace tavornik
