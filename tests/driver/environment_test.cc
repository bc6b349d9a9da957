// End-to-end runs of the tavornik binary in a hostile process environment: closed
// standard descriptors, standard output that cannot be written, the run's own
// files among the members, control bytes in names, interrupts, and group files
// that are streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/run.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"
#include "support/syscall_fault.h"

namespace tavornik {
namespace {

namespace fs = std::filesystem;
using testing::buildGroupFile;
using testing::readFile;
using testing::TempDir;
using testing::TestMember;
using testing::writeFile;

// Waits at most `milliseconds` for the process `pid` to end, then kills it: a run
// still there was stuck in a call it could not leave.
void killIfStuckAfter(int pid, int milliseconds) {
  for (int i = 0; i < milliseconds / 10; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    stat >> number >> name >> state;
    if (!stat || state == "Z") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
}

// The same, after five seconds.
void killIfStuck(int pid) {
  killIfStuckAfter(pid, 5000);
}

// `count` members M0000... with distinct contents.
std::vector<TestMember> manyMembers(int count) {
  std::vector<TestMember> members;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d", i);
    members.push_back({name, "contents of member " + std::to_string(i) + "\n"});
  }
  return members;
}

void expectAllExtracted(const fs::path& dir, const std::vector<TestMember>& members) {
  for (const TestMember& member : members) {
    ASSERT_EQ(readFile(dir / member.name), member.data) << member.name;
  }
}

TEST(Environment, ClosedStandardDescriptorsNeverReceiveMemberFilesOrMessages) {
  TempDir dir;
  fs::create_directory(dir / "out");
  const std::vector<TestMember> members = manyMembers(400);
  writeFile(dir / "g.dat", buildGroupFile(members));
  const testing::ToolRun run = testing::runTool(
      {"../g.dat", "*.*"}, dir / "out", {.closeStandardInput = true, .closeStandardOutput = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  expectAllExtracted(dir / "out", members);
  EXPECT_EQ(testing::listDirectory(dir / "out").size(), members.size());
}

// Standard output that fails (a full device, a reader that went away) is reported
// on standard error with status 1, and every member is still written in full.
TEST(Environment, AStandardOutputThatCannotBeWrittenIsReportedAndTheRunCompletes) {
  struct Case {
    const char* label;
    testing::RunOptions options;
    std::string err;
  };
  const Case cases[] = {
      {"a full device",
       {.outputFile = "/dev/full"},
       "tavornik: standard output: No space left on device\n"},
      {"a reader that reads one line",
       {.stopReadingAfter = 20},
       "tavornik: standard output: Broken pipe\n"},
      {"a reader that reads nothing",
       {.stopReadingAfter = 0},
       "tavornik: standard output: Broken pipe\n"},
  };
  const std::vector<TestMember> members = manyMembers(4096);
  const std::string group = buildGroupFile(members);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "g.dat", group);
    const testing::ToolRun run = testing::runTool({"g.dat", "*.*"}, dir.path(), c.options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    expectAllExtracted(dir.path(), members);
  }
}

// A member whose file is one the run itself reads or writes is refused, and that
// file is left as it was.
TEST(Environment, TheRunsOwnFilesAreNeverReplaced) {
  const std::string list = "g.dat want.lst log.txt other";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    testing::RunOptions options;
    std::string refused;
  };
  const Case cases[] = {
      {"the group file", {"g.dat", "*.*"}, {}, "g.dat"},
      {"the group file named with leading blanks", {"   g.dat", "*.*"}, {}, "g.dat"},
      {"a list file", {"g.dat", "@want.lst"}, {}, "want.lst"},
      {"the file standard output writes to",
       {"g.dat", "*.*"},
       {.outputFile = "log.txt"},
       "log.txt"},
      {"the file standard error writes to", {"g.dat", "*.*"}, {.errorFile = "log.txt"}, "log.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::vector<TestMember> members = {{c.refused, "member bytes"}, {"OTHER", "other"}};
    const std::string group = buildGroupFile(members);
    writeFile(dir / "g.dat", group);
    writeFile(dir / "want.lst", list);
    const std::string listBefore = readFile(dir / "want.lst");
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path(), c.options);
    const std::string expectedOut =
        "Error: Could not write to " + c.refused + "\nExtracting OTHER...\n";
    EXPECT_EQ(c.options.outputFile ? readFile(dir / "log.txt") : run.out, expectedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / "OTHER"), "other");
    EXPECT_EQ(readFile(dir / "g.dat"), group);
    EXPECT_EQ(readFile(dir / "want.lst"), listBefore);
  }
}

TEST(Environment, ControlBytesInNamesAreRefusedAndShownAsQuestionMarks) {
  TempDir dir;
  writeFile(dir / "g.dat", buildGroupFile({{"A\nB", "split"},
                                           {"\x1b[2JX", "escape"},
                                           {"D\x7F", "delete"},
                                           {"E\x1F", "unit separator"},
                                           {"\x82TUDE.TXT", "high"}}));
  writeFile(dir / "l\x01st", "*.*");
  const testing::ToolRun run = testing::runTool({"g.dat", "@l\x01st", "@no\x1b[0m"}, dir.path());
  EXPECT_EQ(run.out,
            "Error: no?[0m could not be opened\n"
            "Error: Could not write to A?B\n"
            "Error: Could not write to ?[2JX\n"
            "Error: Could not write to D?\n"
            "Error: Could not write to E?\n"
            "Extracting \xC3\xA9TUDE.TXT...\n");  // the member's name as UTF-8 text
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(testing::listDirectory(dir.path()),
            (std::vector<std::string>{"g.dat", "l\x01st", "\xC3\xA9TUDE.TXT"}));

  // Characters that act on a terminal or reorder a line, in the names the user
  // gives: each is one '?'; other characters above ASCII show as they are.
  const struct {
    const char* name;
    const char* shown;
  } hidden[] = {
      {"x\ty.dat", "x?y.dat"},
      {"c1\xC2\x9B"
       "2J.dat",
       "c1?2J.dat"},  // U+009B, the C1 control sequence introducer
      {"raw\x9B"
       "2J.dat",
       "raw?2J.dat"},                                   // the same as a byte outside UTF-8
      {"c1\xC2\x80\xC2\x9F.dat", "c1??.dat"},           // the first and last C1 control
      {"rlo\xE2\x80\xAEtxt.exe", "rlo?txt.exe"},        // U+202E, right-to-left override
      {"\xE2\x80\x8E\xE2\x80\x8F.dat", "??.dat"},       // U+200E, U+200F
      {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9", "???"},  // U+202A, U+2066, U+2069
      {"\xC2\xA0\xE2\x80\xAF\xE2\x81\xAA", "\xC2\xA0\xE2\x80\xAF\xE2\x81\xAA"},  // neighbours
      {"\xE9t\xE9.dat", "\xE9t\xE9.dat"},  // Latin-1 bytes that are no control
  };
  for (const auto& c : hidden) {
    const testing::ToolRun missing = testing::runTool({c.name, "*"}, dir.path());
    EXPECT_EQ(missing.out, std::string("Error: ") + c.shown + " could not be opened\n") << c.shown;
  }
}

TEST(Environment, AGroupFileThatCannotBeReadCouldNotBeOpened) {
  TempDir dir;
  for (const char* name : {"/proc/self/mem", "."}) {
    SCOPED_TRACE(name);
    const testing::ToolRun run = testing::runTool({name, "*.*"}, dir.path());
    EXPECT_EQ(run.out, std::string("Error: ") + name + " could not be opened\n");
    EXPECT_EQ(run.status, 1);
  }
}

// Standard input as the group file: a pipe, read forward once.
TEST(Environment, AGroupFileThatIsAStreamIsReadForward) {
  const std::string big(200000, 'b');
  const std::string group = buildGroupFile({{"A.BIN", "first"}, {"SKIP", big}, {"C.BIN", "third"}});
  struct Case {
    const char* label;
    std::string input;
    std::vector<std::string> selection;
    std::string out;
    int status;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const Case cases[] = {
      {"every member",
       group,
       {"*.*"},
       "Extracting A.BIN...\nExtracting SKIP...\nExtracting C.BIN...\n",
       0,
       {{"A.BIN", "first"}, {"SKIP", big}, {"C.BIN", "third"}}},
      {"a member behind one that is not selected",
       group,
       {"c.bin"},
       "Extracting C.BIN...\n",
       0,
       {{"C.BIN", "third"}}},
      {"a stream that ends inside a member",
       group.substr(0, group.size() - 2),
       {"*.bin"},
       "Extracting A.BIN...\nExtracting C.BIN...\nError: C.BIN is truncated in group file\n",
       1,
       {{"A.BIN", "first"}, {"C.BIN", "thi"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::vector<std::string> arguments = {"/dev/stdin"};
    arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
    const testing::ToolRun run = testing::runTool(arguments, dir.path(), {.inputBytes = c.input});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(testing::listDirectory(dir.path()).size(), c.files.size());
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(readFile(dir / name), bytes) << name;
  }
}

// Whether the process `pid` has a file open that holds `size` bytes (the file a
// member is written to has no name until it is complete).
bool holdsFileOfSize(pid_t pid, uint64_t size) {
  const std::vector<uint64_t> sizes = testing::openFileSizes(pid);
  return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// An interrupt while a member is written: that member's unfinished file goes and
// its name keeps what it held (an older file, or what another process put there
// meanwhile), the complete members stay, the messages so far are written, and the process ends by
// the signal. The group file is a stream whose producer stalls halfway through the second member,
// so the interrupt always lands inside its copy.
TEST(Environment, AnInterruptDropsTheUnfinishedFileAndEndsByTheSignal) {
  const std::string second(300000, 's');
  const std::string group = buildGroupFile({{"DONE.BIN", "complete"}, {"PART.BIN", second}});
  const std::string sent = group.substr(0, group.size() - 100000);
  for (bool existing : {false, true}) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                       SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN + 1}) {
      SCOPED_TRACE(std::to_string(signal) + (existing ? " over an existing file" : ""));
      TempDir dir;
      if (existing) writeFile(dir / "PART.BIN", "old part");
      auto interrupt = [&](pid_t tool) {
        // Wait until the tool has written all it was sent, then interrupt it.
        for (int i = 0; i < 1000 && !holdsFileOfSize(tool, 200000); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Meanwhile another process puts its own file under the member's name
        // (a second run, a mv): the clean-up must not remove it.
        if (!existing) writeFile(dir / "PART.BIN", "another's");
        ::kill(tool, signal);
      };
      const testing::ToolRun run =
          testing::runTool({"/dev/stdin", "*.bin"}, dir.path(),
                           {.inputBytes = sent, .keepInputOpen = true, .whileRunning = interrupt});
      EXPECT_EQ(run.signal, signal);
      EXPECT_EQ(run.out, "Extracting DONE.BIN...\nExtracting PART.BIN...\n");
      EXPECT_EQ(readFile(dir / "DONE.BIN"), "complete");
      if (existing) {
        EXPECT_EQ(testing::listDirectory(dir.path()),
                  (std::vector<std::string>{"DONE.BIN", "PART.BIN"}));
        EXPECT_EQ(readFile(dir / "PART.BIN"), "old part");
      } else {
        EXPECT_EQ(testing::listDirectory(dir.path()),
                  (std::vector<std::string>{"DONE.BIN", "PART.BIN"}));
        EXPECT_EQ(readFile(dir / "PART.BIN"), "another's");
      }
    }
  }
}

// Once interrupts are held (the commit of a group file), no signal that would end
// the process from outside gets through, those the C library keeps for itself
// (below SIGRTMIN) included: the kernel's own mask shows each blocked.
TEST(Environment, HeldInterruptsBlockEveryEndingSignal) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prepareProcess();
    holdInterrupts();
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t blocked = 0;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    for (int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGIO, SIGPWR, SIGSTKFLT, 32, 33, SIGRTMIN, SIGRTMAX}) {
      if ((blocked & (uint64_t{1} << (signal - 1))) == 0) ::_exit(signal);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << WEXITSTATUS(status) << " is not blocked";
}

// A run that held interrupts (it put a group file in place) leaves the process as
// it found it: a later run in the same process (the whole-run fuzzer makes many)
// starts with no signal blocked, and an interrupt then is one.
TEST(Environment, ARunThatHeldInterruptsLeavesTheSignalsAsTheyWere) {
  TempDir dir;
  writeFile(dir / "A.TXT", "a");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(100);
    prepareProcess();
    sigset_t before;
    ::sigprocmask(SIG_SETMASK, nullptr, &before);
    std::string program = "tavornik", create = "--create", group = "g.dat", file = "A.TXT";
    char* arguments[] = {program.data(), create.data(), group.data(), file.data(), nullptr};
    if (runTavornik(4, arguments) != 0) ::_exit(101);
    sigset_t after;
    ::sigprocmask(SIG_SETMASK, nullptr, &after);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGRTMIN, SIGRTMAX}) {
      if (sigismember(&before, signal) != sigismember(&after, signal)) ::_exit(signal);
    }
    ::raise(SIGINT);
    ::_exit(pendingInterrupt() == SIGINT ? 0 : 102);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(dir / "g.dat"), buildGroupFile({{"A.TXT", "a"}}));
}

// An interrupt while the group file's header is read from a pipe that stalls: the
// run ends by the signal and says nothing about the group file, which it could
// not judge.
TEST(Environment, AnInterruptDuringTheHeaderReadSaysNothing) {
  for (const std::string& sent : {std::string(), std::string("Tarnq")}) {
    SCOPED_TRACE(std::to_string(sent.size()) + " bytes sent");
    TempDir dir;
    const testing::ToolRun run =
        testing::runTool({"/dev/stdin", "*.*"}, dir.path(),
                         {.inputBytes = sent, .keepInputOpen = true, .whileRunning = [](int tool) {
                            testing::waitUntilWaiting(tool);
                            ::kill(tool, SIGINT);
                          }});
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.out, "");
  }
}

