// Creating group files where only a POSIX process environment can make the fault:
// a file-size limit, an interrupt.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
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
using testing::writeFile;

const std::string kOldGroup = testing::oldGroupFile();

bool holdsFileOfAtLeast(pid_t pid, uint64_t size) {
  for (uint64_t held : testing::openFileSizes(pid)) {
    if (held >= size) return true;
  }
  return false;
}

// Replacing an existing group file: what it keeps, and which file a name means.
TEST(Create, ReplacesTheFileTheNameMeans) {
  struct Case {
    const char* label;
    std::string groupName;  // as given on the command line
    std::function<void(const TempDir&)> setUp;
    std::string message;
    int status;
    std::function<void(const TempDir&)> check;
    std::string input = "F.TXT";  // the file to store
  };
  const std::string made = buildGroupFile({{"F.TXT", "f"}});
  auto isLinkTo = [](const fs::path& link, const char* target) {
    return fs::is_symlink(link) && fs::read_symlink(link) == target;
  };
  const Case cases[] = {
      {"a replaced group file keeps its permission bits", "G.DAT",
       [](const TempDir& dir) { fs::permissions(dir / "G.DAT", fs::perms(0640)); },
       "Adding F.TXT...\n", 0,
       [&](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "G.DAT"), made);
         EXPECT_EQ(fs::status(dir / "G.DAT").permissions(), fs::perms(0640));
       }},
      {"leading blanks of the group file's name are passed over", "  G.DAT", [](const TempDir&) {},
       "Adding F.TXT...\n", 0,
       [&](const TempDir& dir) {
         EXPECT_EQ(readFile(dir / "G.DAT"), made);
         EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"F.TXT", "G.DAT"}));
       }},
      {"a link is followed, and stays a link", "link.dat",
       [](const TempDir& dir) { fs::create_symlink("G.DAT", dir / "link.dat"); },
       "Adding F.TXT...\n", 0,
       [&](const TempDir& dir) {
         EXPECT_TRUE(isLinkTo(dir / "link.dat", "G.DAT"));
         EXPECT_EQ(readFile(dir / "G.DAT"), made);
       }},
      {"a link in another folder leads from its own folder", "sub/link.dat",
       [](const TempDir& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("../G.DAT", dir / "sub" / "link.dat");
       },
       "Adding F.TXT...\n", 0,
       [&](const TempDir& dir) {
         EXPECT_TRUE(isLinkTo(dir / "sub" / "link.dat", "../G.DAT"));
         EXPECT_EQ(readFile(dir / "G.DAT"), made);
         EXPECT_EQ(listDirectory(dir / "sub"), (std::vector<std::string>{"link.dat"}));
       }},
      {"a chain of links is followed to its end, each from its own folder", "one.dat",
       [](const TempDir& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub/two.dat", dir / "one.dat");
         fs::create_symlink("../G.DAT", dir / "sub" / "two.dat");
       },
       "Adding F.TXT...\n", 0,
       [&](const TempDir& dir) {
         EXPECT_TRUE(isLinkTo(dir / "one.dat", "sub/two.dat"));
         EXPECT_TRUE(isLinkTo(dir / "sub" / "two.dat", "../G.DAT"));
         EXPECT_EQ(readFile(dir / "G.DAT"), made);
       }},
      {"a link to a file that does not exist makes that file", "link.dat",
       [](const TempDir& dir) { fs::create_symlink("NEW.DAT", dir / "link.dat"); },
       "Adding F.TXT...\n", 0,
       [&](const TempDir& dir) {
         EXPECT_TRUE(isLinkTo(dir / "link.dat", "NEW.DAT"));
         EXPECT_EQ(readFile(dir / "NEW.DAT"), made);
         EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
       }},
      {"a link to a read-only file is refused, and stays", "link.dat",
       [](const TempDir& dir) {
         fs::create_symlink("G.DAT", dir / "link.dat");
         fs::permissions(dir / "G.DAT", fs::perms(0444));
       },
       "Error: Could not write to link.dat\n", 1,
       [&](const TempDir& dir) {
         EXPECT_TRUE(isLinkTo(dir / "link.dat", "G.DAT"));
         EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
       }},
      // A backslash is part of a file's name here, and no DOS name holds one.
      {"a file named with a backslash is not a DOS name", "G.DAT",
       [](const TempDir& dir) { writeFile(dir / "a\\b.txt", "x"); },
       "Error: a\\b.txt is not a DOS 8.3 name\n", 1,
       [&](const TempDir& dir) { EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup); }, "a\\b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    testing::writeOldGroupAndInput(dir.path());
    c.setUp(dir);
    const testing::ToolRun run = testing::runTool({"--create", c.groupName, c.input}, dir.path());
    EXPECT_EQ(run.out, c.message);
    EXPECT_EQ(run.status, c.status);
    c.check(dir);
  }
}

