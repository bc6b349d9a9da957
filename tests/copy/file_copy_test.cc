#include "copy/file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "copy/byte_source.h"
#include "platform/file_handle.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/memory_file.h"
#include "support/syscall_fault.h"

namespace tavornik {
namespace {

using testing::exitStatusOfChild;
using testing::TempDir;

// The source's bytes: recognisable data, different at every position.
std::string sourceBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// How a copy may go: as the kernel allows, or with the kernel's copies refused
// (as by a file system that has none), which leaves the buffer.
enum class Way { kKernelFirst, kBufferOnly };

// Refuses the kernel's copies when the way asks it; for a child process only.
bool takeWay(Way way) {
  return way == Way::kKernelFirst || (testing::failSystemCall(SYS_copy_file_range, ENOSYS) &&
                                      testing::failSystemCall(SYS_splice, ENOSYS));
}

class FileCopyTest : public ::testing::TestWithParam<Way> {
 protected:
  // Copies `size` bytes from `position` of a file holding `source` to the file
  // "out", the way the parameter says, in a child process (under a file-size limit
  // when `limit` is nonzero).
  CopyResult copy(const std::string& source, uint64_t position, uint32_t size, rlim_t limit = 0) {
    testing::writeFile(dir_ / "source", source);
    const int status = exitStatusOfChild([&] {
      FileHandle input = openForReading((dir_ / "source").c_str());
      FileHandle output(::open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
      if (limit != 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 100;
      }
      if (!takeWay(GetParam())) return 101;
      auto buffer = std::make_unique<TransferBuffer>();
      ByteSource from = byteSourceOf(input.get(), 0);
      const CopyResult result = copyFileBytes(from, position, size, output.get(), *buffer);
      return output.close() ? static_cast<int>(result) : 102;
    });
    EXPECT_GE(status, 0);
    EXPECT_LT(status, 100);
    return static_cast<CopyResult>(status);
  }
  std::string output() const { return testing::readFile(dir_ / "out"); }

  TempDir dir_;
};

TEST_P(FileCopyTest, CopiesExactlyTheBytesAsked) {
  const std::string source = sourceBytes(3000000);
  // Big copies go another way than small ones, and from a page-aligned position
  // another way than from any other: sizes and positions on both sides.
  for (uint64_t position : {17, 4096}) {
    for (uint32_t size :
         {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200000u, 1048575u, 1048576u, 2500001u}) {
      SCOPED_TRACE(::testing::Message() << "position " << position << ", size " << size);
      EXPECT_EQ(copy(source, position, size), CopyResult::kComplete);
      EXPECT_EQ(output(), source.substr(position, size));
    }
  }
}

TEST_P(FileCopyTest, MissingDataIsTruncationAndOnlyPresentBytesAreWritten) {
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

TEST_P(FileCopyTest, AFileSizeLimitIsAWriteFailure) {
  const std::string source = sourceBytes(3000000);
  for (uint64_t position : {0, 17}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(copy(source, position, 2900000, 100000), CopyResult::kWriteFailed);
    EXPECT_EQ(output(), source.substr(position, 100000));
  }
}

TEST_P(FileCopyTest, AFullDeviceIsAWriteFailure) {
  testing::writeFile(dir_ / "source", sourceBytes(1000));
  const int status = exitStatusOfChild([&] {
    FileHandle input = openForReading((dir_ / "source").c_str());
    FileHandle full(::open("/dev/full", O_WRONLY));
    if (!full.isOpen() || !takeWay(GetParam())) return 100;
    auto buffer = std::make_unique<TransferBuffer>();
    ByteSource from = byteSourceOf(input.get(), 0);
    return static_cast<int>(copyFileBytes(from, 0, 1000, full.get(), *buffer));
  });
  EXPECT_EQ(status, static_cast<int>(CopyResult::kWriteFailed));
}

INSTANTIATE_TEST_SUITE_P(Ways, FileCopyTest, ::testing::Values(Way::kKernelFirst, Way::kBufferOnly),
                         [](const auto& info) {
                           return info.param == Way::kKernelFirst ? "KernelFirst" : "BufferOnly";
                         });

// A source that cannot be positioned is read forward once: bytes before the
// position asked are dropped, and bytes already passed can no longer be had.
TEST(FileCopy, AStreamIsReadForwardOnce) {
  TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  FileHandle readEnd(pipeFds[0]);
  FileHandle writeEnd(pipeFds[1]);
  ASSERT_EQ(::write(writeEnd.get(), "0123456789", 10), 10);
  writeEnd.close();
  ByteSource input = byteSourceOf(readEnd.get(), 0);
  ASSERT_TRUE(input.stream);
  auto buffer = std::make_unique<TransferBuffer>();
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
    FileHandle output(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    EXPECT_EQ(copyFileBytes(input, step.position, step.size, output.get(), *buffer), step.result);
    output.close();
    EXPECT_EQ(testing::readFile(dir / "out"), step.bytes);
  }
}

// Where the kernel declines to move bytes between two files, the copy takes the
// next way (pipe, then kernel copy, then the buffer) before anything is written;
// any other kernel error is a write failure.
TEST(FileCopyFallback, KernelRefusalsFallBackBeforeAnythingIsWritten) {
  if (!TAVORNIK_HAVE_COPY_FILE_RANGE || !TAVORNIK_HAVE_SPLICE) {
    GTEST_SKIP() << "this build has no kernel copy to refuse (TAVORNIK_LINUX_CALLS=OFF)";
  }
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
      // A kernel copy that fails says not which side failed: a read of the source
      // tells.
      {{kernel}, EIO, 150000, CopyResult::kWriteFailed},
      {{kernel, SYS_pread64}, EIO, 150000, CopyResult::kReadFailed},
      // A kernel copy that moves nothing at once (as some file systems answer)
      // leaves the buffer to do the work.
      {{kernel}, 0, 150000, CopyResult::kComplete},
      {{pipe}, EINVAL, 2500000, CopyResult::kComplete},
      {{pipe, kernel}, EXDEV, 2500000, CopyResult::kComplete},
      {{pipe, kernel}, EPERM, 2500000, CopyResult::kComplete},
      // The source cannot be read into the pipe: a read error, not a short source.
      {{pipe}, EIO, 2500000, CopyResult::kReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "errno " << c.error << ", " << c.refused.size() << " calls, size " << c.size);
    TempDir dir;
    testing::writeFile(dir / "group", source);
    const int status = exitStatusOfChild([&] {
      for (long call : c.refused) {
        if (!testing::failSystemCall(call, c.error)) return 100;
      }
      FileHandle group = openForReading((dir / "group").c_str());
      FileHandle output(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
      ByteSource input = byteSourceOf(group.get(), 0);
      auto buffer = std::make_unique<TransferBuffer>();
      return static_cast<int>(copyFileBytes(input, 7, c.size, output.get(), *buffer));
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
TEST(FileCopyFallback, AMemoryFileGroupIsCopiedThroughTheBuffer) {
  const std::string source = sourceBytes(100000);
  TempDir dir;
  FileHandle group(testing::memoryFile(source));
  FileHandle output(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  ByteSource input = byteSourceOf(group.get(), 0);
  auto buffer = std::make_unique<TransferBuffer>();
  EXPECT_EQ(copyFileBytes(input, 3, 90000, output.get(), *buffer), CopyResult::kComplete);
  EXPECT_TRUE(output.close());
  EXPECT_EQ(testing::readFile(dir / "out"), source.substr(3, 90000));
}

}  // namespace
}  // namespace tavornik
