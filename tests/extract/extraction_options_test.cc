// Extraction with the options users of archive tools reach for: a target folder,
// standard output, keeping existing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik {
namespace {

namespace fs = std::filesystem;
using testing::buildGroupFile;
using testing::listDirectory;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Bytes of every value, so that a text translation would show.
const std::string kBinary = std::string("\x00\r\n\x1A\xFF\n\r", 7) + "end";
// The group file each table case starts from, written afresh as g.dat, with its members in the
// order A.TXT, BIN.DAT, C.TXT; that order is the directory order the expected outputs follow.
const std::string kGroup = buildGroupFile({{"A.TXT", "abc"}, {"BIN.DAT", kBinary}, {"C.TXT", "c"}});

// One run of the tool: its arguments, the exact standard output, standard error and exit status
// expected, a setUp that runs after g.dat is written and before the run, and a check of the files
// that runs afterwards.
struct OptionCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  int status;
  std::function<void(const TempDir&)> setUp;
  std::function<void(const TempDir&)> check;
  testing::RunOptions options = {};
};

TEST(ExtractionOptions, Cases) {
  const OptionCase cases[] = {
      {"--directory puts the members in the folder",
       {"--directory", "out", "g.dat", "*.*"},
       "Extracting A.TXT...\nExtracting BIN.DAT...\nExtracting C.TXT...\n",
       "",
       0,
       [](const TempDir& dir) { fs::create_directory(dir / "out"); },
       [](const TempDir& dir) {
         // With "out" named, all three members land there, and BIN.DAT's raw bytes come back
         // unchanged.
         EXPECT_EQ(listDirectory(dir / "out"),
                   (std::vector<std::string>{"A.TXT", "BIN.DAT", "C.TXT"}));
         EXPECT_EQ(readFile(dir / "out" / "BIN.DAT"), kBinary);
         // Nothing but g.dat and the folder sits beside it, so nothing was written outside the
         // target.
         EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"g.dat", "out"}));
       }},
      {"--directory=DIR, and refusals hold inside it",
       {"--directory=out", "g.dat", "*.*"},
       "Error: Could not write to A.TXT\nExtracting BIN.DAT...\nExtracting C.TXT...\n",
       "",
       1,
       [](const TempDir& dir) {
         // The folder is created first, because the next two names are placed inside it.
         fs::create_directory(dir / "out");
         // A folder under A.TXT's name makes that member fail with status 1 while BIN.DAT and
         // C.TXT are still extracted.
         fs::create_directory(dir / "out" / "A.TXT");  // a folder of the member's name
         writeFile(dir / "elsewhere", "stays");
         // The link is relative to out, so it points at dir/elsewhere, outside the target folder.
         fs::create_symlink("../elsewhere", dir / "out" / "C.TXT");
       },
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_directory(dir / "out" / "A.TXT"));
         // C.TXT is now a plain file holding "c", and the file the link pointed at still reads
         // "stays".
         EXPECT_FALSE(fs::is_symlink(dir / "out" / "C.TXT"));  // replaced, not followed
         EXPECT_EQ(readFile(dir / "out" / "C.TXT"), "c");
         EXPECT_EQ(readFile(dir / "elsewhere"), "stays");
       }},
      {"--directory: the group file inside the folder is never replaced",
       {"--directory", "out", "out/A.TXT", "*.*"},
       "Error: Could not write to A.TXT\nExtracting BIN.DAT...\nExtracting C.TXT...\n",
       "",
       1,
       [](const TempDir& dir) {
         fs::create_directory(dir / "out");
         // The group file is moved to out/A.TXT, so extracting member A.TXT into out would
         // overwrite the very file being read.
         fs::rename(dir / "g.dat", dir / "out" / "A.TXT");
       },
       [](const TempDir& dir) { EXPECT_EQ(readFile(dir / "out" / "A.TXT"), kGroup); }},
      {"--to-stdout writes the bytes in directory order, and nothing else",
       {"--to-stdout", "g.dat", "C.TXT", "*.DAT", "A.TXT"},
       "abc" + kBinary + "c",
       "",
       0,
       [](const TempDir&) {},
       [](const TempDir& dir) {
         // The arguments name C.TXT, *.DAT, A.TXT, yet the output follows directory order, and no
         // file is created beside g.dat.
         EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"g.dat"}));
       }},
      {"--to-stdout: errors on standard error, in the same words",
       {"--to-stdout", "g.dat", "*.*", "@none.lst"},
       "abc" + kBinary.substr(0, 4),
       "Error: none.lst could not be opened\ntavornik: none.lst: No such file or directory\n"
       "Error: BIN.DAT is truncated in group file\nError: C.TXT is truncated in group file\n",
       1,
       [](const TempDir& dir) {
         // The group file ends four bytes into BIN.DAT.
         writeFile(dir / "g.dat", kGroup.substr(0, 16 + 3 * 16 + 3 + 4));
       },
       [](const TempDir&) {}},
      {"--keep skips a member whose name has a file, whatever it is",
       {"--keep", "g.dat", "*.*"},
       "Keeping A.TXT: a file of that name exists\nExtracting BIN.DAT...\n"
       "Keeping C.TXT: a file of that name exists\n",
       "",
       0,
       [](const TempDir& dir) {
         writeFile(dir / "A.TXT", "mine");
         // This link points at nothing, yet it still counts as a file of that name, so C.TXT is
         // kept as well.
         fs::create_symlink("nowhere", dir / "C.TXT");
       },
       [](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "A.TXT"), "mine");
         // The link itself survives, not a file written through it.
         EXPECT_TRUE(fs::is_symlink(dir / "C.TXT"));
         EXPECT_EQ(readFile(dir / "BIN.DAT"), kBinary);
       }},
      {"--keep --quiet --directory together",
       {"--keep", "--quiet", "--directory", "out", "g.dat", "*.*"},
       "Keeping A.TXT: a file of that name exists\n",
       "",
       0,
       [](const TempDir& dir) {
         fs::create_directory(dir / "out");
         // --quiet hides the "Extracting" lines but not the "Keeping" line, so the expected output
         // holds only A.TXT's line.
         writeFile(dir / "out" / "A.TXT", "mine");
       },
       [](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "out" / "A.TXT"), "mine");
         // BIN.DAT and C.TXT are still written, only silently.
         EXPECT_EQ(listDirectory(dir / "out"),
                   (std::vector<std::string>{"A.TXT", "BIN.DAT", "C.TXT"}));
       }},
      {"--to-stdout: a failed write of standard output ends the run",
       {"--to-stdout", "g.dat", "*.*"},
       "",
       "tavornik: standard output: No space left on device\n",
       1,
       [](const TempDir&) {},
       [](const TempDir&) {},
       {.outputFile = "/dev/full"}},
      {"--to-stdout appending to a file (>>), which the kernel's copy refuses",
       {"--to-stdout", "g.dat", "*.*"},
       "",
       "",
       0,
       [](const TempDir& dir) { writeFile(dir / "out.bin", "start"); },
       [](const TempDir& dir) { EXPECT_EQ(readFile(dir / "out.bin"), "startabc" + kBinary + "c"); },
       {.outputFile = "out.bin", .outputAppend = true}},
      {"--to-stdout: a standard output that was closed is an error, not the null device",
       {"--to-stdout", "g.dat", "*.*"},
       "",
       "Error: Could not write to standard output\n",
       1,
       [](const TempDir&) {},
       [](const TempDir&) {},
       {.closeStandardOutput = true}},
      {"--to-stdout: standard output that is the group file itself is refused",
       {"--to-stdout", "g.dat", "*.*"},
       "",
       "Error: Could not write to standard output\n",
       1,
       [](const TempDir&) {},
       [](const TempDir& dir) { EXPECT_EQ(readFile(dir / "g.dat"), kGroup); },
       {.outputFile = "g.dat", .outputInPlace = true}},
      {"--directory: a failed write leaves the old file in the folder",
       {"--directory", "out", "big.dat", "*.*"},
       "Extracting BIG.BIN...\nWrite error (drive full?)\n",
       "",
       1,
       [](const TempDir& dir) {
         fs::create_directory(dir / "out");
         writeFile(dir / "out" / "BIG.BIN", "old");
         // A 300000-byte member against the 100000-byte file-size limit set in this case's options
         // makes its write fail part-way.
         writeFile(dir / "big.dat", buildGroupFile({{"BIG.BIN", std::string(300000, 'b')}}));
       },
       [](const TempDir& dir) {
         // Only BIG.BIN remains in the folder, with no partly written file left beside it.
         EXPECT_EQ(listDirectory(dir / "out"), (std::vector<std::string>{"BIG.BIN"}));
         EXPECT_EQ(readFile(dir / "out" / "BIG.BIN"), "old");
       },
       {.fileSizeLimit = 100000}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh scratch directory, so files one case leaves behind never reach the
    // next.
    TempDir dir;
    // g.dat is written before setUp, so a setUp can overwrite it, truncate it or move it.
    writeFile(dir / "g.dat", kGroup);
    c.setUp(dir);
    // The tool runs in the scratch directory, so relative names such as "out" and "g.dat" resolve
    // there.
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path(), c.options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    c.check(dir);
  }
}

