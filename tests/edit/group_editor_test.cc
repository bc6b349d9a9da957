// Changing a group file in place: --add replaces members of a file's name at
// their place and appends the others; --delete removes the selected members. Both
// refuse damaged group files and leave the old group file byte for byte on any
// failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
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
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kGroup =
    buildGroupFile({{"A.TXT", "aaa"}, {"MAP.DAT", "old map"}, {"Z.BIN", "zz"}});

struct EditCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string out;
  int status;
  std::string group;  // what g.dat holds afterwards
  std::function<void(const TempDir&)> setUp = [](const TempDir&) {};
};

TEST(EditGroupFile, Cases) {
  const std::string truncated = kGroup.substr(0, kGroup.size() - 1);
  const EditCase cases[] = {
      {"--add replaces a member of the file's name at its place, appends the rest",
       {"--add", "g.dat", "map.dat", "NEW.TXT"},
       "Replacing map.dat...\nAdding NEW.TXT...\n",
       0,
       buildGroupFile(
           {{"A.TXT", "aaa"}, {"map.dat", "new map!"}, {"Z.BIN", "zz"}, {"NEW.TXT", "new"}})},
      {"--add with a list file and --quiet",
       {"--quiet", "--add", "g.dat", "@add.lst"},
       "",
       0,
       buildGroupFile(
           {{"A.TXT", "aaa"}, {"MAP.DAT", "old map"}, {"Z.BIN", "zz"}, {"NEW.TXT", "new"}}),
       [](const TempDir& dir) { writeFile(dir / "add.lst", "NEW.TXT\n"); }},
      {"--add makes a group file that does not exist",
       {"--add", "other.dat", "NEW.TXT"},
       "Adding NEW.TXT...\n",
       0,
       kGroup},
      {"--add refuses every problem, in argument order",
       {"--add", "g.dat", "NONE.TXT", "LONGNAME9.TXT", "g.dat"},
       "Error: NONE.TXT could not be opened\nError: LONGNAME9.TXT is not a DOS 8.3 name\n"
       "Error: g.dat is the group file itself\n",
       1,
       kGroup,
       [](const TempDir& dir) { writeFile(dir / "LONGNAME9.TXT", "x"); }},
      {"--add to a group file of 4096 members refuses one more",
       {"--add", "g.dat", "NEW.TXT"},
       "Error: NEW.TXT: a group file holds at most 4096 files\n",
       1,
       "",  // not checked: the full group
       [](const TempDir& dir) {
         std::vector<testing::TestMember> members;
         for (int i = 0; i < 4096; ++i) members.push_back({"M" + std::to_string(i), ""});
         writeFile(dir / "g.dat", buildGroupFile(members));
       }},
      {"--add refuses a group file that is not valid",
       {"--add", "g.dat", "NEW.TXT"},
       "Error: g.dat not a valid group file\n",
       1,
       "not a group file",
       [](const TempDir& dir) { writeFile(dir / "g.dat", "not a group file"); }},
      {"--delete refuses a group file whose header is cut short",
       {"--delete", "g.dat", "*.*"},
       "Error: g.dat not a valid group file\n",
       1,
       std::string("Tarnquavelix\0\0", 14),
       [](const TempDir& dir) { writeFile(dir / "g.dat", std::string("Tarnquavelix\0\0", 14)); }},
      {"--add refuses a truncated group file, naming the first member it cuts",
       {"--add", "g.dat", "NEW.TXT"},
       "Error: Z.BIN is truncated in group file\n",
       1,
       truncated,
       [&](const TempDir& dir) { writeFile(dir / "g.dat", truncated); }},
      {"--delete removes the selected members",
       {"--delete", "g.dat", "*.txt", "z.bin"},
       "Deleting A.TXT...\nDeleting Z.BIN...\n",
       0,
       buildGroupFile({{"MAP.DAT", "old map"}})},
      {"--delete of every member leaves an empty group file",
       {"--delete", "g.dat", "*.*"},
       "Deleting A.TXT...\nDeleting MAP.DAT...\nDeleting Z.BIN...\n",
       0,
       buildGroupFile({})},
      {"--delete that selects nothing leaves the group file",
       {"--delete", "g.dat", "NOPE.*"},
       "No files found in group file with those names\n",
       1,
       kGroup},
      {"--delete refuses a truncated group file",
       {"--delete", "g.dat", "A.TXT"},
       "Error: Z.BIN is truncated in group file\n",
       1,
       truncated,
       [&](const TempDir& dir) { writeFile(dir / "g.dat", truncated); }},
      {"--delete of a group file that does not exist",
       {"--delete", "none.dat", "A.TXT"},
       "Error: none.dat could not be opened\n",
       1,
       kGroup},
      {"--add keeps a kept entry's name field byte for byte, bytes after a zero included",
       {"--add", "g.dat", "NEW.TXT"},
       "Adding NEW.TXT...\n",
       0,
       buildGroupFile({{std::string("AB\0XYZW.DAT", 11), "kept"}, {"NEW.TXT", "new"}}),
       [](const TempDir& dir) {
         writeFile(dir / "g.dat", buildGroupFile({{std::string("AB\0XYZW.DAT", 11), "kept"}}));
       }},
      {"--delete of a middle member keeps the next member's bytes under its name",
       {"--delete", "g.dat", "MAP.DAT"},
       "Deleting MAP.DAT...\n",
       0,
       buildGroupFile({{"A.TXT", "aaa"}, {"Z.BIN", "zz"}})},
      {"--delete with a list file that cannot be read changes nothing",
       {"--delete", "g.dat", "A.TXT", "@none.lst"},
       "Error: none.lst could not be opened\n",
       1,
       kGroup},
      {"--delete of a read-only group file refuses before any Deleting line",
       {"--delete", "g.dat", "A.TXT"},
       "Error: Could not write to g.dat\n",
       1,
       kGroup,
       [](const TempDir& dir) { fs::permissions(dir / "g.dat", fs::perms::owner_read); }},
      {"--create refuses a typed name that is not UTF-8 (a list word may be code page 437)",
       {"--create", "g.dat", "\x82T.TXT"},
       "Error: ?T.TXT is not a DOS 8.3 name\n",
       1,
       kGroup,
       [](const TempDir& dir) { writeFile(dir / "\x82T.TXT", "raw"); }},
      {"--create takes the same bytes from a list file as code page 437",
       {"--create", "g.dat", "@raw.lst"},
       "Adding \xC3\xA9T.TXT...\n",
       0,
       buildGroupFile({{"\x82T.TXT", "raw"}}),
       [](const TempDir& dir) {
         writeFile(dir / "\x82T.TXT", "raw");
         writeFile(dir / "raw.lst", "\x82T.TXT\n");
       }},
      {"--delete refuses a FIFO",
       {"--delete", "p", "A.TXT"},
       "Error: Could not write to p\n",
       1,
       kGroup,
       [](const TempDir& dir) { ::mkfifo((dir / "p").c_str(), 0644); }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "g.dat", kGroup);
    writeFile(dir / "map.dat", "new map!");
    writeFile(dir / "NEW.TXT", "new");
    c.setUp(dir);
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    if (!c.group.empty()) {
      EXPECT_EQ(readFile(dir / "g.dat"), c.group);
    }
    if (c.arguments[1] == "other.dat") {
      EXPECT_EQ(readFile(dir / "other.dat"), buildGroupFile({{"NEW.TXT", "new"}}));
    }
  }
}