TEST(Create, AWriteErrorLeavesTheOldGroupFile) {
  TempDir dir;
  writeFile(dir / "G.DAT", kOldGroup);
  writeFile(dir / "BIG.BIN", std::string(300000, 'b'));
  const testing::ToolRun run =
      testing::runTool({"--create", "G.DAT", "BIG.BIN"}, dir.path(), {.fileSizeLimit = 100000});
  EXPECT_EQ(run.out,
            "Adding BIG.BIN...\nWrite error (drive full?)\nError: G.DAT was not changed\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"BIG.BIN", "G.DAT"}));
  EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
}

// An interrupt while the group file is written: the tool is held on a standard
// output that nobody reads (the "Adding" lines of 4096 files overflow the pipe)
// and then interrupted.
TEST(Create, AnInterruptLeavesTheOldGroupFile) {
  TempDir dir;
  writeFile(dir / "G.DAT", kOldGroup);
  testing::writeNumberedInputs(dir.path(), 4096);
  const std::vector<std::string> before = testing::listDirectory(dir.path());
  auto interrupt = [&](pid_t tool) {
    // Wait until the new group file holds its directory (64 KiB), so that the
    // interrupt lands while members are added.
    for (int i = 0; i < 500 && !holdsFileOfAtLeast(tool, 16 + 4096 * 16); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(tool, SIGINT);
  };
  const testing::ToolRun run =
      testing::runTool({"--create", "G.DAT", "@all.lst"}, dir.path(), {.whileRunning = interrupt});
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(testing::listDirectory(dir.path()), before);
  EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
}

// --create killed at random moments: the group file holds its old bytes or the
// whole new group, and nothing else is left, but for one file named after the
// group file if the kill lands in the two calls that put the new group in place
// (it holds the whole new group then). Where the file system has no unnamed files
// (nor hard links or rename flags), the new group is written under that name from
// the start: a kill may then leave it unfinished, as the README says, and the
// group file itself still holds the old or the whole new group.
TEST(Create, AKilledRunLeavesTheOldGroupFileOrTheWholeNewOne) {
  for (const bool fallback : {false, true}) {
    SCOPED_TRACE(fallback ? "no unnamed files, hard links or rename flags" : "unnamed files");
    const std::function<bool()> refusals = [fallback] {
      return !fallback || testing::refuseLinksAndRenameFlags(true);
    };
    TempDir dir;
    std::vector<std::string> arguments = {"--create", "G.DAT"};
    for (int i = 0; i < 20; ++i) {
      const std::string name = "S" + std::to_string(i) + ".DAT";
      writeFile(dir / name, std::string(5000 + i, static_cast<char>('a' + i)));
      arguments.push_back(name);
      if (i == 10) {
        writeFile(dir / "BIG.BIN", std::string(size_t{64} << 20, 'b'));
        arguments.push_back("BIG.BIN");
      }
    }
    fs::remove(dir / "G.DAT");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(testing::runTool(arguments, dir.path(), {.beforeStart = refusals}).status, 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string newGroup = readFile(dir / "G.DAT");
    std::vector<std::string> files = testing::listDirectory(dir.path());

    std::mt19937 random(54321);
    int killedRuns = 0;
    for (int run = 0; run < 60; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      writeFile(dir / "G.DAT", kOldGroup);
      const std::chrono::microseconds delay(random() % (whole.count() + 1));
      const auto runStart = std::chrono::steady_clock::now();
      const testing::ToolRun result = testing::runTool(
          arguments, dir.path(), {.beforeStart = refusals, .whileRunning = [&](int tool) {
                                    std::this_thread::sleep_for(delay);
                                    ::kill(tool, SIGKILL);
                                  }});
      if (result.signal == SIGKILL) {
        ++killedRuns;
      } else {
        // The run beat the kill: aim within the time it took, however busy the machine.
        whole = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - runStart);
      }
      const std::string group = readFile(dir / "G.DAT");
      EXPECT_TRUE(group == kOldGroup || group == newGroup) << group.size() << " other bytes";
      int leftovers = 0;
      for (const std::string& file : testing::listDirectory(dir.path())) {
        if (std::find(files.begin(), files.end(), file) != files.end()) continue;
        ++leftovers;
        EXPECT_EQ(file.rfind(".G.DAT.tavornik-", 0), 0u) << "unexpected file " << file;
        // With unnamed files the new group file has a name only once it is
        // whole, and the old one goes under a temporary name in the same step
        // that puts the new one in place: what is left is one or the other.
        if (!fallback && TAVORNIK_HAVE_O_TMPFILE) {
          const std::string left = readFile(dir / file);
          EXPECT_TRUE(left == newGroup || left == kOldGroup) << file;
        }
        fs::remove(dir / file);
      }
      EXPECT_LE(leftovers, 1);
    }
    EXPECT_GT(killedRuns, 20);
  }
}

// The rename is the point of no return: a run interrupted at a random moment
// either ends by the signal with the old group file, or ends 0 with the new one;
// never by the signal with the new one in place.
TEST(Create, AnInterruptedRunEndsByTheSignalOnlyWithTheOldGroupFile) {
  TempDir dir;
  std::vector<std::string> arguments = {"--create", "G.DAT"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    writeFile(dir / name, std::string(3000, static_cast<char>(i)));
    arguments.push_back(name);
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::runTool(arguments, dir.path()).status, 0);
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const std::string newGroup = readFile(dir / "G.DAT");
  std::mt19937 random(777);
  int interrupted = 0;
  for (int run = 0; run < 120; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    writeFile(dir / "G.DAT", kOldGroup);
    const std::chrono::microseconds delay(random() % (whole.count() + 1));
    const testing::ToolRun result =
        testing::runTool(arguments, dir.path(), {.whileRunning = [&](int tool) {
                           std::this_thread::sleep_for(delay);
                           ::kill(tool, SIGINT);
                         }});
    if (result.signal == SIGINT) {
      ++interrupted;
      EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(readFile(dir / "G.DAT"), newGroup);
      whole = whole * 9 / 10;
    }
  }
  EXPECT_GT(interrupted, 20);
}

// Messages that cannot be written (standard output on a full device) are found
// before the rename: the old group file stays and the run ends 1.
TEST(Create, MessagesThatCannotBeWrittenLeaveTheOldGroupFile) {
  TempDir dir;
  writeFile(dir / "G.DAT", kOldGroup);
  writeFile(dir / "A.TXT", "a");
  const testing::ToolRun run =
      testing::runTool({"--create", "G.DAT", "A.TXT"}, dir.path(), {.outputFile = "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tavornik: standard output: No space left on device\n");
  EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"A.TXT", "G.DAT"}));
}