// The target folder is opened once: a folder swapped for a link while the run is
// held (its "Extracting" lines fill a pipe nobody reads) is not followed, and every
// member lands in the folder that was opened.
TEST(ExtractionOptions, ATargetFolderSwappedForALinkIsNotFollowed) {
  // The test is skipped where /proc/self/syscall cannot be read.
  if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall";
  TempDir dir;
  std::vector<testing::TestMember> members;
  // Each "Extracting" line is about 23 bytes, so 4096 of them come to roughly 94 KB, more than a
  // 64 KiB Linux pipe buffer holds.
  for (int i = 0; i < 4096; ++i) members.push_back({"M" + std::to_string(i) + ".DAT", "m"});
  writeFile(dir / "g.dat", buildGroupFile(members));
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "elsewhere");
  // Once the tool is held, the opened folder moves to "opened" and a link named out, pointing at
  // "elsewhere", takes its place.
  auto swap = [&](int tool) {
    testing::waitUntilWaiting(tool);
    fs::rename(dir / "out", dir / "opened");
    fs::create_directory_symlink("elsewhere", dir / "out");
  };
  const testing::ToolRun run =
      testing::runTool({"--directory", "out", "g.dat", "*.*"}, dir.path(), {.whileRunning = swap});
  EXPECT_EQ(run.status, 0);
  // An empty "elsewhere" together with all 4096 members in "opened" shows that the members written
  // after the swap still went to the folder first opened.
  EXPECT_EQ(listDirectory(dir / "elsewhere"), std::vector<std::string>{});
  EXPECT_EQ(listDirectory(dir / "opened").size(), 4096u);
}