// An interrupt that lands just before a call that would block on a pipe (after
// the run last looked for one) still ends the run at once, by the signal: reading
// a group file or a list file that stalls, writing messages or members to a
// standard output nobody reads, and the last messages of the interrupted run.
TEST(Environment, AnInterruptJustBeforeABlockingCallEndsTheRun) {
  if (::access("/proc/self/stat", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/stat";
  std::vector<TestMember> many;
  for (int i = 0; i < 4096; ++i) many.push_back({"M" + std::to_string(i) + ".DAT", "m"});
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::optional<std::string> input;  // standard input: a pipe that then stalls
    bool fifoList;                     // fifo.lst: a FIFO nobody writes
    bool silent;                       // nothing was read that the run could speak of
  };
  const Case cases[] = {
      {"group file from a pipe, nothing sent", {"/dev/stdin", "*.*"}, "", false, true},
      {"group file from a pipe, half a header sent", {"/dev/stdin", "*.*"}, "Tarnq", false, true},
      {"group file from a pipe, a member half sent",
       {"/dev/stdin", "*.*"},
       buildGroupFile({{"A.TXT", "aaaa"}}).substr(0, 34),
       false,
       false},
      {"list file, a FIFO", {"small.grp", "@fifo.lst"}, std::nullopt, true, true},
      {"list file of --create, a FIFO",
       {"--create", "new.dat", "@fifo.lst"},
       std::nullopt,
       true,
       true},
      {"messages to a full pipe", {"many.grp", "*.*"}, std::nullopt, false, false},
      {"members to a full pipe", {"--to-stdout", "big.grp", "*.*"}, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir / "small.grp", buildGroupFile({{"A.TXT", "a"}}));
    writeFile(dir / "many.grp", buildGroupFile(many));
    writeFile(dir / "big.grp", buildGroupFile({{"BIG.BIN", std::string(size_t{4} << 20, 'b')}}));
    if (c.fifoList) {
      ASSERT_EQ(::mkfifo((dir / "fifo.lst").c_str(), 0644), 0);
    }
    testing::RunOptions options{.beforeStart = testing::raiseInterruptBeforeBlocking,
                                .whileRunning = killIfStuck};
    if (c.input) {
      options.inputBytes = *c.input;
      options.keepInputOpen = true;
    }
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path(), options);
    EXPECT_EQ(run.signal, SIGINT) << "status " << run.status;
    if (c.silent) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(dir / "A.TXT"));
    EXPECT_FALSE(fs::exists(dir / "new.dat"));
  }
}