// Sets fs.protected_symlinks, the kernel's guard of links in shared folders, and
// puts the old value back when it goes. Only root may; elsewhere it stays.
struct ProtectedSymlinks {
  std::string old;
  explicit ProtectedSymlinks(const char* value) {
    old = readFile("/proc/sys/fs/protected_symlinks");
    if (FILE* file = std::fopen("/proc/sys/fs/protected_symlinks", "w")) {
      std::fputs(value, file);
      std::fclose(file);
    }
  }
  ~ProtectedSymlinks() {
    if (FILE* file = std::fopen("/proc/sys/fs/protected_symlinks", "w")) {
      std::fputs(old.c_str(), file);
      std::fclose(file);
    }
  }
};

// Who owns a link in a shared folder, who owns that folder, and whether the
// link is followed then.
struct LinkOwner {
  const char* label;
  uid_t linkOwner;
  uid_t folderOwner;
  bool followed;
};

std::vector<LinkOwner> linkOwners() {
  constexpr uid_t kOther = 65534;  // nobody
  return {
      {"the caller's own link", ::geteuid(), ::geteuid(), true},
      {"another user's link", kOther, ::geteuid(), false},
      {"the folder owner's link", kOther, kOther, true},
  };
}

// Runs `body` for each owner of a link that this user can make, with the
// kernel's own guard off and on.
void forEachGuardAndOwner(const std::function<void(const LinkOwner&)>& body) {
  for (const char* guard : {"0", "1"}) {
    const ProtectedSymlinks setting(guard);
    SCOPED_TRACE(std::string("fs.protected_symlinks now ") +
                 readFile("/proc/sys/fs/protected_symlinks"));
    for (const LinkOwner& owner : linkOwners()) {
      if (::geteuid() != 0 && owner.linkOwner != ::geteuid()) continue;
      SCOPED_TRACE(owner.label);
      body(owner);
    }
  }
}

