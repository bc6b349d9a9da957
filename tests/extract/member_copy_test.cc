#include "extract/member_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "io/file_handle.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/syscall_fault.h"

namespace tavornik {

// Names the copy method in test output.
void PrintTo(CopyMethod method, std::ostream* out) {
  *out << (method == CopyMethod::kKernelFirst ? "kernel copy first" : "buffered only");
}

namespace {

using testing::TempDir;

// The group file's bytes: a header-like prefix, then recognisable data.
std::string sourceBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class MemberCopyTest : public ::testing::TestWithParam<CopyMethod> {
 protected:
  // Copies `size` bytes from `position` of a group file holding `source`.
  CopyResult copy(const std::string& source, uint64_t position, uint32_t size) {
    testing::writeFile(dir_ / "group", source);
    FileHandle group = openForReading((dir_ / "group").c_str());
    FileHandle output(::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    GroupInput input{group.get()};
    const CopyResult result =
        copyMemberData(input, position, size, output.get(), *buffer_, GetParam());
    EXPECT_TRUE(output.close());
    return result;
  }
  std::string output() const { return testing::readFile(dir_ / "out"); }
  // Copies from `position` under a file-size limit of 100,000 bytes.
  void expectWriteFailureAtTheLimit(uint64_t position);

  TempDir dir_;
  std::unique_ptr<TransferBuffer> buffer_ = std::make_unique<TransferBuffer>();
};

TEST_P(MemberCopyTest, CopiesExactlyTheMembersBytes) {
  const std::string source = sourceBytes(3000000);
  // Big members are copied another way than small ones, and from a page-aligned
  // position another way than from any other: sizes and positions on both sides.
  for (uint64_t position : {17, 4096}) {
    for (uint32_t size :
         {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200000u, 1048575u, 1048576u, 2500001u}) {
      SCOPED_TRACE(::testing::Message() << "position " << position << ", size " << size);
      EXPECT_EQ(copy(source, position, size), CopyResult::kComplete);
      EXPECT_EQ(output(), source.substr(position, size));
    }
  }
}

TEST_P(MemberCopyTest, MissingDataIsTruncationAndOnlyPresentBytesAreWritten) {
  const std::string source = sourceBytes(70000);
  struct Case {
    uint64_t position;
    uint32_t size;
  };
  const Case cases[] = {
      {69000, 5000},       // cut inside
      {70000, 10},         // wholly missing, right at the end
      {900000, 10},        // wholly missing, far past the end
      {100, 0x80000000u},  // a size of 2^31 with few bytes present
      {5, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(copy(source, c.position, c.size), CopyResult::kTruncated);
    EXPECT_EQ(output(), c.position < source.size() ? source.substr(c.position) : "");
  }
}

TEST_P(MemberCopyTest, AFileSizeLimitIsAWriteFailure) {
  for (uint64_t position : {0, 17}) {
    SCOPED_TRACE(position);
    expectWriteFailureAtTheLimit(position);
  }
}

void MemberCopyTest::expectWriteFailureAtTheLimit(uint64_t position) {
  const std::string source = sourceBytes(3000000);
  testing::writeFile(dir_ / "group", source);
  FileHandle group = openForReading((dir_ / "group").c_str());
  FileHandle output(::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));

  // The limit is set in a child process, so that nothing else of the test runner
  // is held to it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
    GroupInput input{group.get()};
    const CopyResult result =
        copyMemberData(input, position, 2900000, output.get(), *buffer_, GetParam());
    ::_exit(static_cast<int>(result));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(CopyResult::kWriteFailed));
  output.close();
  EXPECT_EQ(this->output(), source.substr(position, 100000));
}

TEST_P(MemberCopyTest, AFullDeviceIsAWriteFailure) {
  testing::writeFile(dir_ / "group", sourceBytes(1000));
  FileHandle group = openForReading((dir_ / "group").c_str());
  FileHandle full(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.isOpen());
  GroupInput input{group.get()};
  EXPECT_EQ(copyMemberData(input, 0, 1000, full.get(), *buffer_, GetParam()),
            CopyResult::kWriteFailed);
}

// A group file that cannot be positioned is read forward once: bytes before a
// member are dropped, and bytes already passed can no longer be had.
TEST_P(MemberCopyTest, AStreamIsReadForwardOnce) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  FileHandle readEnd(pipeFds[0]);
  FileHandle writeEnd(pipeFds[1]);
  ASSERT_EQ(::write(writeEnd.get(), "0123456789", 10), 10);
  writeEnd.close();
  GroupInput input = groupInputAfterDirectory(readEnd.get(), 0);
  ASSERT_TRUE(input.stream);
  struct Step {
    uint64_t position;
    uint32_t size;
    CopyResult result;
    std::string bytes;
  };
  const Step steps[] = {
      {3, 4, CopyResult::kComplete, "3456"},
      {7, 0, CopyResult::kComplete, ""},
      {8, 5, CopyResult::kTruncated, "89"},
      {2, 1, CopyResult::kTruncated, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.position);
    FileHandle output(::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    EXPECT_EQ(copyMemberData(input, step.position, step.size, output.get(), *buffer_, GetParam()),
              step.result);
    output.close();
    EXPECT_EQ(this->output(), step.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, MemberCopyTest,
                         ::testing::Values(CopyMethod::kKernelFirst, CopyMethod::kBufferedOnly),
                         [](const auto& info) {
                           return info.param == CopyMethod::kKernelFirst ? "KernelFirst"
                                                                         : "BufferedOnly";
                         });

// Runs `body` in a child process and returns its exit status (-1 if it did not
// exit normally).
template <typename Body>
int inChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where the kernel declines to move bytes between two files, the copy takes the
// next way (pipe, then kernel copy, then the buffer) before anything is written;
// any other kernel error is a write failure.
TEST(MemberCopyFallback, KernelRefusalsFallBackBeforeAnythingIsWritten) {
  if (!copiesInKernel()) GTEST_SKIP() << "this build copies through the buffer only";
  const std::string source = sourceBytes(3000000);
  struct Case {
    std::vector<long> refused;  // system calls made to fail
    int error;
    uint32_t size;
    CopyResult result;
  };
  const long pipe = SYS_splice;
  const long kernel = SYS_copy_file_range;
  const Case cases[] = {
      {{kernel}, EXDEV, 150000, CopyResult::kComplete},
      {{kernel}, EINVAL, 150000, CopyResult::kComplete},
      {{kernel}, ENOSYS, 150000, CopyResult::kComplete},
      {{kernel}, EOPNOTSUPP, 150000, CopyResult::kComplete},
      {{kernel}, EPERM, 150000, CopyResult::kComplete},
      {{kernel}, EIO, 150000, CopyResult::kWriteFailed},
      {{pipe}, EINVAL, 2500000, CopyResult::kComplete},
      {{pipe, kernel}, EXDEV, 2500000, CopyResult::kComplete},
      {{pipe, kernel}, EPERM, 2500000, CopyResult::kComplete},
      {{pipe}, EIO, 2500000, CopyResult::kTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "errno " << c.error << ", " << c.refused.size() << " calls, size " << c.size);
    TempDir dir;
    testing::writeFile(dir / "group", source);
    const int status = inChild([&] {
      for (long call : c.refused) {
        if (!testing::failSystemCall(call, c.error)) return 100;
      }
      FileHandle group = openForReading((dir / "group").c_str());
      FileHandle output(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
      GroupInput input{group.get()};
      auto buffer = std::make_unique<TransferBuffer>();
      return static_cast<int>(copyMemberData(input, 7, c.size, output.get(), *buffer));
    });
    ASSERT_EQ(status, static_cast<int>(c.result));
    if (c.result == CopyResult::kComplete) {
      EXPECT_EQ(testing::readFile(dir / "out"), source.substr(7, c.size));
    } else {
      EXPECT_EQ(testing::readFile(dir / "out"), "");
    }
  }
}

// An in-memory file and a file on disk lie on different file systems, which the
// kernel refuses to copy between (EXDEV).
TEST(MemberCopyFallback, AMemoryFileGroupIsCopiedThroughTheBuffer) {
  const std::string source = sourceBytes(100000);
  TempDir dir;
  FileHandle group(testing::memoryFile(source));
  FileHandle output(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  GroupInput input{group.get()};
  auto buffer = std::make_unique<TransferBuffer>();
  EXPECT_EQ(copyMemberData(input, 3, 90000, output.get(), *buffer), CopyResult::kComplete);
  EXPECT_TRUE(output.close());
  EXPECT_EQ(testing::readFile(dir / "out"), source.substr(3, 90000));
}

}  // namespace
}  // namespace tavornik
