/*
 * Moving a FileHandle transfers its file: a handle that is assigned to first closes its own file,
 * and release hands the file out and leaves the handle empty.
 */
#include "platform/file_handle.h"

namespace tavornik {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  close();
}

NativeFile FileHandle::release() {
  const NativeFile fd = fd_;
  fd_ = kNoFile;
  return fd;
}

bool writeFully(NativeFile fd, const void* buffer, size_t size) {
  return writeAll(fd, buffer, size) == 0;
}

}  // namespace tavornik