// A group file named by a link in a sticky, world-writable folder (/tmp) that
// another user owns is never followed, whether or not the kernel's own guard is
// on: --create, --add and --delete through it say so and change nothing. The
// caller's own link, and one the folder's owner made, are followed. Another user's
// link can only be made by root; as anyone else only the caller's own is tried.
TEST(Create, ALinkAnotherUserPutInASharedFolderIsNotFollowed) {
  const bool root = ::geteuid() == 0;
  const std::vector<std::vector<std::string>> runs = {
      {"--create", "shared/x.dat", "F.TXT"},
      {"--add", "shared/x.dat", "F.TXT"},
      {"--delete", "shared/x.dat", "A.TXT"},
  };
  const std::string old = buildGroupFile({{"A.TXT", "a"}});
  forEachGuardAndOwner([&](const LinkOwner& owner) {
    for (const std::vector<std::string>& arguments : runs) {
      SCOPED_TRACE(arguments[0]);
      TempDir dir;
      fs::permissions(dir.path(), fs::perms(0755));
      fs::create_directory(dir / "shared");
      writeFile(dir / "target.dat", old);
      writeFile(dir / "F.TXT", "f");
      fs::create_symlink(dir / "target.dat", dir / "shared" / "x.dat");
      ASSERT_EQ(::lchown((dir / "shared" / "x.dat").c_str(), owner.linkOwner, -1), 0);
      ASSERT_EQ(::chown((dir / "shared").c_str(), owner.folderOwner, -1), 0);
      fs::permissions(dir / "shared", fs::perms(01777));
      const testing::ToolRun run = testing::runTool(arguments, dir.path());
      EXPECT_TRUE(fs::is_symlink(dir / "shared" / "x.dat"));
      if (owner.followed) {
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(readFile(dir / "target.dat"), old);
      } else {
        EXPECT_EQ(run.out, "Error: Could not write to shared/x.dat\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(readFile(dir / "target.dat"), old);
        EXPECT_EQ(listDirectory(dir / "shared"), std::vector<std::string>{"x.dat"});
      }
    }
  });
  if (!root)
    GTEST_SKIP() << "only the caller's own link was tried: making another user's needs root";
}

// The same rule holds for every link on the way, not only the group file's own: a
// link to a folder that another user put in a shared folder leads --create,
// --add, --delete and --directory nowhere, and nothing is written where it
// points; the caller's own link and the folder owner's are followed. Also a link
// in the middle of a chain, and one named by a relative link.
TEST(Create, ALinkToAFolderAnotherUserPutInASharedFolderIsNotFollowed) {
  const bool root = ::geteuid() == 0;
  const std::string old = buildGroupFile({{"A.TXT", "a"}});
  const struct {
    std::vector<std::string> arguments;
    std::string refusal;
  } runs[] = {
      {{"--create", "shared/d/g.dat", "F.TXT"}, "Error: Could not write to shared/d/g.dat\n"},
      {{"--add", "shared/d/g.dat", "F.TXT"}, "Error: Could not write to shared/d/g.dat\n"},
      {{"--delete", "shared/d/g.dat", "A.TXT"}, "Error: Could not write to shared/d/g.dat\n"},
      {{"--add", "via/g.dat", "F.TXT"}, "Error: Could not write to via/g.dat\n"},
      {{"--directory", "shared/d", "e.dat", "*.*"}, "Error: folder shared/d could not be opened\n"},
      {{"--directory", "shared/d/", "e.dat", "*.*"},
       "Error: folder shared/d/ could not be opened\n"},
      {{"--directory", "via", "e.dat", "*.*"}, "Error: folder via could not be opened\n"},
      {{"--directory", "shared/d/new", "e.dat", "*.*"},
       "Error: folder shared/d/new could not be opened\n"},
  };
  forEachGuardAndOwner([&](const LinkOwner& owner) {
    for (const auto& run : runs) {
      SCOPED_TRACE(run.arguments[0] + " " + run.arguments[1]);
      TempDir dir;
      fs::permissions(dir.path(), fs::perms(0755));
      fs::create_directory(dir / "shared");
      fs::create_directory(dir / "private");
      writeFile(dir / "private" / "g.dat", old);
      writeFile(dir / "F.TXT", "f");
      writeFile(dir / "e.dat", old);
      fs::create_symlink(dir / "private", dir / "shared" / "d");
      fs::create_symlink("shared/d", dir / "via");  // the caller's own, to the link
      ASSERT_EQ(::lchown((dir / "shared" / "d").c_str(), owner.linkOwner, -1), 0);
      ASSERT_EQ(::chown((dir / "shared").c_str(), owner.folderOwner, -1), 0);
      fs::permissions(dir / "shared", fs::perms(01777));
      const testing::ToolRun tool = testing::runTool(run.arguments, dir.path());
      if (owner.followed) {
        EXPECT_EQ(tool.status, 0) << tool.out;
        // The change landed where the link leads: a new group file or a member.
        EXPECT_TRUE(readFile(dir / "private" / "g.dat") != old ||
                    listDirectory(dir / "private") != std::vector<std::string>{"g.dat"});
      } else {
        EXPECT_EQ(tool.out, run.refusal);
        EXPECT_EQ(tool.status, 1);
        EXPECT_EQ(listDirectory(dir / "private"), std::vector<std::string>{"g.dat"});
        EXPECT_EQ(readFile(dir / "private" / "g.dat"), old);
      }
    }
  });
  if (!root)
    GTEST_SKIP() << "only the caller's own link was tried: making another user's needs root";
}

// Whichever ways the system refuses (no unnamed files, no hard links, no rename
// flags: FAT, some network and FUSE file systems), a new group file is made under
// a free name and put over an old one, and nothing else is left in the folder.
TEST(Create, EveryFallbackPutsTheGroupFileInPlace) {
  const struct {
    const char* label;
    std::function<bool()> install;
  } refusals[] = {
      {"nothing refused", [] { return true; }},
      {"no unnamed files",
       [] { return testing::failSystemCallWithFlags(SYS_openat, EOPNOTSUPP, 2, 020000000); }},
      {"no linkat", [] { return testing::failSystemCall(SYS_linkat, EPERM); }},
      {"neither linkat nor renameat2", [] { return testing::refuseLinksAndRenameFlags(false); }},
      {"neither unnamed files, linkat nor renameat2",
       [] { return testing::refuseLinksAndRenameFlags(true); }},
  };
  const std::string made = buildGroupFile({{"F.TXT", "f"}});
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--create", "NEW.DAT", "F.TXT"},
          std::vector<std::string>{"--create", "G.DAT", "F.TXT"},
          std::vector<std::string>{"--add", "G.DAT", "F.TXT"}}) {
      SCOPED_TRACE(arguments[0] + " " + arguments[1]);
      TempDir dir;
      writeFile(dir / "G.DAT", buildGroupFile({{"A.TXT", "a"}}));
      fs::permissions(dir / "G.DAT", fs::perms(0640));
      writeFile(dir / "F.TXT", "f");
      const testing::ToolRun run =
          testing::runTool(arguments, dir.path(), {.beforeStart = refusal.install});
      EXPECT_EQ(run.out, "Adding F.TXT...\n");
      EXPECT_EQ(run.status, 0);
      const std::string expected =
          arguments[0] == "--add" ? buildGroupFile({{"A.TXT", "a"}, {"F.TXT", "f"}}) : made;
      EXPECT_EQ(readFile(dir / arguments[1]), expected);
      if (arguments[1] == "G.DAT") {
        EXPECT_EQ(fs::status(dir / "G.DAT").permissions(), fs::perms(0640));
      }
      std::vector<std::string> files = {"F.TXT", "G.DAT"};
      if (arguments[1] == "NEW.DAT") files.push_back("NEW.DAT");
      EXPECT_EQ(listDirectory(dir.path()), files);
    }
  }
}

