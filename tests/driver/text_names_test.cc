// One name, one file: names above ASCII as the user types them (UTF-8 here) and as
// a group file holds them (code page 437). Each case runs in a "work" folder inside
// a scratch folder, so that anything written beside it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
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

// UTF-8 spellings.
const std::string kOmega = "\xCE\xA9";                 // Ω
const std::string kEAcute = "\xC3\xA9";                // é
const std::string kFullwidthSolidus = "\xEF\xBC\x8F";  // ／
const std::string kFullwidthSecret =
    "\xEF\xBD\x93\xEF\xBD\x85\xEF\xBD\x83\xEF\xBD\x92"
    "\xEF\xBD\x85\xEF\xBD\x94";                           // ｓｅｃｒｅｔ
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const std::string kFullwidthL = "\xEF\xBD\x8C";           // ｌ

// Group file shared by several cases. One member's name starts with a byte above ASCII, and the
// extraction cases expect that member to be shown and written as kEAcute + "TUDE.TXT". The other
// member is plain ASCII, so a "*.*" selection picks two.
const std::string kEtudeGroup = buildGroupFile({{"\x82TUDE.TXT", "etude"}, {"OTHER.TXT", "o"}});

// One table row. setUp fills the work folder, and the tool runs there with the given arguments.
// out and status are compared exactly, files is compared with the folder's listing, and check,
// when set, inspects file contents last.
struct NameCase {
  const char* label;
  std::function<void(const fs::path& work)> setUp;
  std::vector<std::string> arguments;
  std::string out;
  int status;
  std::vector<std::string> files;  // what the work folder holds afterwards
  // Defaults to null so that rows without content checks can leave it out; the loop tests it
  // before calling.
  std::function<void(const fs::path& work)> check = nullptr;
};