// A list file that is long, or never ends, is no trap: an interrupt ends the run
// while it is read (a file on disk, which is never waited for, and a pipe that
// always has more), and one past the limit is refused, naming nothing.
TEST(Environment, AListFileThatNeverEndsIsCutShortOrRefused) {
  TempDir dir;
  writeFile(dir / "g.dat", buildGroupFile({{"README.TXT", "r"}, {"A.TXT", "a"}}));
  {
    // Past the limit: a run that read it to the end would say so before its
    // signal ends it; one cut short says nothing.
    std::ofstream list(dir / "long.lst", std::ios::binary);
    const std::string line = std::string(1023, 'x') + "\n";
    for (int i = 0; i < 257 * 1024; ++i) list << line;
  }
  {
    SCOPED_TRACE("an interrupt while a long list file on disk is read");
    const testing::ToolRun run = testing::runTool(
        {"--list", "g.dat", "@long.lst"}, dir.path(), {.whileRunning = [](int tool) {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          ::kill(tool, SIGTERM);
          killIfStuck(tool);
        }});
    EXPECT_EQ(run.signal, SIGTERM) << "status " << run.status;
    EXPECT_EQ(run.out, "");
  }
  fs::remove(dir / "long.lst");
  ASSERT_EQ(::mkfifo((dir / "endless.lst").c_str(), 0644), 0);
  for (const bool interrupt : {true, false}) {
    SCOPED_TRACE(interrupt ? "an interrupt while a pipe that never ends is read"
                           : "a pipe that never ends");
    // The writer feeds the FIFO until its reader has gone.
    std::thread writer([&dir] {
      const int fd = ::open((dir / "endless.lst").c_str(), O_WRONLY);
      if (fd < 0) return;
      std::string words;
      for (int i = 0; i < 64; ++i) words += std::string(1023, 'x') + "\n";
      while (::write(fd, words.data(), words.size()) > 0) {
      }
      ::close(fd);
    });
    std::signal(SIGPIPE, SIG_IGN);
    // Reading 256 MiB takes seconds under the sanitizers: a run is ended as stuck
    // only after a minute.
    testing::RunOptions options{.whileRunning = [](int tool) { killIfStuckAfter(tool, 60000); }};
    if (interrupt) {
      options.whileRunning = [](int tool) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(tool, SIGINT);
        killIfStuck(tool);
      };
    }
    const testing::ToolRun run =
        testing::runTool({"--list", "g.dat", "@endless.lst"}, dir.path(), options);
    writer.join();
    if (interrupt) {
      EXPECT_EQ(run.signal, SIGINT) << "status " << run.status;
    } else {
      EXPECT_EQ(run.out,
                "Error: endless.lst is too large for a list file\n"
                "No files found in group file with those names\n");
      EXPECT_EQ(run.status, 1);
    }
  }
}

