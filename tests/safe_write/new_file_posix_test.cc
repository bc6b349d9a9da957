// A member's name holds what it held before the run or the whole member, whatever
// stops the run, and whichever way the system lets the member file be put in
// place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"
#include "support/syscall_fault.h"

namespace tavornik {
namespace {

namespace fs = std::filesystem;
using testing::buildGroupFile;
using testing::listDirectory;
using testing::readFile;
using testing::TempDir;
using testing::TestMember;
using testing::writeFile;

std::string bytesOf(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

bool isTemporaryOf(const std::string& file, const std::string& member) {
  return file.rfind("." + member + ".tavornik-", 0) == 0;
}

// The ways the system can refuse what the tool tries first, each set up in the
// tool's own process before it starts.
struct Refusal {
  const char* label;
  std::function<bool()> install;
};

const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> table = {
      {"nothing refused", [] { return true; }},
      {"no unnamed files (O_TMPFILE)",
       [] { return testing::failSystemCallWithFlags(SYS_openat, EOPNOTSUPP, 2, 020000000); }},
      {"no link by descriptor without a capability",
       [] { return testing::failSystemCallWithFlags(SYS_linkat, ENOENT, 4, AT_EMPTY_PATH); }},
      {"no linkat at all", [] { return testing::failSystemCall(SYS_linkat, EPERM); }},
      {"no exchange or no-replace rename",
       [] { return testing::failSystemCall(SYS_renameat2, EINVAL); }},
      {"neither unnamed files nor renameat2",
       [] {
         return testing::failSystemCallWithFlags(SYS_openat, EOPNOTSUPP, 2, 020000000) &&
                testing::failSystemCall(SYS_renameat2, ENOSYS);
       }},
      // FAT and some network and FUSE file systems: only a plain rename is left.
      {"neither linkat nor renameat2", [] { return testing::refuseLinksAndRenameFlags(false); }},
      {"neither unnamed files, linkat nor renameat2",
       [] { return testing::refuseLinksAndRenameFlags(true); }},
  };
  return table;
}

// Each fallback keeps the rule: members go in place over existing files and into
// free names, a write error leaves every name as it was, and no other file is left.
TEST(MemberFile, EveryFallbackPutsMembersInPlaceAndKeepsOldFilesOnAWriteError) {
  const std::vector<TestMember> members = {
      {"OLD.TXT", "new old"},
      {"FRESH.TXT", "new fresh"},
      {"BIG.BIN", bytesOf(300000, 1)},
      {"OLDBIG.BIN", bytesOf(300000, 2)},
  };
  for (const Refusal& refusal : refusals()) {
    SCOPED_TRACE(refusal.label);
    for (bool writeFails : {false, true}) {
      SCOPED_TRACE(writeFails ? "a write fails" : "every write succeeds");
      TempDir dir;
      writeFile(dir / "g.dat", buildGroupFile(members));
      writeFile(dir / "OLD.TXT", "old old");
      writeFile(dir / "OLDBIG.BIN", "old big");
      testing::RunOptions options{.beforeStart = refusal.install};
      if (writeFails) options.fileSizeLimit = 100000;
      const testing::ToolRun run = testing::runTool({"g.dat", "*.*"}, dir.path(), options);
      const std::vector<std::string> files = {"BIG.BIN", "FRESH.TXT", "OLD.TXT", "OLDBIG.BIN",
                                              "g.dat"};
      if (writeFails) {
        EXPECT_EQ(run.out,
                  "Extracting OLD.TXT...\nExtracting FRESH.TXT...\nExtracting BIG.BIN...\n"
                  "Write error (drive full?)\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(listDirectory(dir.path()),
                  (std::vector<std::string>{"FRESH.TXT", "OLD.TXT", "OLDBIG.BIN", "g.dat"}));
        EXPECT_EQ(readFile(dir / "OLDBIG.BIN"), "old big");
      } else {
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(listDirectory(dir.path()), files);
        for (const TestMember& member : members) {
          EXPECT_EQ(readFile(dir / member.name), member.data) << member.name;
        }
      }
      EXPECT_EQ(readFile(dir / "OLD.TXT"), "new old");
      EXPECT_EQ(readFile(dir / "FRESH.TXT"), "new fresh");
    }
  }
}

// Runs the tool on `arguments` in `workDir` and sends it SIGKILL at a random
// moment within `whole`, the time a run takes. True when the signal ended it; when
// the tool finished first, `whole` becomes the time that run took, so that the
// kills keep landing inside runs however busy the machine is.
bool runAndKill(const std::vector<std::string>& arguments, const fs::path& workDir,
                std::chrono::microseconds& whole, std::mt19937& random,
                const std::function<bool()>& beforeStart = nullptr) {
  const std::chrono::microseconds delay(random() % (whole.count() + 1));
  const auto start = std::chrono::steady_clock::now();
  const testing::ToolRun run = testing::runTool(
      arguments, workDir, {.beforeStart = beforeStart, .whileRunning = [&](int tool) {
                             std::this_thread::sleep_for(delay);
                             ::kill(tool, SIGKILL);
                           }});
  if (run.signal == SIGKILL) return true;
  whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                start);
  return false;
}

// A campaign of runs killed at random moments, half of them over old files of
// every other name, half into an empty folder.
struct KillCampaign {
  int smallMembers;
  size_t bigMemberSize;  // one big member in the middle
  uint32_t seed;
  int runs;
  int leastKilled;  // runs that must have been stopped part-way
  std::function<bool()> refusals;
  // Unnamed files: a file left beside the names is one put over an old file, and
  // holds its old bytes or the whole member. Otherwise it may be unfinished.
  bool leftoversWhole;
};

void runKillCampaign(const KillCampaign& c) {
  std::vector<TestMember> members;
  for (int i = 0; i < c.smallMembers; ++i) {
    members.push_back({"S" + std::to_string(i) + ".DAT", bytesOf(4096 + i, c.seed + i)});
  }
  members.insert(members.begin() + c.smallMembers / 2,
                 {"BIG.BIN", bytesOf(c.bigMemberSize, c.seed + 89)});
  TempDir scratch;
  writeFile(scratch / "g.dat", buildGroupFile(members));
  const std::string groupPath = (scratch / "g.dat").string();
  std::map<std::string, std::string> newBytes;
  for (const TestMember& member : members) newBytes[member.name] = member.data;

  // How long a whole run takes here, so that the kills spread over all of it.
  TempDir timing;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::runTool({groupPath, "*.*"}, timing.path(), {.beforeStart = c.refusals}).status,
            0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::mt19937 random(c.seed);
  int killedRuns = 0;
  for (int run = 0; run < c.runs; ++run) {
    const bool overOldFiles = run % 2 == 1;
    SCOPED_TRACE("run " + std::to_string(run) + (overOldFiles ? ", over old files" : ""));
    TempDir dir;
    std::map<std::string, std::string> oldBytes;
    if (overOldFiles) {
      for (size_t i = 0; i < members.size(); i += 2) {
        oldBytes[members[i].name] = "old " + members[i].name;
        writeFile(dir / members[i].name, oldBytes[members[i].name]);
      }
    }
    if (runAndKill({groupPath, "*.*"}, dir.path(), whole, random, c.refusals)) ++killedRuns;

    int leftovers = 0;
    for (const std::string& file : listDirectory(dir.path())) {
      if (newBytes.count(file) != 0) {
        const std::string bytes = readFile(dir / file);
        const bool whole = bytes == newBytes[file];
        const bool old = oldBytes.count(file) != 0 && bytes == oldBytes[file];
        EXPECT_TRUE(whole || old) << file << " holds " << bytes.size() << " other bytes";
        continue;
      }
      ++leftovers;
      const auto member = std::find_if(newBytes.begin(), newBytes.end(), [&](const auto& entry) {
        return isTemporaryOf(file, entry.first);
      });
      ASSERT_NE(member, newBytes.end()) << "unexpected file " << file;
      if (!c.leftoversWhole) continue;
      EXPECT_TRUE(overOldFiles && oldBytes.count(member->first) != 0)
          << file << " left where the name was free";
      const std::string bytes = readFile(dir / file);
      EXPECT_TRUE(bytes == member->second || bytes == oldBytes[member->first]) << file;
    }
    EXPECT_LE(leftovers, 1);
    for (const auto& [name, bytes] : oldBytes) {
      EXPECT_TRUE(fs::exists(dir / name)) << name << " lost";
    }
  }
  // Many runs must have been stopped part-way for the campaign to mean anything.
  EXPECT_GT(killedRuns, c.leastKilled);
}

// The run killed at random moments: every name holds its old bytes, or none where
// it had none, or the complete member; nothing else. Where the member files are
// unnamed until complete, a kill leaves no other file at all, except when it
// lands in the few calls that put a member over an existing file: then one file
// named after that member may be left, holding its old bytes or the whole member.
TEST(MemberFile, AKilledRunLeavesEveryNameWholeOldOrNew) {
  if (!TAVORNIK_HAVE_O_TMPFILE) {
    GTEST_SKIP() << "this build has no unnamed files: the campaign below covers its way";
  }
  runKillCampaign({.smallMembers = 40,
                   .bigMemberSize = size_t{64} << 20,
                   .seed = 10,
                   .runs = 240,
                   .leastKilled = 80,
                   .refusals = nullptr,
                   .leftoversWhole = true});
}

// The same where the file system has no unnamed files, hard links or rename flags:
// each member is written under a temporary name from the start, so a kill may
// leave that one file unfinished (the README says so); every member's name still
// holds its old bytes, or none, or the whole member.
TEST(MemberFile, AKilledRunWithoutUnnamedFilesLeavesEveryNameWholeOldOrNew) {
  runKillCampaign({.smallMembers = 20,
                   .bigMemberSize = size_t{16} << 20,
                   .seed = 50,
                   .runs = 80,
                   .leastKilled = 25,
                   .refusals = [] { return testing::refuseLinksAndRenameFlags(true); },
                   .leftoversWhole = false});
}

}  // namespace
}  // namespace tavornik
