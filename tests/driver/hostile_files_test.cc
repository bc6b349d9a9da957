// Files that are not what they seem, and users who may not write what they can
// reach: another user's file, a FIFO among the inputs, inputs that grow or lie
// about their size, owners and special bits of a replaced group file, links named
// as the group or list file, a descriptor limit, a long group file name.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

const std::string kOldGroup = buildGroupFile({{"OLD.TXT", "the group file before"}});

bool becomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0;
}

struct OwnerAndMode {
  uid_t owner;
  gid_t group;
  mode_t mode;
};

OwnerAndMode ownerAndMode(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// A table of fixtures: each sets up a folder, runs the tool there, and checks the
// exact output, the status and what the folder holds afterwards.
struct HostileCase {
  const char* label;
  std::function<void(const TempDir&)> setUp;
  std::vector<std::string> arguments;
  std::string out;
  int status;
  std::function<void(const TempDir&)> check;
  std::function<bool()> beforeStart = nullptr;
  bool needsRoot = false;
};

void runCase(const HostileCase& c) {
  SCOPED_TRACE(c.label);
  if (c.needsRoot && ::geteuid() != 0) {
    std::cout << "not root: " << c.label << " skipped\n";
    return;
  }
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // any user may write the folder
  c.setUp(dir);
  const testing::ToolRun run =
      testing::runTool(c.arguments, dir.path(),
                       {.beforeStart = c.beforeStart, .asAnotherUser = c.beforeStart != nullptr});
  EXPECT_EQ(run.out, c.out) << run.err;
  EXPECT_EQ(run.status, c.status);
  c.check(dir);
}

void writeRootFile(const fs::path& path, const std::string& bytes, mode_t mode) {
  writeFile(path, bytes);
  ::chmod(path.c_str(), mode);
}

TEST(HostileFiles, Cases) {
  const std::string group = buildGroupFile({{"a.txt", "member a"}, {"mine.txt", "member mine"}});
  const std::vector<HostileCase> cases = {
      {"extraction by another user does not replace root's file in a folder all may write",
       [&](const TempDir& dir) {
         writeRootFile(dir / "g.dat", group, 0644);
         writeRootFile(dir / "a.txt", "root's", 0644);
         writeRootFile(dir / "mine.txt", "nobody's", 0644);
         ::chown((dir / "mine.txt").c_str(), kNobody, kNoGroup);
       },
       {"g.dat", "*.txt"},
       "Error: Could not write to a.txt\nExtracting mine.txt...\n",
       1,
       [](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "a.txt"), "root's");
         EXPECT_EQ(ownerAndMode(dir / "a.txt").owner, 0u);
         EXPECT_EQ(readFile(dir / "mine.txt"), "member mine");
       },
       becomeNobody,
       true},
      {"--create by another user does not replace root's group file",
       [](const TempDir& dir) {
         writeRootFile(dir / "g.dat", kOldGroup, 0644);
         writeRootFile(dir / "b.txt", "b", 0644);
       },
       {"--create", "g.dat", "b.txt"},
       "Error: Could not write to g.dat\n",
       1,
       [](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "g.dat"), kOldGroup);
         EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"b.txt", "g.dat"}));
       },
       becomeNobody,
       true},
      {"root replacing a user's group file keeps its owner and drops setuid",
       [](const TempDir& dir) {
         writeFile(dir / "g.dat", kOldGroup);
         ::chown((dir / "g.dat").c_str(), kNobody, kNoGroup);
         ::chmod((dir / "g.dat").c_str(), 04755);
         writeFile(dir / "b.txt", "b");
       },
       {"--create", "g.dat", "b.txt"},
       "Adding b.txt...\n",
       0,
       [](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "g.dat"), buildGroupFile({{"b.txt", "b"}}));
         const OwnerAndMode after = ownerAndMode(dir / "g.dat");
         EXPECT_EQ(after.owner, kNobody);
         EXPECT_EQ(after.group, kNoGroup);
         EXPECT_EQ(after.mode, 0755u);
       },
       nullptr,
       true},
      {"a FIFO among the inputs is refused at once",
       [](const TempDir& dir) {
         writeFile(dir / "a.txt", "a");
         ::mkfifo((dir / "p").c_str(), 0644);
       },
       {"--create", "g.dat", "a.txt", "p"},
       "Error: p is not a regular file\n",
       1,
       [](const TempDir& dir) { EXPECT_FALSE(fs::exists(dir / "g.dat")); }},
      {"a file whose size says 0 but that holds bytes",
       [](const TempDir&) {},
       {"--create", "p.dat", "/proc/version"},
       "Adding version...\nError: /proc/version changed while it was read\n"
       "Error: p.dat was not made\n",
       1,
       [](const TempDir& dir) {
         EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{});
       }},
      {"links named as the group file and the list file are not replaced",
       [&](const TempDir& dir) {
         writeFile(dir / "real.dat",
                   buildGroupFile({{"s.dat", "s"}, {"l.lst", "l"}, {"ok.txt", "ok"}}));
         writeFile(dir / "real.lst", "*.*");
         fs::create_symlink("real.dat", dir / "s.dat");
         fs::create_symlink("real.lst", dir / "l.lst");
       },
       {"s.dat", "@l.lst"},
       "Error: Could not write to s.dat\nError: Could not write to l.lst\nExtracting ok.txt...\n",
       1,
       [](const TempDir& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "s.dat"));
         EXPECT_TRUE(fs::is_symlink(dir / "l.lst"));
         EXPECT_EQ(readFile(dir / "real.lst"), "*.*");
         EXPECT_EQ(readFile(dir / "ok.txt"), "ok");
       }},
      {"an input that cannot be opened for want of descriptors",
       [](const TempDir& dir) {
         writeFile(dir / "a.txt", "a");
         writeFile(dir / "g.dat", kOldGroup);
       },
       {"--create", "g.dat", "a.txt"},
       "Adding a.txt...\nError: a.txt could not be opened\nError: g.dat was not changed\n",
       1,
       [](const TempDir& dir) { EXPECT_EQ(readFile(dir / "g.dat"), kOldGroup); },
       [] {
         // 0, 1 and 2, the group file's folder, the locked group file (where
         // the group file itself is locked) and the new group file: no
         // descriptor is left for an input.
         ::close_range(3, ~0u, 0);
         const rlim_t most = TAVORNIK_HAVE_OFD_LOCKS ? 6 : 5;
         const rlimit limit{most, most};
         return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
       }},
  };
  for (const HostileCase& c : cases) runCase(c);
}

