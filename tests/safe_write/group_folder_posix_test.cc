#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "safe_write/group_folder.h"
#include "support/files.h"

namespace tavornik {
namespace {

using testing::TempDir;
using testing::writeFile;

// Takes a write lock of the whole file open as `fd`, as a run changing it does.
bool holdWriteLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// A run that waited for another's lock of the group file, while that run put a
// new group file under the name, locks the new file, not the one it waited for:
// the name's file is the one a third run would lock, and only one of them may
// change it at a time.
TEST(LockGroupFolder, AWaitingRunLocksTheFileTheNameHoldsWhenItsTurnComes) {
  if (!TAVORNIK_HAVE_OFD_LOCKS) GTEST_SKIP() << "the folder is locked here, not the group file";
  TempDir dir;
  writeFile(dir / "g.dat", "old");
  writeFile(dir / "new.dat", "new");
  const int first = ::open((dir / "g.dat").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(holdWriteLock(first));

  GroupFolder folder;
  ASSERT_EQ(openGroupFolder((dir / "g.dat").c_str(), folder), GroupFolderOpen::kOpened);
  std::future<FolderLock> waiting =
      std::async(std::launch::async, [&folder] { return lockGroupFolder(folder, 10); });
  // The first run puts its new group file in place, then ends.
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  std::filesystem::rename(dir / "new.dat", dir / "g.dat");
  ::close(first);

  ASSERT_EQ(waiting.get(), FolderLock::kLocked);
  struct stat locked;
  struct stat named;
  ASSERT_EQ(::fstat(folder.lock.get(), &locked), 0);
  ASSERT_EQ(::stat((dir / "g.dat").c_str(), &named), 0);
  EXPECT_EQ(locked.st_ino, named.st_ino);
  // And it holds that lock: a third run's lock of the name's file is refused.
  const int third = ::open((dir / "g.dat").c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_FALSE(holdWriteLock(third));
  ::close(third);
}

}  // namespace
}  // namespace tavornik
