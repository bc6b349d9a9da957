// End-to-end creation of group files through the tavornik binary: refusals that
// leave everything as it was, atomic replacement, and round trips through
// extraction and listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik {
namespace {

namespace fs = std::filesystem;
using testing::buildGroupFile;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kOldGroup = testing::oldGroupFile();

TEST(Create, WritesTheFormatTavornikReads) {
  TempDir dir;
  writeFile(dir / "A.TXT", "abc");
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "LongName.Ext", "12345");
  writeFile(dir / "EMPTY", "");
  writeFile(dir / "more.lst", "  EMPTY\r\n\x1A");
  const testing::ToolRun run = testing::runTool(
      {"--create", "new.dat", "A.TXT", "sub/LongName.Ext", "@more.lst"}, dir.path());
  EXPECT_EQ(run.out, "Adding A.TXT...\nAdding LongName.Ext...\nAdding EMPTY...\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "new.dat"),
            buildGroupFile({{"A.TXT", "abc"}, {"LongName.Ext", "12345"}, {"EMPTY", ""}}));
}

TEST(Create, TheSampleIsMadeFromItsMembers) {
  TempDir dir;
  const testing::ToolRun run = testing::runTool(
      {"--create", (dir / "plorn.dat").string(), "@plorn.lst"}, TAVORNIK_SOURCE_DIR "/examples");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "plorn.dat"), readFile(TAVORNIK_SOURCE_DIR "/examples/plorn.dat"));
}

