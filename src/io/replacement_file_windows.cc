#include <windows.h>

#include "io/replacement_file.h"
#include "io/windows_text.h"

namespace tavornik {

ReplacementFile::~ReplacementFile() {
  discard();
}

bool ReplacementFile::open(const char* target) {
  target_ = skipLeadingBlanks(target);
  const size_t slash = target_.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // A name nobody else uses: the process and a counter, tried until one is free.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_ = directory + "." + base + ".tavornik-" + std::to_string(::GetCurrentProcessId()) +
                 "-" + std::to_string(attempt);
    const HANDLE file = ::CreateFileW(fromCommandLine(temporary_).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      file_ = FileHandle(reinterpret_cast<NativeFile>(file));
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  temporary_.clear();
  return false;
}

bool ReplacementFile::finishWriting() {
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(file_.get()))) {
    discard();
    return false;
  }
  return true;
}

ReplacementFile::CommitResult ReplacementFile::commit() {
  if (!file_.close()) {
    discard();
    return CommitResult::kWriteFailed;
  }
  if (!::MoveFileExW(fromCommandLine(temporary_).c_str(), fromCommandLine(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    discard();
    return CommitResult::kRenameFailed;
  }
  temporary_.clear();
  return CommitResult::kCommitted;
}

void ReplacementFile::discard() {
  file_.close();
  if (!temporary_.empty()) ::DeleteFileW(fromCommandLine(temporary_).c_str());
  temporary_.clear();
}

}  // namespace tavornik
