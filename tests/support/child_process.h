// Running a piece of a test in a child process, for what cannot be undone in the
// test runner: system-call filters, resource limits, a changed directory.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace tavornik::testing {

// Runs `body` in a forked child, which ends with _exit(body()), and returns the
// child's exit status, or -1 when it did not exit normally.
template <typename Body>
int exitStatusOfChild(Body body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tavornik::testing
