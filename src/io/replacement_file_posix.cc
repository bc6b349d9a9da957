#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/replacement_file.h"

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
  const std::string directory = directoryOf(target_);
  const size_t slash = target_.rfind('/');
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temporary_ = (directory == "/" ? "" : directory) + "/." + base + ".tavornik-XXXXXX";
  const int fd = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd < 0) {
    temporary_.clear();
    return false;
  }
  file_ = FileHandle(fd);
  return true;
}

ReplacementFile::CommitResult ReplacementFile::commit() {
  struct stat existing;
  const mode_t mode = ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                          ? existing.st_mode & 07777
                          : newFileMode();
  const bool written = ::fchmod(file_.get(), mode) == 0 && ::fsync(file_.get()) == 0;
  if (!file_.close() || !written) {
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