// A close that fails (a network file system reports a failed write only there) is a
// write error before the new file takes a name: for a new group file, for one that
// replaces an old one, and for a member, into a free name and over an old file.
TEST(Create, AFailedCloseIsAWriteErrorAndNoNameChanges) {
  const std::string old = buildGroupFile({{"A.TXT", "a"}});
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string out;
    std::vector<std::string> files;  // every file afterwards
  } cases[] = {
      {"a new group file",
       {"--create", "NEW.DAT", "F.TXT"},
       "Adding F.TXT...\nWrite error (drive full?)\nError: NEW.DAT was not made\n",
       {"A.TXT", "F.TXT", "G.DAT"}},
      {"a group file that replaces one",
       {"--add", "G.DAT", "F.TXT"},
       "Adding F.TXT...\nWrite error (drive full?)\nError: G.DAT was not changed\n",
       {"A.TXT", "F.TXT", "G.DAT"}},
      {"a member over an old file",
       {"G.DAT", "A.TXT"},
       "Extracting A.TXT...\nWrite error (drive full?)\n",
       {"A.TXT", "F.TXT", "G.DAT"}},
      {"a member under a free name",
       {"G.DAT", "A.TXT"},
       "Extracting A.TXT...\nWrite error (drive full?)\n",
       {"F.TXT", "G.DAT"}},
  };
  // Unnamed files where the system has them, and files under temporary names
  // where it has none (FAT, some network file systems), whose own close counts.
  for (const bool named : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      SCOPED_TRACE(named ? "under temporary names" : "unnamed files where there are");
      TempDir dir;
      writeFile(dir / "G.DAT", old);
      writeFile(dir / "F.TXT", "f");
      if (std::string(c.label) != "a member under a free name") writeFile(dir / "A.TXT", "old a");
      const testing::ToolRun run =
          testing::runTool(c.arguments, dir.path(), {.beforeStart = [named] {
                             return (!named || testing::failSystemCallWithFlags(
                                                   SYS_openat, EOPNOTSUPP, 2, 020000000)) &&
                                    testing::failClosesOfUnfinishedFiles();
                           }});
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(listDirectory(dir.path()), c.files);
      EXPECT_EQ(readFile(dir / "G.DAT"), old);
      if (fs::exists(dir / "A.TXT")) {
        EXPECT_EQ(readFile(dir / "A.TXT"), "old a");
      }
    }
  }
}