// A group file name of 250 bytes (a valid name, too long to be part of a
// temporary name beside it), made and then replaced.
TEST(HostileFiles, AGroupFileWithALongNameIsMadeAndReplaced) {
  TempDir dir;
  const std::string name(250, 'g');
  writeFile(dir / "a.txt", "a");
  writeFile(dir / "b.txt", "bb");
  for (const char* input : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(input);
    const testing::ToolRun run = testing::runTool({"--create", name, input}, dir.path());
    EXPECT_EQ(run.out, std::string("Adding ") + input + "...\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir / name), buildGroupFile({{input, readFile(dir / input)}}));
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"a.txt", "b.txt", name}));
  }
}

// An input swapped for a FIFO or for another file of its size, or grown (small,
// or past the buffer), after it was checked and before it is opened: the run is held on a standard
// output nobody reads (4096 "Adding" lines overflow the pipe) while the last input is changed. The
// FIFO has no writer, so an open that waited would never return; a watchdog ends such a run.
TEST(HostileFiles, AnInputChangedAfterTheCheckIsRefused) {
  if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall";
  for (const std::string change :
       {"swapped for a FIFO", "grown", "swapped for a file of its size", "over 64 KiB, grown",
        "over 64 KiB, swapped for a file of its size"}) {
    SCOPED_TRACE(change);
    TempDir dir;
    testing::writeNumberedInputs(dir.path(), 4096);
    const fs::path last = dir / "in" / "M4095.DAT";
    const bool big = change.rfind("over 64 KiB", 0) == 0;
    if (big) writeFile(last, std::string(100000, 'x'));
    std::atomic<bool> finished{false};
    std::thread watchdog;
    auto changeLast = [&](pid_t tool) {
      testing::waitUntilWaiting(tool);
      if (change.find("grown") != std::string::npos) {
        std::ofstream(last, std::ios::app) << "more";
      } else if (change.find("file of its size") != std::string::npos) {
        // Made beside it first, so that it is another file (not the old one's
        // number given again), then renamed over it.
        writeFile(dir / "in" / "other", std::string(fs::file_size(last), 'y'));
        fs::rename(dir / "in" / "other", last);
      } else {
        fs::remove(last);
        ::mkfifo(last.c_str(), 0644);
      }
      watchdog = std::thread([tool, &finished] {
        for (int i = 0; i < 200 && !finished; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!finished) ::kill(tool, SIGKILL);
      });
    };
    const testing::ToolRun run = testing::runTool({"--create", "g.dat", "@all.lst"}, dir.path(),
                                                  {.whileRunning = changeLast});
    finished = true;
    if (watchdog.joinable()) watchdog.join();
    EXPECT_EQ(run.signal, 0) << "the run hung";
    EXPECT_EQ(run.status, 1);
    const std::string tail =
        "Adding M4095.DAT...\nError: in/M4095.DAT changed while it was read\n"
        "Error: g.dat was not made\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_FALSE(fs::exists(dir / "g.dat"));
  }
}

// An interrupt while a list file is being opened (a FIFO that nobody writes) cuts
// the open short: that is no failed open, so there is nothing to say about the
// file, and the run ends by the signal.
TEST(HostileFiles, AnInterruptedOpenOfAListFileSaysNothing) {
  if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall";
  const std::vector<std::vector<std::string>> commands = {
      {"g.dat", "@fifo.lst"},
      {"--create", "new.dat", "@fifo.lst"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    TempDir dir;
    writeFile(dir / "g.dat", buildGroupFile({{"a.txt", "a"}}));
    ASSERT_EQ(::mkfifo((dir / "fifo.lst").c_str(), 0644), 0);
    auto interrupt = [](pid_t tool) {
      testing::waitUntilWaiting(tool);
      ::kill(tool, SIGINT);
    };
    const testing::ToolRun run = testing::runTool(command, dir.path(), {.whileRunning = interrupt});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"fifo.lst", "g.dat"}));
  }
}

}  // namespace
}  // namespace tavornik