// A run held on a standard output nobody reads (its messages, or the members with
// --to-stdout) is cut short by an interrupt: it ends by the signal at once.
TEST(Environment, AnInterruptCutsShortAWriteThatWaits) {
  if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall";
  std::vector<TestMember> many;
  for (int i = 0; i < 4096; ++i) many.push_back({"M" + std::to_string(i) + ".DAT", "m"});
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"many.grp", "*.*"},
        std::vector<std::string>{"--to-stdout", "big.grp", "*.*"}}) {
    SCOPED_TRACE(arguments[0]);
    TempDir dir;
    writeFile(dir / "many.grp", buildGroupFile(many));
    writeFile(dir / "big.grp", buildGroupFile({{"BIG.BIN", std::string(size_t{4} << 20, 'b')}}));
    const testing::ToolRun run =
        testing::runTool(arguments, dir.path(), {.whileRunning = [](int tool) {
                           if (!testing::waitUntilWaiting(tool)) return;
                           ::kill(tool, SIGINT);
                           killIfStuck(tool);
                         }});
    EXPECT_EQ(run.signal, SIGINT);
  }
}

// A pipe that has a little room again (its reader took a page) takes no more than
// that at once: a write never blocks inside the system call, where an interrupt
// could not end it, and SIGINT still ends the run at once.
TEST(Environment, AWriteToAPipeWithLittleRoomStillEndsByAnInterrupt) {
  if (::access("/proc/self/syscall", R_OK) != 0) GTEST_SKIP() << "no /proc/PID/syscall";
  const std::string big = buildGroupFile({{"BIG.BIN", std::string(size_t{4} << 20, 'b')}});
  // Messages, and members copied through the buffer (the group file is a pipe
  // too, which the kernel's copies do not take), each written a buffer at a time.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"many.grp", "*.*"},
        std::vector<std::string>{"--to-stdout", "/dev/stdin", "*.*"}}) {
    SCOPED_TRACE(arguments[0]);
    TempDir dir;
    writeFile(dir / "many.grp", buildGroupFile(manyMembers(4096)));
    ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0644), 0);
    const std::string fifo = (dir / "out").string();
    const testing::ToolRun run =
        testing::runTool(arguments, dir.path(),
                         {.outputFile = "out",
                          .inputBytes = big,
                          .keepInputOpen = true,
                          .whileRunning = [&fifo](int tool) {
                            const int reader = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
                            if (!testing::waitUntilWaiting(tool)) return;
                            // One page of room: the tool may now write that much.
                            char page[4096];
                            if (::read(reader, page, sizeof page) <= 0) return;
                            std::this_thread::sleep_for(std::chrono::milliseconds(200));
                            ::kill(tool, SIGINT);
                            killIfStuck(tool);
                            ::close(reader);
                          }});
    EXPECT_EQ(run.signal, SIGINT);
  }
}

