// Extraction where only POSIX can make the case: links, file-size limits, modes,
// a close that fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "copy/byte_source.h"
#include "extract/extraction.h"
#include "extract/extraction_fixture.h"
#include "messages/messages.h"
#include "platform/file_handle.h"
#include "select/selection.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/group_builder.h"
#include "support/memory_file.h"
#include "support/run_tool.h"
#include "support/syscall_fault.h"

namespace tavornik {
namespace {

using testing::buildGroupFile;
using testing::ExtractionTest;
using testing::patternBytes;
using testing::readFile;
using testing::TempDir;
using testing::TestMember;
using testing::writeFile;

TEST_F(ExtractionTest, ExistingFilesAreReplacedNotWrittenThrough) {
  writeFile(work() / "LONGER.TXT", std::string(1000, 'x'));
  writeFile(dir_ / "target", "target stays");
  std::filesystem::create_symlink(dir_ / "target", work() / "LINK.TXT");
  writeFile(work() / "HARD.TXT", "old contents");
  std::filesystem::create_hard_link(work() / "HARD.TXT", dir_ / "elsewhere");
  // Writable by its group though not by its owner: not a read-only file, so root
  // replaces it; its owner may not write it, so an ordinary user may not.
  writeFile(work() / "GROUPW.TXT", "group may write");
  ::chmod((work() / "GROUPW.TXT").c_str(), 0464);
  const bool root = ::geteuid() == 0;

  const testing::ToolRun run = extract({{"LONGER.TXT", "short"},
                                        {"LINK.TXT", "new link"},
                                        {"HARD.TXT", "new hard"},
                                        {"GROUPW.TXT", "replaced"}});
  EXPECT_EQ(
      run.out,
      std::string("Extracting LONGER.TXT...\nExtracting LINK.TXT...\nExtracting HARD.TXT...\n") +
          (root ? "Extracting GROUPW.TXT...\n" : "Error: Could not write to GROUPW.TXT\n"));
  EXPECT_EQ(readFile(work() / "GROUPW.TXT"), root ? "replaced" : "group may write");
  EXPECT_EQ(run.status, root ? 0 : 1);
  EXPECT_EQ(readFile(work() / "LONGER.TXT"), "short");
  EXPECT_FALSE(std::filesystem::is_symlink(work() / "LINK.TXT"));
  EXPECT_EQ(readFile(work() / "LINK.TXT"), "new link");
  EXPECT_EQ(readFile(dir_ / "target"), "target stays");
  EXPECT_EQ(readFile(work() / "HARD.TXT"), "new hard");
  EXPECT_EQ(readFile(dir_ / "elsewhere"), "old contents");
}

// A write that fails part-way (a file-size limit) ends the run, and the unfinished
// member's name keeps what it held: nothing where it was free, the old bytes over
// an existing file. With the group file on another file system the kernel declines
// to copy and the buffered loop does the work.
TEST_F(ExtractionTest, AWriteThatFallsShortEndsTheRunAndTheNameKeepsWhatItHeld) {
  const std::filesystem::path otherFs = "/dev/shm";
  struct stat work_status {
  }, other_status{};
  const bool haveOtherFs =
      ::stat(otherFs.c_str(), &other_status) == 0 && ::access(otherFs.c_str(), W_OK) == 0 &&
      ::stat(work().c_str(), &work_status) == 0 && work_status.st_dev != other_status.st_dev;
  const std::vector<TestMember> members = {
      {"FIRST", patternBytes(1000, 'f')},
      {"SECOND", patternBytes(300000, 's')},
      {"THIRD", "never written"},
  };
  struct Case {
    const char* label;
    bool otherFileSystem;
    bool existingFiles;
  };
  for (const Case& c : {Case{"kernel copy, new names", false, false},
                        Case{"kernel copy, over existing files", false, true},
                        Case{"buffered copy, new names", true, false},
                        Case{"buffered copy, over existing files", true, true}}) {
    SCOPED_TRACE(c.label);
    if (c.otherFileSystem && !haveOtherFs) {
      std::cout << "no second file system at " << otherFs << ": " << c.label << " skipped\n";
      continue;
    }
    std::filesystem::remove_all(work());
    std::filesystem::create_directory(work());
    std::vector<std::string> expectedFiles = {"FIRST", "g.dat"};
    if (c.existingFiles) {
      for (const char* name : {"FIRST", "SECOND", "THIRD"}) {
        writeFile(work() / name, std::string("old ") + name);
      }
      expectedFiles = {"FIRST", "SECOND", "THIRD", "g.dat"};
    }
    const std::filesystem::path group =
        c.otherFileSystem ? otherFs / ("tavornik-test-" + std::to_string(::getpid()))
                          : work() / "g.dat";
    writeFile(group, buildGroupFile(members));
    if (c.otherFileSystem) writeFile(work() / "g.dat", "");
    const testing::ToolRun run =
        testing::runTool({group.string(), "*"}, work(), {.fileSizeLimit = 100000});
    if (c.otherFileSystem) std::filesystem::remove(group);
    EXPECT_EQ(run.out, "Extracting FIRST...\nExtracting SECOND...\nWrite error (drive full?)\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(workFiles(), expectedFiles);
    EXPECT_EQ(readFile(work() / "FIRST"), members[0].data);
    if (c.existingFiles) {
      EXPECT_EQ(readFile(work() / "SECOND"), "old SECOND");
      EXPECT_EQ(readFile(work() / "THIRD"), "old THIRD");
    }
  }
}

TEST_F(ExtractionTest, NewFilesAreReadableAndWritableByAllLessTheUmask) {
  for (mode_t mask : {0000, 0022, 0077}) {
    SCOPED_TRACE(mask);
    writeFile(work() / "g.dat", buildGroupFile({{"NEW.TXT", "new"}}));
    std::filesystem::remove(work() / "NEW.TXT");
    const testing::ToolRun run = testing::runTool({"g.dat", "*.*"}, work(), {.umask = mask});
    ASSERT_EQ(run.status, 0);
    struct stat status {};
    ASSERT_EQ(::stat((work() / "NEW.TXT").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
  }
}

// A close of the output file that fails (as on a network file system that
// reports a failed write only then) is a write failure, and the member's name
// keeps what it held.
TEST(ExtractSelected, AFailedCloseOfTheOutputFileIsAWriteError) {
  TempDir dir;
  writeFile(dir / "FIRST", "old first");
  const int status = testing::exitStatusOfChild([&] {
    const int messages = ::open((dir / "messages").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (messages < 0 || ::dup2(messages, STDOUT_FILENO) < 0 || ::chdir(dir.path().c_str()) != 0) {
      return 100;
    }
    // Everything in a scope of its own, so that nothing is left allocated at _exit.
    const ExtractOutcome outcome = [] {
      auto directory = std::make_unique<GroupDirectory>();
      auto selection = std::make_unique<Selection>();
      auto buffer = std::make_unique<TransferBuffer>();
      FileHandle group(testing::memoryFile(buildGroupFile({{"FIRST", "1"}, {"SECOND", "2"}})));
      if (loadGroupDirectory(group.get(), *directory) != LoadResult::kValid) ::_exit(101);
      startSelection(*directory, *selection);
      markMatches("FIRST", *selection);
      // From here on every close fails.
      if (!testing::failSystemCall(SYS_close, EIO)) ::_exit(102);
      startMessages();
      ByteSource input = byteSourceOf(group.get(), directory->dataStart());
      return extractSelected(input, *directory,
                             std::span(selection->marks.marks, directory->entryCount),
                             WriteFolder{}, NewFileRules{}, *buffer);
    }();
    flushMessages();
    return static_cast<int>(outcome);
  });
  EXPECT_EQ(status, static_cast<int>(ExtractOutcome::kWriteFailed));
  EXPECT_EQ(readFile(dir / "messages"), "Extracting FIRST...\nWrite error (drive full?)\n");
  EXPECT_EQ(readFile(dir / "FIRST"), "old first");
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"FIRST", "messages"}));
}

// The system may refuse one member's name where its bytes were fine: a file of
// another user's in a sticky shared folder (which only its owner may replace,
// whatever its mode; checked before a byte is written), or no descriptor left to
// finish the file. That member is refused, its name keeps what it held, and the
// run goes on to the next; "Write error" is only for a write that fails.
TEST(ExtractionRefusals, TheSystemRefusingOneNameRefusesThatMemberOnly) {
  const std::string group = buildGroupFile({{"OTHER.TXT", "new other"}, {"MINE.TXT", "mine"}});
  // Only an unnamed file needs a second descriptor to be finished; a build
  // without them has no such case.
  if (TAVORNIK_HAVE_O_TMPFILE) {
    SCOPED_TRACE("no descriptor left");
    TempDir dir;
    writeFile(dir / "g.dat", group);
    const testing::ToolRun run = testing::runTool({"g.dat", "*.*"}, dir.path(), {.beforeStart = [] {
                                                    // 0, 1, 2, the group file and the member's
                                                    // file: no more.
                                                    ::close_range(3, ~0u, 0);
                                                    const rlimit five{5, 5};
                                                    return ::setrlimit(RLIMIT_NOFILE, &five) == 0;
                                                  }});
    EXPECT_EQ(run.out,
              "Extracting OTHER.TXT...\nError: Could not write to OTHER.TXT\n"
              "Extracting MINE.TXT...\nError: Could not write to MINE.TXT\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"g.dat"}));
  }
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file in a shared folder needs root";
  SCOPED_TRACE("another user's file in a sticky shared folder");
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto shared = dir / "shared";
  std::filesystem::create_directory(shared);
  std::filesystem::permissions(shared, std::filesystem::perms(01777));
  writeFile(shared / "g.dat", group);
  writeFile(shared / "OTHER.TXT", "theirs");  // root's, and writable by everyone
  std::filesystem::permissions(shared / "OTHER.TXT", std::filesystem::perms(0666));
  const testing::ToolRun run =
      testing::runTool({"g.dat", "*.*"}, shared,
                       {.beforeStart =
                            [] {
                              return ::setgid(65534) == 0 && ::setuid(65534) == 0;  // nobody
                            },
                        .asAnotherUser = true});
  EXPECT_EQ(run.out, "Error: Could not write to OTHER.TXT\nExtracting MINE.TXT...\n") << run.err;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(shared / "OTHER.TXT"), "theirs");
  EXPECT_EQ(readFile(shared / "MINE.TXT"), "mine");
}

// Whatever the reason the system gives for refusing the step that puts a member
// under its name (the old file's place), that member alone is refused with its
// name keeping what it held, and the next one is extracted: only a write that
// falls short is a write error.
TEST(ExtractionRefusals, EveryRefusalOfTheNameRefusesThatMemberOnly) {
  const std::string group = buildGroupFile({{"OTHER.TXT", "new other"}, {"MINE.TXT", "mine"}});
  const struct {
    const char* label;
    int error;
  } reasons[] = {
      {"a mount point on the name", EBUSY},  {"a program running from it", ETXTBSY},
      {"a read-only file system", EROFS},    {"too many links", ELOOP},
      {"a name too long", ENAMETOOLONG},     {"no permission", EACCES},
      {"an operation not permitted", EPERM}, {"no such folder any more", ENOENT},
  };
  for (const auto& reason : reasons) {
    SCOPED_TRACE(reason.label);
    TempDir dir;
    writeFile(dir / "g.dat", group);
    writeFile(dir / "OTHER.TXT", "old other");
    const int error = reason.error;
    const testing::ToolRun run =
        testing::runTool({"g.dat", "*.*"}, dir.path(), {.beforeStart = [error] {
                           // Every way of putting a file in an old one's place.
                           return testing::failSystemCall(SYS_renameat2, error) &&
                                  testing::failSystemCall(SYS_renameat, error) &&
                                  testing::failSystemCall(SYS_rename, error);
                         }});
    EXPECT_EQ(run.out,
              "Extracting OTHER.TXT...\nError: Could not write to OTHER.TXT\n"
              "Extracting MINE.TXT...\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / "OTHER.TXT"), "old other");
    EXPECT_EQ(readFile(dir / "MINE.TXT"), "mine");
    EXPECT_EQ(testing::listDirectory(dir.path()),
              (std::vector<std::string>{"MINE.TXT", "OTHER.TXT", "g.dat"}));
  }
}

// A group file that cannot be read (an I/O error) is no full disk and no
// truncated member: each member it fails to deliver is said to be unreadable, its
// name keeps what it held, and extraction goes on; with --to-stdout the output
// stops there; --add changes nothing. Whether the kernel copies (and the failure
// is told apart by a read of the group file) or the buffer does.
TEST(ExtractionRefusals, AGroupFileThatCannotBeReadIsAReadError) {
  // Members of odd sizes, and so an odd run of them: the reads of the group file
  // that fail are those of an odd number of bytes, which the loader of the
  // program's own libraries never makes.
  const std::string group =
      buildGroupFile({{"A.TXT", "aaa"}, {"B.TXT", "bbbbb"}, {"C.TXT", "ccccccc"}});
  const struct {
    const char* label;
    int copyError;  // what copy_file_range fails with
  } ways[] = {{"the kernel's copy fails", EIO}, {"the buffer's read fails", ENOSYS}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.label);
    const auto refuse = [&way] {
      return testing::failSystemCall(SYS_copy_file_range, way.copyError) &&
             testing::failSystemCallWithFlags(SYS_pread64, EIO, 2, 1);
    };
    TempDir dir;
    writeFile(dir / "g.dat", group);
    writeFile(dir / "A.TXT", "old a");
    writeFile(dir / "NEW.TXT", "new");
    const testing::ToolRun extract =
        testing::runTool({"g.dat", "*.*"}, dir.path(), {.beforeStart = refuse});
    EXPECT_EQ(extract.out,
              "Extracting A.TXT...\nError: A.TXT could not be read from the group file\n"
              "Extracting B.TXT...\nError: B.TXT could not be read from the group file\n"
              "Extracting C.TXT...\nError: C.TXT could not be read from the group file\n");
    EXPECT_EQ(extract.status, 1);
    EXPECT_EQ(readFile(dir / "A.TXT"), "old a");
    EXPECT_FALSE(std::filesystem::exists(dir / "B.TXT"));

    const testing::ToolRun toStdout =
        testing::runTool({"--to-stdout", "g.dat", "*.*"}, dir.path(), {.beforeStart = refuse});
    EXPECT_EQ(toStdout.out, "");
    EXPECT_EQ(toStdout.err, "Error: A.TXT could not be read from the group file\n");
    EXPECT_EQ(toStdout.status, 1);

    const testing::ToolRun add =
        testing::runTool({"--add", "g.dat", "NEW.TXT"}, dir.path(), {.beforeStart = refuse});
    EXPECT_EQ(add.out, "Error: g.dat could not be read\nError: g.dat was not changed\n");
    EXPECT_EQ(add.status, 1);
    EXPECT_EQ(readFile(dir / "g.dat"), group);
  }
}

}  // namespace
}  // namespace tavornik

namespace tavornik {
namespace {

// When the old file a member or a new group file replaced cannot be removed
// afterwards, the new file is in place, the old bytes are left under the
// temporary name, and the run says so, naming it, and ends with status 1.
TEST(ExtractionRefusals, AnOldFileThatCannotBeRemovedIsSaid) {
  if (!TAVORNIK_HAVE_O_TMPFILE) GTEST_SKIP() << "the old file is removed by a rename here";
  const std::string group = buildGroupFile({{"A.TXT", "new a"}, {"B.TXT", "new b"}});
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string replaced;  // the file replaced
    std::string firstLine;
    std::string newBytes;
  } cases[] = {
      {"a member", {"g.dat", "A.TXT"}, "A.TXT", "Extracting A.TXT...", "new a"},
      {"a group file", {"--add", "g.dat", "F.TXT"}, "g.dat", "Adding F.TXT...", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "g.dat", group);
    writeFile(dir / "A.TXT", "old a");
    writeFile(dir / "F.TXT", "f");
    const std::string oldBytes = readFile(dir / c.replaced);
    const testing::ToolRun run = testing::runTool(
        c.arguments, dir.path(),
        {.beforeStart = [] { return testing::failSystemCall(SYS_unlinkat, EBUSY); }});
    std::vector<std::string> names = testing::listDirectory(dir.path());
    std::string left;
    for (const std::string& name : names) {
      if (name.find(".tavornik-") != std::string::npos) left = name;
    }
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(run.out, c.firstLine +
                           "\nError: the replaced file could not be removed; it is left as " +
                           left + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / left), oldBytes);
    if (!c.newBytes.empty()) {
      EXPECT_EQ(readFile(dir / c.replaced), c.newBytes);
    }
    EXPECT_NE(readFile(dir / c.replaced), oldBytes);
  }
}

}  // namespace
}  // namespace tavornik

