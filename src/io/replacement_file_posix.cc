#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "io/file_copy.h"
#include "io/replacement_file.h"
#include "io/unnamed_file_posix.h"

namespace tavornik {

namespace {

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the file its permission bits. A file system that keeps none (FAT, through
// the kernel or FUSE) refuses the call, and its files have what it gives them: no
// failure.
bool setMode(int fd, mode_t mode) {
  return ::fchmod(fd, mode) == 0 || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  discard();
}

bool ReplacementFile::open(const GroupFolder& folder) {
  folder_ = &folder;
  // An unnamed file where the system has them: nothing is left behind, whatever
  // ends the run, until commit() gives it a name.
  const int unnamed = openUnnamedFile(folder.handle.get(), ".");
  if (unnamed >= 0) {
    file_ = FileHandle(unnamed);
    return true;
  }
  return createTemporary();
}

// A temporary name beside the group file, ending in `suffix`:
// ".NAME.tavornik-SUFFIX", or ".tavornik-SUFFIX" where the name is too long to be
// part of one.
std::string& ReplacementFile::temporaryName(const std::string& suffix) {
  temporary_ = "." + folder_->name + ".tavornik-" + suffix;
  if (temporary_.size() > NAME_MAX) temporary_ = ".tavornik-" + suffix;
  return temporary_;
}

// Creates a new file under a temporary name beside the group file.
bool ReplacementFile::createTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string& name =
        temporaryName(std::to_string(::getpid()) + "-" + std::to_string(attempt));
    const int fd = ::openat(folder_->handle.get(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      file_ = FileHandle(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

// Gives the unnamed file a temporary name beside the group file.
bool ReplacementFile::linkTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string& name =
        temporaryName(std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (linkUnnamedFile(file_.get(), folder_->handle.get(), name.c_str())) return true;
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

bool ReplacementFile::finishWriting(NativeFile oldFile) {
  // The owner and mode come from the old file itself: the one opened, or what is
  // under the name in the opened folder now, never a second lookup by path.
  struct stat existing;
  replaces_ = oldFile != kNoFile ? ::fstat(oldFile, &existing) == 0
                                 : ::fstatat(folder_->handle.get(), folder_->name.c_str(),
                                             &existing, AT_SYMLINK_NOFOLLOW) == 0;
  mode_t mode = newFileMode();
  if (replaces_ && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 0777;
    // The owner keeps the group file when root replaces it; refused for others,
    // whose new file then is their own.
    if (::fchown(file_.get(), existing.st_uid, existing.st_gid) != 0) {
      ::fchown(file_.get(), static_cast<uid_t>(-1), existing.st_gid);
    }
  }
  // An old file is protected by flushing the new one to disk before it takes the
  // old one's place: a power loss then leaves one or the other whole. A new file
  // protects nothing, and flushing it would cost more than writing it; after a
  // power loss it may be missing or incomplete, as any file just written.
  if (!setMode(file_.get(), mode) || (replaces_ && ::fsync(file_.get()) != 0)) {
    discard();
    return false;
  }
  return true;
}

// Where the unnamed file cannot be given a name at all (no hard links on this file
// system), its bytes are copied to a new file under a temporary name, with the
// same mode and owner, flushed as the unnamed file was.
bool ReplacementFile::nameByCopy() {
  FileHandle unnamed = std::move(file_);
  struct stat status;
  if (::fstat(unnamed.get(), &status) != 0 || !createTemporary()) return false;
  const int fd = file_.get();
  if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
    ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
  }
  auto buffer = std::make_unique<TransferBuffer>();
  ByteSource source = byteSourceOf(unnamed.get(), 0);
  return copyFileBytes(source, 0, static_cast<uint64_t>(status.st_size), fd, *buffer) ==
             CopyResult::kComplete &&
         setMode(fd, status.st_mode & 0777) && (!replaces_ || ::fsync(fd) == 0);
}

ReplacementFile::CommitResult ReplacementFile::commit() {
  const int folder = folder_->handle.get();
  if (temporary_.empty()) {
    // The system must have taken every byte before the file takes a name: closing
    // a second descriptor reports what a close of the file would (a network file
    // system reports a failed write only then).
    FileHandle second(::dup(file_.get()));
    if (!second.isOpen() || !second.close()) {
      discard();
      return CommitResult::kWriteFailed;
    }
    // A free name takes the unnamed file at once; otherwise it gets a temporary
    // name, to be renamed over the old group file.
    if (!replaces_ && linkUnnamedFile(file_.get(), folder, folder_->name.c_str())) {
      file_.close();  // its bytes were taken by the close above
      return CommitResult::kCommitted;
    }
    if (!linkTemporary() && (!unnamedLinkRefused(errno) || !nameByCopy())) {
      discard();
      return CommitResult::kRenameFailed;
    }
  }
  if (!file_.close()) {
    discard();
    return CommitResult::kWriteFailed;
  }
  if (::renameat(folder, temporary_.c_str(), folder, folder_->name.c_str()) != 0) {
    discard();
    return CommitResult::kRenameFailed;
  }
  temporary_.clear();
  // Make the rename itself durable; a failure here loses nothing already written.
  ::fsync(folder);
  return CommitResult::kCommitted;
}

void ReplacementFile::discard() {
  file_.close();
  if (!temporary_.empty()) ::unlinkat(folder_->handle.get(), temporary_.c_str(), 0);
  temporary_.clear();
}

}  // namespace tavornik