// A temporary name is taken only when it is free: a file another program (or a
// killed run of the same process number) left under the first temporary name is
// neither written into nor removed, and the new file takes the next name.
TEST(Create, AFileUnderATemporaryNameIsNeverWrittenInto) {
  const std::string old = buildGroupFile({{"A.TXT", "a"}});
  const std::string stranger(200, 'S');
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    const char* target;  // the name the temporary file is for
    std::string made;
  } cases[] = {
      {"a member", {"G.DAT", "A.TXT"}, "A.TXT", "a"},
      {"a group file", {"--create", "G.DAT", "F.TXT"}, "G.DAT", buildGroupFile({{"F.TXT", "f"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "G.DAT", old);
    writeFile(dir / "F.TXT", "f");
    const std::string target = c.target;
    const std::string folder = dir.path().string();
    const testing::ToolRun run = testing::runTool(
        c.arguments, dir.path(), {.beforeStart = [&] {
          // The tool keeps this process's number: its first temporary name is known.
          const std::string first =
              folder + "/." + target + ".tavornik-" + std::to_string(::getpid()) + "-0";
          std::FILE* out = std::fopen(first.c_str(), "w");
          if (out == nullptr) return false;
          std::fputs(stranger.c_str(), out);
          std::fclose(out);
          return testing::failSystemCallWithFlags(SYS_openat, EOPNOTSUPP, 2, 020000000);
        }});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(readFile(dir / c.target), c.made);
    bool strangerKept = false;
    for (const std::string& name : listDirectory(dir.path())) {
      if (name.find(".tavornik-") != std::string::npos) {
        EXPECT_EQ(readFile(dir / name), stranger);
        strangerKept = true;
      }
    }
    EXPECT_TRUE(strangerKept);
  }
}

// After a new group file has taken an old one's place, the folder is flushed too,
// so that the rename itself survives a power loss; a new name is not (it protects
// nothing, and would cost more than the writing).
TEST(Create, TheFolderIsFlushedAfterAGroupFileIsReplaced) {
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an old group file" : "a new group file");
    TempDir dir;
    TempDir logs;
    if (replacing) writeFile(dir / "G.DAT", buildGroupFile({{"A.TXT", "a"}}));
    writeFile(dir / "F.TXT", "f");
    const std::string log = (logs / "flushes").string();
    const testing::ToolRun run =
        testing::runTool({"--create", "G.DAT", "F.TXT"}, dir.path(),
                         {.beforeStart = [&log] { return testing::logFlushes(log); }});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string flushes = fs::exists(log) ? readFile(log) : "";
    EXPECT_EQ(flushes, replacing ? "file\nfolder\n" : "");
  }
}

// The group file opened for a change is the one examined: another regular file of
// the same size put under its name in between is refused, and left as it is.
TEST(Create, AGroupFileSwappedBeforeItIsOpenedIsRefused) {
  const std::string old = buildGroupFile({{"A.TXT", "a"}, {"B.TXT", "b"}});
  std::string other = old;
  other.back() = 'z';  // the same size, other bytes
  const std::vector<std::vector<std::string>> runs = {{"--add", "g.dat", "F.TXT"},
                                                      {"--delete", "g.dat", "A.TXT"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0]);
    TempDir dir;
    writeFile(dir / "g.dat", old);
    writeFile(dir / "other", other);
    writeFile(dir / "F.TXT", "f");
    const std::string replacement = (dir / "other").string();
    const testing::ToolRun run =
        testing::runTool(arguments, dir.path(), {.beforeStart = [&replacement] {
                           return testing::swapInBeforeTheOpenForAChange(replacement);
                         }});
    EXPECT_EQ(run.out, "Error: g.dat changed while it was read\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / "g.dat"), other);
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"F.TXT", "g.dat"}));
  }
}

