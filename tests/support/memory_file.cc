/*
 * Creates an anonymous in-memory file with memfd_create, writes the bytes and rewinds it. A short
 * write or failed seek closes the fd before throwing.
 */
#include "support/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace tavornik::testing {

int memoryFile(const std::string& bytes) {
  const int fd = ::memfd_create("tavornik-test", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot fill memory file");
  }
  return fd;
}

}  // namespace tavornik::testing
