#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const int unnamed = openUnnamedFile(directoryOf(target_).c_str());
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

// The temporary name beside the target, ending in `suffix`.
std::string& ReplacementFile::temporaryName(const std::string& suffix) {
  const std::string directory = directoryOf(target_);
  const size_t slash = target_.rfind('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temporary_ = (directory == "/" ? "" : directory) + "/." + base + ".tavornik-" + suffix;
  return temporary_;
}

// Gives the unnamed file a temporary name beside the target.
bool ReplacementFile::linkTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string& name =
        temporaryName(std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (linkUnnamedFile(file_.get(), name.c_str())) return true;
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

ReplacementFile::CommitResult ReplacementFile::commit() {
  struct stat existing;
  const bool replaces = ::stat(target_.c_str(), &existing) == 0;
  const mode_t mode =
      replaces && S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : newFileMode();
  const bool written = ::fchmod(file_.get(), mode) == 0 && ::fsync(file_.get()) == 0;
  if (!written) {
    discard();
    return CommitResult::kWriteFailed;
  }
  if (temporary_.empty()) {
    // A free name takes the unnamed file at once; otherwise it gets a temporary
    // name, to be renamed over the target.
    if (!replaces && linkUnnamedFile(file_.get(), target_.c_str())) {
      return finishCommit();
    }
    if (!linkTemporary()) {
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
  return finishCommit();
}

ReplacementFile::CommitResult ReplacementFile::finishCommit() {
  temporary_.clear();
  file_.close();  // what it holds is on disk already (fsync)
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