// Where the group file holds two members of one name, --add replaces the first of
// them in its place and keeps the other.
TEST(Create, AddReplacesTheFirstOfTwoMembersOfOneName) {
  TempDir dir;
  writeFile(dir / "g.dat",
            buildGroupFile({{"A.TXT", "first"}, {"B.TXT", "b"}, {"A.TXT", "second"}}));
  writeFile(dir / "A.TXT", "new");
  const testing::ToolRun run = testing::runTool({"--add", "g.dat", "A.TXT"}, dir.path());
  EXPECT_EQ(run.out, "Replacing A.TXT...\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "g.dat"),
            buildGroupFile({{"A.TXT", "new"}, {"B.TXT", "b"}, {"A.TXT", "second"}}));
}

// A group file that replaces an old one is flushed to disk before it takes the old
// one's place (so a power loss leaves one or the other whole); a new one is not.
// A flush that fails shows which runs make one.
TEST(Create, OnlyAReplacingGroupFileIsFlushed) {
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an old group file" : "a new group file");
    TempDir dir;
    writeFile(dir / "F.TXT", "f");
    if (replacing) writeFile(dir / "G.DAT", kOldGroup);
    const testing::ToolRun run =
        testing::runTool({"--create", "G.DAT", "F.TXT"}, dir.path(),
                         {.beforeStart = [] { return testing::failSystemCall(SYS_fsync, EIO); }});
    if (replacing) {
      EXPECT_EQ(run.out,
                "Adding F.TXT...\nWrite error (drive full?)\nError: G.DAT was not changed\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
    } else {
      EXPECT_EQ(run.out, "Adding F.TXT...\n");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(readFile(dir / "G.DAT"), buildGroupFile({{"F.TXT", "f"}}));
    }
  }
}

