/*
 * On Windows an identity is the volume serial number and the 64-bit file index that
 * GetFileInformationByHandle reports for an open handle.
 */
#include <windows.h>

#include "io/file_identity.h"

namespace tavornik {

namespace {

bool identityOf(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(file, &information)) return false;
  // High half 0x1 and low half 0x2 make index 0x100000002.
  identity = {information.dwVolumeSerialNumber,
              (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  return true;
}

}  // namespace

void ProtectedFiles::add(NativeFile fd) {
  FileIdentity identity;
  // A handle that cannot be examined adds nothing.
  if (identityOf(reinterpret_cast<HANDLE>(fd), identity) && !holds(identity)) {
    files.push_back(identity);
  }
}

}  // namespace tavornik