TEST(TextNames, Cases) {
  const NameCase cases[] = {
      {"a group file named with an omega beside one named with an O",
       [](const fs::path& work) {
         writeFile(work / "a.txt", "a");
         // This name differs from the group file's only in its first letter. It shows that the
         // omega name is not folded onto it, and that the file stays untouched.
         writeFile(work / "Omega.dat", "unrelated");
       },
       {"--create", kOmega + "mega.dat", "a.txt"},
       "Adding a.txt...\n",
       0,
       {"Omega.dat", "a.txt", kOmega + "mega.dat"},
       [](const fs::path& work) {
         EXPECT_EQ(readFile(work / "Omega.dat"), "unrelated");
         EXPECT_EQ(readFile(work / (kOmega + "mega.dat")), buildGroupFile({{"a.txt", "a"}}));
       }},
      {"a fullwidth solidus is part of the name, not a way out of the folder",
       [](const fs::path& work) { writeFile(work / "a.txt", "a"); },
       {"--create", ".." + kFullwidthSolidus + "fw.dat", "a.txt"},
       "Adding a.txt...\n",
       0,
       {".." + kFullwidthSolidus + "fw.dat", "a.txt"}},
      {"fullwidth letters are no member name, and never another file's",
       [](const fs::path& work) {
         writeFile(work / "secret.txt", "secret");
         // Both spellings exist, so a tool that folded fullwidth letters to ASCII would open
         // secret.txt. The expected error shows the name is refused instead, and the listing shows
         // no o.dat is made.
         writeFile(work / (kFullwidthSecret + ".txt"), "fullwidth");
       },
       {"--create", "o.dat", kFullwidthSecret + ".txt"},
       "Error: " + kFullwidthSecret + ".txt is not a DOS 8.3 name\n",
       1,
       {"secret.txt", kFullwidthSecret + ".txt"}},
      {"a group file named in Chinese is a file name like any other",
       [](const fs::path& work) { writeFile(work / "a.txt", "a"); },
       {"--create", kChinese + ".dat", "a.txt"},
       "Adding a.txt...\n",
       0,
       {"a.txt", kChinese + ".dat"}},
      {"a Chinese file name has no DOS form",
       [](const fs::path& work) { writeFile(work / (kChinese + ".txt"), "c"); },
       {"--create", "x.dat", kChinese + ".txt"},
       "Error: " + kChinese + ".txt is not a DOS 8.3 name\n",
       1,
       {kChinese + ".txt"}},
      {"a list file named with a fullwidth letter is that file, not another",
       [](const fs::path& work) {
         writeFile(work / "g.dat", kEtudeGroup);
         // list.lst exists and selects everything. The argument spells it with a fullwidth l, so
         // the expected open error shows the name is not folded to list.lst.
         writeFile(work / "list.lst", "*.*");
       },
       {"g.dat", "@" + kFullwidthL + "ist.lst"},
       "Error: " + kFullwidthL +
           "ist.lst could not be opened\n"
           "No files found in group file with those names\n",
       1,
       {"g.dat", "list.lst"}},
      {"a code page 437 member is written and shown as its text",
       [](const fs::path& work) { writeFile(work / "g.dat", kEtudeGroup); },
       {"g.dat", "*.*"},
       "Extracting " + kEAcute + "TUDE.TXT...\nExtracting OTHER.TXT...\n",
       0,
       {"OTHER.TXT", "g.dat", kEAcute + "TUDE.TXT"},
       [](const fs::path& work) { EXPECT_EQ(readFile(work / (kEAcute + "TUDE.TXT")), "etude"); }},
      {"é takes one position, as on DOS: é*.txt",
       [](const fs::path& work) { writeFile(work / "g.dat", kEtudeGroup); },
       {"g.dat", kEAcute + "*.txt"},
       "Extracting " + kEAcute + "TUDE.TXT...\n",
       0,
       {"g.dat", kEAcute + "TUDE.TXT"}},
      {"é takes one position, as on DOS: ?TUDE.TXT",
       [](const fs::path& work) { writeFile(work / "g.dat", kEtudeGroup); },
       {"g.dat", "?TUDE.TXT"},
       "Extracting " + kEAcute + "TUDE.TXT...\n",
       0,
       {"g.dat", kEAcute + "TUDE.TXT"}},
      {"a selection code page 437 lacks matches nothing",
       [](const fs::path& work) { writeFile(work / "g.dat", kEtudeGroup); },
       {"g.dat", kChinese + "*.*"},
       "No files found in group file with those names\n",
       1,
       {"g.dat"}},
      {"a list file in UTF-8 and one in code page 437",
       [](const fs::path& work) {
         // Two members above ASCII plus one plain member, so that each list file selects one
         // member and OTHER.TXT stays behind.
         writeFile(work / "g.dat",
                   buildGroupFile(
                       {{"\x82TUDE.TXT", "etude"}, {"\x90T\x82.TXT", "ete"}, {"OTHER.TXT", "o"}}));
         writeFile(work / "utf8.lst", kEAcute + "TUDE.TXT\n");
         // Raw code page bytes and a CRLF line end. The expected output shows this list still
         // selects its member, and prints the name in UTF-8.
         writeFile(work / "dos.lst", "\x90T\x82.TXT\r\n");
       },
       {"g.dat", "@utf8.lst", "@dos.lst"},
       "Extracting " + kEAcute + "TUDE.TXT...\nExtracting \xC3\x89T" + kEAcute + ".TXT...\n",
       0,
       {"dos.lst", "g.dat", "utf8.lst", kEAcute + "TUDE.TXT", "\xC3\x89T" + kEAcute + ".TXT"}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir scratch;
    // The tool runs in a subfolder, so a file written beside it, such as one named through "..",
    // shows up in the scratch listing checked below.
    const fs::path work = scratch / "work";
    fs::create_directory(work);
    c.setUp(work);
    const testing::ToolRun run = testing::runTool(c.arguments, work);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    std::vector<std::string> files = c.files;
    // Rows may list the expected files in any order; sorting gives one order to compare with the
    // listing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(listDirectory(work), files);
    // Only "work" may sit in the scratch folder. This catches the fullwidth-solidus case if its
    // name were taken as "../fw.dat".
    EXPECT_EQ(listDirectory(scratch.path()), std::vector<std::string>{"work"});
    // Content checks run after the listing checks, still under this row's trace label.
    if (c.check) c.check(work);
  }
}

// é.txt made into a member, listed, extracted, and selected by the name printed.
TEST(TextNames, ANameAboveAsciiGoesRoundTheWholeWay) {
  TempDir dir;
  const std::string name = kEAcute + ".txt";
  writeFile(dir / name, "accent");
  // The name is typed in UTF-8. The expected group file below holds a single byte where kEAcute
  // has two, so the member name is stored converted.
  const testing::ToolRun created = testing::runTool({"--create", "rt.dat", name}, dir.path());
  EXPECT_EQ(created.out, "Adding " + name + "...\n");
  EXPECT_EQ(readFile(dir / "rt.dat"), buildGroupFile({{"\x82.txt", "accent"}}));
  const testing::ToolRun listed = testing::runTool({"--list", "rt.dat"}, dir.path());
  // The listing turns the stored byte back into the UTF-8 name. The size 6 is the length of
  // "accent", and the last line repeats it as the total for one member.
  EXPECT_EQ(listed.out, "      Size  Name\n         6  " + name + "\n         6  1 member\n");
  fs::create_directory(dir / "out");
  // Extraction is tried twice into the same out folder: once by wildcard and once by the exact
  // name the listing printed.
  for (const std::string& selection : {std::string("*.*"), name}) {
    SCOPED_TRACE(selection);
    // Clearing the file left by the previous pass keeps the second pass from succeeding on a
    // leftover. On the first pass there is nothing to remove.
    fs::remove(dir / "out" / name);
    // Run from out, the group file is reached through "..", and the extracted file must land in
    // out.
    const testing::ToolRun extracted = testing::runTool({"../rt.dat", selection}, dir / "out");
    EXPECT_EQ(extracted.out, "Extracting " + name + "...\n");
    EXPECT_EQ(extracted.status, 0);
    EXPECT_EQ(readFile(dir / "out" / name), "accent");
  }
}

}  // namespace
}  // namespace tavornik