// Each refusal names the file, writes nothing and leaves an existing group file
// exactly as it was.
TEST(Create, RefusalsWriteNothing) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::string message;
    std::function<void(const TempDir&)> setUp = [](const TempDir&) {};
  };
  const Case cases[] = {
      {"a name longer than 8.3",
       {"LONGNAME9.TXT"},
       "Error: LONGNAME9.TXT is not a DOS 8.3 name\n",
       [](const TempDir& dir) { writeFile(dir / "LONGNAME9.TXT", "x"); }},
      {"a name with a forbidden byte",
       {"A+B.TXT"},
       "Error: A+B.TXT is not a DOS 8.3 name\n",
       [](const TempDir& dir) { writeFile(dir / "A+B.TXT", "x"); }},
      // Refused by its name alone, so no such file is needed (Windows has none).
      {"a name with a control byte", {"A\x1b.TXT"}, "Error: A?.TXT is not a DOS 8.3 name\n"},
      {"two names equal but for case",
       {"F.TXT", "sub/f.txt"},
       "Error: sub/f.txt has the same name as F.TXT\n",
       [](const TempDir& dir) {
         fs::create_directory(dir / "sub");
         writeFile(dir / "sub" / "f.txt", "y");
       }},
      {"more than 4096 files",
       {"@all.lst"},
       "Error: in/M4096.DAT: a group file holds at most 4096 files\n",
       [](const TempDir& dir) { testing::writeNumberedInputs(dir.path(), 4097); }},
      {"every problem, in the order of the arguments",
       {"NONE.TXT", "@none.lst", "A+B.TXT", "F.TXT", "SUB", "SUB/f.txt"},
       "Error: NONE.TXT could not be opened\nError: none.lst could not be opened\n"
       "Error: A+B.TXT is not a DOS 8.3 name\nError: SUB is not a regular file\n"
       "Error: SUB/f.txt has the same name as F.TXT\n",
       [](const TempDir& dir) {
         fs::create_directory(dir / "SUB");
         writeFile(dir / "SUB" / "f.txt", "f");
       }},
      {"a missing file", {"F.TXT", "NONE.TXT"}, "Error: NONE.TXT could not be opened\n"},
      {"a missing list file", {"@none.lst"}, "Error: none.lst could not be opened\n"},
      {"a directory",
       {"SUB"},
       "Error: SUB is not a regular file\n",
       [](const TempDir& dir) { fs::create_directory(dir / "SUB"); }},
      {"a file of 4 GiB",
       {"HUGE.BIN"},
       "Error: HUGE.BIN is 4 GiB or larger\n",
       [](const TempDir& dir) {
         // One byte written past 4 GiB: a sparse file (wine's resize_file fails now
         // and then with "Invalid argument").
         std::ofstream huge(dir / "HUGE.BIN", std::ios::binary);
         huge.seekp(static_cast<std::streamoff>(uint64_t{1} << 32));
         huge.put('x');
       }},
      // Passing a check is seen by the next file's refusal.
      {"a file of 4 GiB - 1 bytes passes the size check",
       {"ALMOST.BIN", "NONE.TXT"},
       "Error: NONE.TXT could not be opened\n",
       [](const TempDir& dir) {
         std::ofstream almost(dir / "ALMOST.BIN", std::ios::binary);
         almost.seekp(static_cast<std::streamoff>((uint64_t{1} << 32) - 2));
         almost.put('x');
       }},
      {"exactly 4096 files pass the count check",
       {"NONE.TXT", "@all.lst"},
       "Error: NONE.TXT could not be opened\n",
       [](const TempDir& dir) { testing::writeNumberedInputs(dir.path(), 4095); }},
      {"the group file itself", {"F.TXT", "G.DAT"}, "Error: G.DAT is the group file itself\n"},
      {"the group file under another name",
       {"OTHER.DAT"},
       "Error: OTHER.DAT is the group file itself\n",
       [](const TempDir& dir) { fs::create_hard_link(dir / "G.DAT", dir / "OTHER.DAT"); }},
      {"a read-only group file",
       {"F.TXT"},
       "Error: Could not write to G.DAT\n",
       [](const TempDir& dir) {
         fs::permissions(dir / "G.DAT",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    testing::writeOldGroupAndInput(dir.path());
    c.setUp(dir);
    const std::vector<std::string> before = testing::listDirectory(dir.path());
    std::vector<std::string> arguments = {"--create", "G.DAT"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const testing::ToolRun run = testing::runTool(arguments, dir.path());
    EXPECT_EQ(run.out, c.message);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(testing::listDirectory(dir.path()), before);
    EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
  }
}

// A group file in a folder that is not there is not made, and nothing is written
// anywhere else (the current folder included).
TEST(Create, NothingIsMadeWhereTheFolderIsMissing) {
  for (const char* verb : {"--create", "--add"}) {
    SCOPED_TRACE(verb);
    TempDir dir;
    writeFile(dir / "F.TXT", "f");
    const testing::ToolRun run = testing::runTool({verb, "nodir/G.DAT", "F.TXT"}, dir.path());
    EXPECT_EQ(run.out, "Error: Could not write to nodir/G.DAT\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(testing::listDirectory(dir.path()), std::vector<std::string>{"F.TXT"});
  }
}

// Random sets of files, created into a group file, come back the same through
// extraction and listing.
TEST(Create, RoundTripsThroughExtractionAndListing) {
  std::mt19937 random(20261212);
  // Characters above ASCII (as UTF-8 text, each one code page 437 byte in the group
  // file) only where the test's own file names are UTF-8: on Windows they would go
  // through the test's code page.
  std::vector<std::string> characters;
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-~!#$%&'(){}^`@")) {
    characters.emplace_back(1, c);
  }
  if (!testing::onWindows()) {
    for (const char* c : {"\xC3\xA9", "\xCE\xA9", "\xC3\x9F", "\xE2\x96\x91"}) {
      characters.emplace_back(c);  // é Ω ß ░
    }
  }
  const size_t sizes[] = {0, 1, 65535, 65536, 65537, 131072, 300000};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    std::map<std::string, std::string> files;  // by upper-case name, so names are distinct
    std::vector<std::string> arguments = {"--create", "../g.dat"};
    const int count = 1 + static_cast<int>(random() % 20);
    while (static_cast<int>(files.size()) < count) {
      std::string name;
      for (size_t i = 1 + random() % 8; i > 0; --i)
        name += characters[random() % characters.size()];
      if (random() % 2 == 0) {
        name += '.';
        for (size_t i = 1 + random() % 3; i > 0; --i) {
          name += characters[random() % characters.size()];
        }
      }
      std::string folded = name;
      for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (files.count(folded) != 0) continue;
      const size_t size = random() % 3 == 0 ? sizes[random() % 7] : random() % 400000;
      std::string bytes(size, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      writeFile(dir / "in" / name, bytes);
      files[folded] = name;
      arguments.push_back("./" + name);  // a path, even for a name that begins with '@'
    }
    const testing::ToolRun created = testing::runTool(arguments, dir / "in");
    ASSERT_EQ(created.status, 0) << created.out;

    const testing::ToolRun extracted = testing::runTool({"../g.dat", "*.*"}, dir / "out");
    ASSERT_EQ(extracted.status, 0);
    EXPECT_EQ(testing::listDirectory(dir / "out"), testing::listDirectory(dir / "in"));
    std::string expectedListing = "      Size  Name\n";
    uint64_t total = 0;
    for (size_t i = 2; i < arguments.size(); ++i) {
      const std::string name = arguments[i].substr(2);
      const std::string bytes = readFile(dir / "in" / name);
      EXPECT_EQ(readFile(dir / "out" / name), bytes) << name;
      char line[64];
      std::snprintf(line, sizeof line, "%10zu  ", bytes.size());
      expectedListing += line + name + "\n";
      total += bytes.size();
    }
    char last[64];
    std::snprintf(last, sizeof last, "%10llu  %zu %s\n", static_cast<unsigned long long>(total),
                  arguments.size() - 2, arguments.size() == 3 ? "member" : "members");
    const testing::ToolRun listed = testing::runTool({"--list", "g.dat"}, dir.path());
    EXPECT_EQ(listed.out, expectedListing + last);
  }
}

}  // namespace
}  // namespace tavornik
