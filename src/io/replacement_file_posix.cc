#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "io/file_copy.h"
#include "io/leading_blanks.h"
#include "io/replacement_file.h"
#include "io/unnamed_file_posix.h"

namespace tavornik {

namespace {

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
  discard();
}

bool ReplacementFile::open(const char* target) {
  target_ = skipLeadingBlanks(target);
  // An unnamed file where the system has them: nothing is left behind, whatever
  // ends the run, until commit() gives it a name.
  const int unnamed = openUnnamedFile(AT_FDCWD, directoryOf(target_).c_str());
  if (unnamed >= 0) {
    file_ = FileHandle(unnamed);
    return true;
  }
  const int fd = ::mkostemp(temporaryName("XXXXXX").data(), O_CLOEXEC);
  if (fd < 0) {
    temporary_.clear();
    return false;
  }
  file_ = FileHandle(fd);
  return true;
}

// A temporary name beside the target, ending in `suffix`: ".NAME.tavornik-SUFFIX",
// or ".tavornik-SUFFIX" where the target's name is too long to be part of one.
std::string& ReplacementFile::temporaryName(const std::string& suffix) {
  const std::string directory = directoryOf(target_);
  const size_t slash = target_.rfind('/');
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string name = "." + base + ".tavornik-" + suffix;
  if (name.size() > NAME_MAX) name = ".tavornik-" + suffix;
  temporary_ = (directory == "/" ? "" : directory) + "/" + name;
  return temporary_;
}

// Gives the unnamed file a temporary name beside the target.
bool ReplacementFile::linkTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string& name =
        temporaryName(std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (linkUnnamedFile(file_.get(), AT_FDCWD, name.c_str())) return true;
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

bool ReplacementFile::finishWriting() {
  struct stat existing;
  replaces_ = ::stat(target_.c_str(), &existing) == 0;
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
  if (::fchmod(file_.get(), mode) != 0 || (replaces_ && ::fsync(file_.get()) != 0)) {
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
  if (::fstat(unnamed.get(), &status) != 0) return false;
  const int fd = ::mkostemp(temporaryName("XXXXXX").data(), O_CLOEXEC);
  if (fd < 0) {
    temporary_.clear();
    return false;
  }
  file_ = FileHandle(fd);
  if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
    ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
  }
  auto buffer = std::make_unique<TransferBuffer>();
  ByteSource source = byteSourceOf(unnamed.get(), 0);
  return copyFileBytes(source, 0, static_cast<uint64_t>(status.st_size), fd, *buffer) ==
             CopyResult::kComplete &&
         ::fchmod(fd, status.st_mode & 0777) == 0 && (!replaces_ || ::fsync(fd) == 0);
}

ReplacementFile::CommitResult ReplacementFile::commit() {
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
    // name, to be renamed over the target.
    if (!replaces_ && linkUnnamedFile(file_.get(), AT_FDCWD, target_.c_str())) {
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
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    discard();
    return CommitResult::kRenameFailed;
  }
  temporary_.clear();
  // Make the rename itself durable; a failure here loses nothing already written.
  FileHandle directory(::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.isOpen()) ::fsync(directory.get());
  return CommitResult::kCommitted;
}

void ReplacementFile::discard() {
  file_.close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace tavornik