// A file that grows while it is copied (a program still writing it) would be
// stored cut at the size its entry says: it is refused, small (read through the
// buffer) or past the buffer (copied by the kernel, or the buffer where it has no
// copy), and no group file is made.
TEST(Create, AFileThatGrowsWhileItIsCopiedIsRefused) {
  for (const size_t size : {size_t{1000}, size_t{200000}, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    TempDir dir;
    writeFile(dir / "A.TXT", "a");
    writeFile(dir / "GROWS.BIN", std::string(size, 'g'));
    const testing::ToolRun run =
        testing::runTool({"--create", "G.DAT", "A.TXT", "GROWS.BIN"}, dir.path(),
                         {.beforeStart = testing::growFilesWhileRead});
    EXPECT_EQ(run.out,
              "Adding A.TXT...\nAdding GROWS.BIN...\n"
              "Error: GROWS.BIN changed while it was read\nError: G.DAT was not made\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(dir / "G.DAT"));
    EXPECT_EQ(fs::file_size(dir / "GROWS.BIN"), size + 4);
  }
}

}  // namespace
}  // namespace tavornik

namespace tavornik {
namespace {

// A folder that takes no new file (no file may be created in it) is said before
// any line of the change: --add before "Adding", --delete before "Deleting".
TEST(Create, AFolderThatTakesNoNewFileIsSaidFirst) {
  const std::string old = buildGroupFile({{"A.TXT", "a"}, {"B.TXT", "b"}});
  const std::vector<std::vector<std::string>> runs = {
      {"--add", "g.dat", "F.TXT"},
      {"--delete", "g.dat", "A.TXT"},
      {"--create", "g.dat", "F.TXT"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0]);
    TempDir dir;
    writeFile(dir / "g.dat", old);
    writeFile(dir / "F.TXT", "f");
    const testing::ToolRun run = testing::runTool(
        arguments, dir.path(), {.beforeStart = [] {
          // Every new file: unnamed or named.
          return testing::failSystemCallWithFlags(SYS_openat, EACCES, 2, 020000000) &&
                 testing::failSystemCallWithFlags(SYS_openat, EACCES, 2, 0100);
        }});
    EXPECT_EQ(run.out, "Error: Could not write to g.dat\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / "g.dat"), old);
    EXPECT_EQ(listDirectory(dir.path()), (std::vector<std::string>{"F.TXT", "g.dat"}));
  }
}

}  // namespace
}  // namespace tavornik
