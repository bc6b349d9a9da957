// Test shim, loaded with LD_PRELOAD into the tool: the first time the tool is
// about to make a call on a pipe or FIFO that would block (a read of an empty
// one, a write to a full one, or a wait for either), SIGINT is raised just
// before the call is made. That is where an interrupt is hardest to see: after
// the tool last looked for one, before the call that may never return.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "support/interpose.h"

using tavornik::testing::nextDefinition;

namespace {

bool raised = false;

// Whether a read of `fd` (or a write, with `output`) would block now.
bool wouldBlock(int fd, bool output) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return false;
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0) return false;
  if (!output) return queued == 0;
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  return capacity > 0 && capacity - queued < PIPE_BUF;
}

void raiseBefore(int fd, bool output) {
  if (raised || !wouldBlock(fd, output)) return;
  raised = true;
  const int saved = errno;
  ::raise(SIGINT);
  errno = saved;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto call = nextDefinition<ssize_t (*)(int, void*, size_t)>("read");
  raiseBefore(fd, false);
  return call(fd, buffer, size);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto call = nextDefinition<ssize_t (*)(int, const void*, size_t)>("write");
  raiseBefore(fd, true);
  return call(fd, buffer, size);
}

extern "C" int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                     const sigset_t* mask) {
  static const auto call =
      nextDefinition<int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*)>(
          "ppoll");
  if (count == 1) raiseBefore(fds[0].fd, (fds[0].events & POLLOUT) != 0);
  return call(fds, count, timeout, mask);
}

extern "C" int pselect(int count, fd_set* input, fd_set* output, fd_set* errors,
                       const struct timespec* timeout, const sigset_t* mask) {
  static const auto call = nextDefinition<int (*)(
      int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*)>("pselect");
  if (count > 0) raiseBefore(count - 1, output != nullptr);
  return call(count, input, output, errors, timeout, mask);
}

extern "C" ssize_t splice(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t size,
                          unsigned flags) {
  static const auto call =
      nextDefinition<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("splice");
  raiseBefore(out, true);
  return call(in, inOffset, out, outOffset, size, flags);
}
