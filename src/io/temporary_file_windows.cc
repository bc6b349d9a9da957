/*
 * Creates uniquely named temporary files for the Windows code and sets or clears their
 * delete-on-close disposition through SetFileInformationByHandle.
 */
#include "io/temporary_file_windows.h"

namespace tavornik {

namespace {

bool markForDeletion(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace

HANDLE createTemporaryFile(const std::wstring& base, std::wstring& path) {
  // Tries suffixes 0 to 99 under this process's ID. CREATE_NEW fails with ERROR_FILE_EXISTS on a
  // taken name, which moves on to the next suffix; any other error stops the loop at once. Either
  // way, a failure clears path.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    path = base + L".tavornik-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(attempt);
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // Best effort: where the mark is refused, the tool still removes the file on
      // every failure it lives through.
      markForDeletion(file, true);
      return file;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  path.clear();
  return INVALID_HANDLE_VALUE;
}

bool keepTemporaryFile(HANDLE file) {
  return markForDeletion(file, false);
}

}  // namespace tavornik