// On a terminal each message line shows as soon as it is said: a run that waits
// for the rest of a group file from a pipe has shown the lines of the members so
// far. (Elsewhere lines are written a buffer at a time.)
TEST(Environment, MessagesReachATerminalLineByLine) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string side = ::ptsname(terminal);
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    const int tty = ::open(side.c_str(), O_RDWR);
    if (tty < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::dup2(input[0], 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    ::close(input[1]);
    ::execl(TAVORNIK_BINARY, TAVORNIK_BINARY, "/dev/stdin", "*.*", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  // Both members' lines come before the second member's bytes, which stall.
  const std::string group = buildGroupFile({{"A.TXT", "aaaa"}, {"B.TXT", "bbbb"}});
  const std::string sent = group.substr(0, group.size() - 2);
  ASSERT_EQ(::write(input[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::string shown;
  const std::string expected = "Extracting A.TXT...\r\nExtracting B.TXT...\r\n";
  for (int i = 0; i < 500 && shown.find(expected) == std::string::npos; ++i) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    char bytes[256];
    const ssize_t got = ::read(terminal, bytes, sizeof bytes);
    if (got > 0) shown.append(bytes, static_cast<size_t>(got));
  }
  EXPECT_EQ(shown, expected);
  ::close(input[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(terminal);
  EXPECT_EQ(readFile(dir / "A.TXT"), "aaaa");
}

}  // namespace
}  // namespace tavornik
