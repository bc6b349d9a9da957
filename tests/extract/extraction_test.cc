// End-to-end extraction through the tavornik binary, on every platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extract/extraction_fixture.h"
#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik {
namespace {

using testing::buildGroupFile;
using testing::ExtractionTest;
using testing::patternBytes;
using testing::readFile;
using testing::TempDir;
using testing::TestMember;
using testing::writeFile;

// Besides an empty and a one-byte member, the sizes sit exactly on a multiple of 65536 or one byte
// past it, so a member can end exactly on such a boundary or just beyond it.
TEST_F(ExtractionTest, ChunkBoundarySizes) {
  std::vector<TestMember> members;
  std::string expected;
  for (size_t size : {0, 1, 65536, 65537, 131072}) {
    const std::string name = "S" + std::to_string(size);
    // The fill argument is the size's low byte: 0 for sizes 0, 65536 and 131072, and 1 for sizes 1
    // and 65537.
    members.push_back({name, patternBytes(size, static_cast<char>(size))});
    // Every member, the empty one included, gives exactly one "Extracting" line, in directory
    // order.
    expected += "Extracting " + name + "...\n";
  }
  const testing::ToolRun run = extract(members);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 0);
  for (const TestMember& member : members) {
    EXPECT_EQ(readFile(work() / member.name), member.data) << member.name;
  }
}

// A member that cannot be written is reported, and the members after it are still extracted.
TEST_F(ExtractionTest, ReadOnlyFilesAndDirectoriesAreRefusedAndTheWalkGoesOn) {
  writeFile(work() / "RO.TXT", "read-only stays");
  // Clearing every write bit makes opening RO.TXT for writing fail, while its old contents stay
  // readable for the check below.
  std::filesystem::permissions(work() / "RO.TXT",
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  // A folder under a member's name must not be replaced, and the file inside it must survive.
  std::filesystem::create_directory(work() / "DIR.TXT");
  writeFile(work() / "DIR.TXT" / "inside", "kept");

  const testing::ToolRun run =
      extract({{"RO.TXT", "new"}, {"DIR.TXT", "new"}, {"LATER.TXT", "later"}});
  // Refusals are printed on standard output, in member order, and a refused member gets no
  // "Extracting" line.
  EXPECT_EQ(run.out,
            "Error: Could not write to RO.TXT\nError: Could not write to DIR.TXT\n"
            "Extracting LATER.TXT...\n");
  // A single refusal makes the run end with status 1, even though LATER.TXT succeeded.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(work() / "RO.TXT"), "read-only stays");
  EXPECT_EQ(readFile(work() / "DIR.TXT" / "inside"), "kept");
  EXPECT_EQ(readFile(work() / "LATER.TXT"), "later");
}

// The lowercase pattern "same" matches "SAME", so matching ignores case. Because the second member
// is shorter, the file holding exactly "second" shows that it was truncated and not overwritten in
// place.
TEST_F(ExtractionTest, DuplicateNamesLeaveTheLaterBytes) {
  const testing::ToolRun run = extract({{"SAME", "first, longer"}, {"SAME", "second"}}, {"same"});
  EXPECT_EQ(run.out, "Extracting SAME...\nExtracting SAME...\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(work() / "SAME"), "second");
}

// The message keeps the blanks of the stored name, but the file is created without them.
TEST_F(ExtractionTest, LeadingBlanksAreDroppedFromTheFileNameOnly) {
  const testing::ToolRun run = extract({{"  LEAD.TXT", "lead"}}, {"*.txt"});
  EXPECT_EQ(run.out, "Extracting   LEAD.TXT...\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(work() / "LEAD.TXT"), "lead");
}

TEST_F(ExtractionTest, UnsafeAndEmptyNamesAreRefusedWithNothingCreated) {
  const std::string absolute = "/tmp/tvk_abs";
  // Any leftover from an earlier run is removed first, so the final exists check reflects only
  // this run.
  std::filesystem::remove(absolute);
  const std::vector<std::string> names = {"../evil", absolute, "sub/x", "a\\b", "c:x",    ".",
                                          "..",      "  ..",   "",      " ",    "../../x"};
  std::vector<TestMember> members;
  std::string expected;
  for (const std::string& name : names) {
    members.push_back({name, "bad"});
    // An empty name is printed as a pair of double quotes.
    expected += "Error: Could not write to " + (name.empty() ? "\"\"" : name) + "\n";
  }
  members.push_back({"GOOD", "good"});
  expected += "Extracting GOOD...\n";
  // The folder "sub" exists so that "sub/x" could be written if separators were followed; it must
  // stay empty.
  std::filesystem::create_directory(work() / "sub");

  // The pattern is twelve ? marks, and the longest name, the absolute path, has twelve characters.
  const testing::ToolRun run = extract(members, {"????????????"});
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 1);
  // g.dat is the group file that the fixture wrote into the work folder.
  EXPECT_EQ(workFiles(), (std::vector<std::string>{"GOOD", "g.dat", "sub"}));
  EXPECT_EQ(testing::listDirectory(work() / "sub"), std::vector<std::string>{});
  // The temporary folder holds only "work", so "../evil" created nothing one level up.
  EXPECT_EQ(testing::listDirectory(dir_.path()), std::vector<std::string>{"work"});
  EXPECT_FALSE(std::filesystem::exists(absolute));
}

TEST_F(ExtractionTest, TruncatedMembersHoldTheBytesPresentAndAreReported) {
  const std::string data = patternBytes(100, 'a');
  struct Case {
    const char* label;
    std::string group;
    std::string expectedBytes;
  };
  // Builds two entries: FULL, with all 10 bytes present, and CUT, which declares `size` bytes but
  // has only `present` after it.
  auto withCut = [&](uint32_t size, const std::string& present) {
    return testing::groupHeader(2) + testing::directoryEntry("FULL", 10) +
           testing::directoryEntry("CUT", size) + data.substr(0, 10) + present;
  };
  const Case cases[] = {
      {"cut inside", withCut(90, data.substr(10, 40)), data.substr(10, 40)},
      {"wholly missing", withCut(90, ""), ""},
      {"a size of 2^31", withCut(0x80000000u, data.substr(10, 50)), data.substr(10, 50)},
      {"a size of 2^32 - 1", withCut(0xFFFFFFFFu, data.substr(10, 5)), data.substr(10, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(work() / "g.dat", c.group);
    // The group bytes are hand-made here, so the tool is run directly on them with the pattern
    // "*".
    const testing::ToolRun run = testing::runTool({"g.dat", "*"}, work());
    EXPECT_EQ(run.out,
              "Extracting FULL...\nExtracting CUT...\nError: CUT is truncated in group file\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(work() / "FULL"), data.substr(0, 10));
    // Bytes that are present are kept. For example, in "cut inside" 40 of the declared 90 bytes
    // exist, and CUT holds exactly those 40.
    EXPECT_EQ(readFile(work() / "CUT"), c.expectedBytes);
  }
}

}  // namespace
}  // namespace tavornik