// The new group file keeps the old one's permission bits, and a failed write
// leaves the old one byte for byte.
TEST(EditGroupFile, KeepsModeAndLeavesTheOldFileOnFailure) {
  TempDir dir;
  writeFile(dir / "g.dat", kGroup);
  fs::permissions(dir / "g.dat", fs::perms(0640));
  writeFile(dir / "NEW.TXT", "new");
  testing::ToolRun run = testing::runTool({"--add", "g.dat", "NEW.TXT"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fs::status(dir / "g.dat").permissions(), fs::perms(0640));

  const std::string before = readFile(dir / "g.dat");
  writeFile(dir / "BIG.BIN", std::string(300000, 'b'));
  run = testing::runTool({"--add", "g.dat", "BIG.BIN"}, dir.path(), {.fileSizeLimit = 100000});
  EXPECT_EQ(run.out,
            "Adding BIG.BIN...\nWrite error (drive full?)\nError: g.dat was not changed\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir / "g.dat"), before);
  EXPECT_EQ(testing::listDirectory(dir.path()),
            (std::vector<std::string>{"BIG.BIN", "NEW.TXT", "g.dat"}));
}

// Two runs that change one group file at the same time both land: the second
// waits for the first and changes what it left. Every pair starts together; the
// group file afterwards is what one order or the other of the two runs makes.
TEST(EditGroupFile, ConcurrentChangesBothLand) {
  const std::string abc = buildGroupFile({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
  const struct {
    const char* label;
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> outcomes;  // the group file after either order
    bool newGroupFile = false;          // no group file before the pair
  } kinds[] = {
      {"--add and --add",
       {"--add", "g.dat", "X.TXT"},
       {"--add", "g.dat", "Y.TXT"},
       {buildGroupFile(
            {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"X.TXT", "x"}, {"Y.TXT", "y"}}),
        buildGroupFile(
            {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"Y.TXT", "y"}, {"X.TXT", "x"}})}},
      {"--add and --delete",
       {"--add", "g.dat", "X.TXT"},
       {"--delete", "g.dat", "A.TXT"},
       {buildGroupFile({{"B.TXT", "b"}, {"C.TXT", "c"}, {"X.TXT", "x"}})}},
      {"--create over a group file being changed",
       {"--add", "g.dat", "X.TXT"},
       {"--create", "g.dat", "Y.TXT"},
       {buildGroupFile({{"Y.TXT", "y"}, {"X.TXT", "x"}}), buildGroupFile({{"Y.TXT", "y"}})}},
      {"--create and --add of a new group file",
       {"--create", "g.dat", "X.TXT"},
       {"--add", "g.dat", "Y.TXT"},
       {buildGroupFile({{"X.TXT", "x"}, {"Y.TXT", "y"}}), buildGroupFile({{"X.TXT", "x"}})},
       true},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.label);
    int lost = 0;
    for (int pair = 0; pair < 100; ++pair) {
      TempDir dir;
      if (!kind.newGroupFile) writeFile(dir / "g.dat", abc);
      writeFile(dir / "X.TXT", "x");
      writeFile(dir / "Y.TXT", "y");
      testing::ToolRun first;
      testing::ToolRun second;
      std::thread other([&] { second = testing::runTool(kind.second, dir.path()); });
      first = testing::runTool(kind.first, dir.path());
      other.join();
      EXPECT_EQ(first.status, 0) << first.out;
      EXPECT_EQ(second.status, 0) << second.out;
      const std::string group = readFile(dir / "g.dat");
      if (std::find(kind.outcomes.begin(), kind.outcomes.end(), group) == kind.outcomes.end()) {
        ++lost;
      }
      EXPECT_EQ(testing::listDirectory(dir.path()),
                (std::vector<std::string>{"X.TXT", "Y.TXT", "g.dat"}));
    }
    EXPECT_EQ(lost, 0) << "pairs of 100 where one change was lost";
  }
}

// Three runs at once: one that waited for the first finds the name given to the
// first's new group file, which a third may have locked meanwhile, and takes its
// turn after that one too. Every change lands, in one order or another.
TEST(EditGroupFile, ThreeConcurrentChangesAllLand) {
  const std::vector<std::string> names = {"X.TXT", "Y.TXT", "Z.TXT"};
  std::vector<std::string> outcomes;
  std::vector<std::string> order = names;
  do {
    std::vector<testing::TestMember> members = {{"A.TXT", "a"}};
    for (const std::string& name : order) members.push_back({name, name});
    outcomes.push_back(buildGroupFile(members));
  } while (std::next_permutation(order.begin(), order.end()));
  int lost = 0;
  for (int triple = 0; triple < 100; ++triple) {
    TempDir dir;
    writeFile(dir / "g.dat", buildGroupFile({{"A.TXT", "a"}}));
    for (const std::string& name : names) writeFile(dir / name, name);
    testing::ToolRun runs[3];
    std::vector<std::thread> others;
    for (int i = 1; i < 3; ++i) {
      others.emplace_back([&, i] {
        runs[i] = testing::runTool({"--add", "g.dat", names[i]}, dir.path());
      });
    }
    runs[0] = testing::runTool({"--add", "g.dat", names[0]}, dir.path());
    for (std::thread& other : others) other.join();
    for (const testing::ToolRun& run : runs) EXPECT_EQ(run.status, 0) << run.out;
    const std::string group = readFile(dir / "g.dat");
    if (std::find(outcomes.begin(), outcomes.end(), group) == outcomes.end()) ++lost;
  }
  EXPECT_EQ(lost, 0) << "triples of 100 where a change was lost";
}

// The lock of a change cannot be held against it by anyone who may only read the
// group file or its folder: a lock of the folder, a flock of the group file and a
// read lock of it (each needs only read access) delay no change; every run ends at
// once, with its change in place.
TEST(EditGroupFile, LocksThatNeedOnlyReadAccessDelayNoChange) {
  const std::string abc = buildGroupFile({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
  const struct {
    const char* label;
    std::function<bool(int folder, int group)> hold;
  } locks[] = {
      {"the folder's flock", [](int folder, int) { return ::flock(folder, LOCK_EX) == 0; }},
      {"a shared flock of the folder",
       [](int folder, int) { return ::flock(folder, LOCK_SH) == 0; }},
      {"the group file's flock", [](int, int group) { return ::flock(group, LOCK_EX) == 0; }},
      {"a read lock of the group file (fcntl)",
       [](int, int group) {
         struct flock whole {};
         whole.l_type = F_RDLCK;
         whole.l_whence = SEEK_SET;
         return ::fcntl(group, F_SETLK, &whole) == 0;
       }},
      {"a read lock of the group file (open file description)",
       [](int, int group) {
         struct flock whole {};
         whole.l_type = F_RDLCK;
         whole.l_whence = SEEK_SET;
         return ::fcntl(group, F_OFD_SETLK, &whole) == 0;
       }},
  };
  const struct {
    std::vector<std::string> arguments;
    std::string made;
  } runs[] = {
      {{"--add", "g.dat", "X.TXT"},
       buildGroupFile({{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"X.TXT", "x"}})},
      {{"--delete", "g.dat", "A.TXT"}, buildGroupFile({{"B.TXT", "b"}, {"C.TXT", "c"}})},
      {{"--create", "g.dat", "X.TXT"}, buildGroupFile({{"X.TXT", "x"}})},
  };
  for (const auto& lock : locks) {
    // Without locks of open file descriptions, changes take turns under the
    // folder's lock, which anyone who may read the folder can hold (README).
    if (!TAVORNIK_HAVE_OFD_LOCKS && std::string(lock.label).find("folder") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(lock.label);
    for (const auto& run : runs) {
      SCOPED_TRACE(run.arguments[0]);
      TempDir dir;
      writeFile(dir / "g.dat", abc);
      writeFile(dir / "X.TXT", "x");
      const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int group = ::open((dir / "g.dat").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_TRUE(lock.hold(folder, group));
      // A run that waits for the lock is ended after five seconds.
      const testing::ToolRun tool =
          testing::runTool(run.arguments, dir.path(), {.whileRunning = [](int pid) {
                             for (int i = 0; i < 500; ++i) {
                               siginfo_t info{};
                               if (::waitid(P_PID, static_cast<id_t>(pid), &info,
                                            WEXITED | WNOHANG | WNOWAIT) == 0 &&
                                   info.si_pid != 0) {
                                 return;
                               }
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                             }
                             ::kill(pid, SIGKILL);
                           }});
      EXPECT_EQ(tool.status, 0) << tool.out;
      EXPECT_EQ(readFile(dir / "g.dat"), run.made);
      ::close(group);
      ::close(folder);
    }
  }
}

// The group file's folder is opened once: a folder on the path that is swapped
// for a link while the run waits (here, in the open of a list file that is a FIFO,
// after the folder was opened) leads the new group file nowhere else. Tried 200
// times; the folder it leads to must stay empty every time.
TEST(EditGroupFile, AFolderSwappedForALinkDuringTheRunLeadsNowhereElse) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  writeFile(dir / "F.TXT", "f");
  int swapped = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    fs::create_directory(dir / "d");
    ASSERT_EQ(::mkfifo((dir / "list").c_str(), 0600), 0);
    const std::vector<std::string> arguments = {attempt % 2 == 0 ? "--create" : "--add", "d/g.dat",
                                                "@list"};
    const testing::ToolRun run =
        testing::runTool(arguments, dir.path(), {.whileRunning = [&](int tool) {
                           if (!testing::waitUntilWaiting(tool)) return;
                           fs::rename(dir / "d", dir / "d.old");
                           fs::create_directory_symlink("elsewhere", dir / "d");
                           ++swapped;
                           testing::writeFile(dir / "list", "F.TXT\n");
                         }});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(testing::listDirectory(dir / "elsewhere"), std::vector<std::string>{});
    EXPECT_EQ(readFile(dir / "d.old" / "g.dat"), buildGroupFile({{"F.TXT", "f"}}));
    fs::remove(dir / "d");
    fs::remove_all(dir / "d.old");
    fs::remove(dir / "list");
    for (const std::string& file : testing::listDirectory(dir / "elsewhere")) {
      fs::remove(dir / "elsewhere" / file);
    }
  }
  EXPECT_EQ(swapped, 200);
}

}  // namespace
}  // namespace tavornik