// --keep, and a file that takes a member's name while the member is written: the
// file is kept, and the member said to be kept. The run is held on a standard
// output nobody reads (4096 "Extracting" lines) while a member has been started;
// a file then appears under every name that has none.
TEST(ExtractionOptions, KeepKeepsAFileThatAppearsWhileTheMemberIsWritten) {
  if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall";
  TempDir dir;
  std::vector<testing::TestMember> members;
  for (int i = 0; i < 4096; ++i) members.push_back({"M" + std::to_string(i) + ".DAT", "member"});
  writeFile(dir / "g.dat", buildGroupFile(members));
  std::vector<std::string> appeared;
  // After the tool is held, "appeared" is written under each member name that has no file yet, and
  // those names are recorded in member order.
  auto race = [&](int tool) {
    // If the tool is never seen waiting, nothing appears, and the ASSERT below then fails the
    // test.
    if (!testing::waitUntilWaiting(tool)) return;
    for (const testing::TestMember& member : members) {
      // Names already extracted have a file, so they are passed over and only the later ones are
      // taken.
      if (fs::exists(dir / member.name)) continue;
      writeFile(dir / member.name, "appeared");
      appeared.push_back(member.name);
    }
  };
  const testing::ToolRun run =
      testing::runTool({"--keep", "g.dat", "*.*"}, dir.path(), {.whileRunning = race});
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(appeared.empty());
  for (const std::string& name : appeared) {
    // Every name taken while the tool was held keeps the file written there, so --keep replaced
    // none of them.
    EXPECT_EQ(readFile(dir / name), "appeared") << name;
  }
  // The member started before its name was taken is kept too, after its line.
  const std::string first = appeared.front();
  // That member's "Extracting" line must be followed directly by its "Keeping" line.
  EXPECT_NE(run.out.find("Extracting " + first + "...\nKeeping " + first +
                         ": a file of that name exists\n"),
            std::string::npos)
      << first;
}

}  // namespace
}  // namespace tavornik