namespace tavornik {
namespace {

// A read that fails is never taken for the end of the group file: a stream whose
// read fails while the bytes before a member are passed over makes that member
// unreadable (its name keeps what it held), not truncated; a directory that cannot
// be read makes the group file one that could not be opened, not a damaged one.
TEST(ExtractionRefusals, AFailedReadIsNoEndOfTheGroupFile) {
  // Member A is 3 bytes: passing it over in a stream is the one read of an odd
  // size. Three entries make a directory of 48 bytes, the one read with bit 32
  // set (the header is 16).
  const std::string group =
      buildGroupFile({{"A.TXT", "aaa"}, {"B.TXT", "bbbbbb"}, {"C.TXT", "cccccccc"}});
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    bool fromStream;       // the group file comes on standard input
    uint32_t failingSize;  // reads of standard input with these bits in their size fail
    std::string out;
  } cases[] = {
      {"a member of a stream after a failed skip",
       {"/dev/stdin", "B.TXT"},
       true,
       1,
       "Extracting B.TXT...\nError: B.TXT could not be read from the group file\n"},
      {"listing a stream after a failed skip",
       {"--list", "/dev/stdin", "B.TXT"},
       true,
       1,
       "      Size  Name\nError: B.TXT could not be read from the group file\n"},
      {"the directory of a stream",
       {"/dev/stdin", "*.*"},
       true,
       32,
       "Error: /dev/stdin could not be opened\n"},
      {"listing the directory of a stream",
       {"--list", "/dev/stdin"},
       true,
       32,
       "Error: /dev/stdin could not be opened\n"},
      {"the directory of a file",
       {"g.dat", "*.*"},
       false,
       32,
       "Error: g.dat could not be opened\n"},
      {"listing the directory of a file",
       {"--list", "g.dat"},
       false,
       32,
       "Error: g.dat could not be opened\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir / "g.dat", group);
    writeFile(dir / "B.TXT", "old b");
    const uint32_t failing = c.failingSize;
    // The group file is the first file the tool opens (/dev/stdin too): descriptor 3.
    testing::RunOptions options{.beforeStart = [failing] {
      ::close_range(3, ~0u, 0);  // none inherited: the group file is descriptor 3
      return testing::failSystemCallOnFileWithFlags(SYS_read, EIO, 3, 2, failing);
    }};
    if (c.fromStream) options.inputBytes = group;
    const testing::ToolRun run = testing::runTool(c.arguments, dir.path(), options);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(dir / "B.TXT"), "old b");
    EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"B.TXT", "g.dat"}));
  }
}

}  // namespace
}  // namespace tavornik
