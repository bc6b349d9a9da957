/*
 * POSIX implementation of the test runner. runTool forks a child that wires standard input, output
 * and error as RunOptions asks, resets signal dispositions and limits, runs beforeStart and execs
 * the tool. The parent calls whileRunning, reads the output pipe, reaps the child, kills any
 * feeding process and reads back standard error from a temporary file. The feeding process is
 * forked before the output pipe exists, so it never holds a copy of it. openFileSizes and
 * waitUntilWaiting inspect a running process through /proc.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/run_tool.h"

#ifndef TAVORNIK_BINARY
#error "TAVORNIK_BINARY must name the built tool"
#endif

namespace tavornik::testing {

namespace {

std::string drain(int fd, std::optional<size_t> limit = std::nullopt) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    if (limit && bytes.size() >= *limit) break;
    // Each read asks only for what remains under the limit, e.g. limit 10 with 8 bytes held asks
    // for 2. The caller then closes the reading end, leaving the writer with no reader.
    const size_t want = limit ? std::min(sizeof chunk, *limit - bytes.size()) : sizeof chunk;
    const ssize_t got = ::read(fd, chunk, want);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

// A process (`writer`) that writes `bytes` into a new pipe; returns the pipe's
// reading end.
int feedingPipe(const std::string& bytes, bool keepOpen, pid_t& writer) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  writer = ::fork();
  if (writer < 0) throw std::runtime_error("fork failed");
  if (writer == 0) {
    ::close(fds[0]);
    size_t done = 0;
    // Writes are looped because a pipe write may take only part of the bytes. A failed write, such
    // as one to a closed reader, just stops the feeding.
    while (done < bytes.size()) {
      const ssize_t put = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    // With keepOpen the writer sleeps holding the write end, so the tool sees no end of input. The
    // parent kills it once the tool has ended.
    if (keepOpen) ::sleep(60);
    ::_exit(0);
  }
  ::close(fds[1]);
  return fds[0];
}

}  // namespace

bool onWindows() {
  return false;
}

std::vector<uint64_t> openFileSizes(int pid) {
  std::vector<uint64_t> sizes;
  std::error_code error;
  const std::filesystem::path fds = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  // With the error_code overload, a process that is gone gives an empty list instead of an
  // exception.
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    struct stat status;
    // stat follows each /proc fd link to the open file itself, so a file without a name still
    // shows its size. Pipes, sockets and other non-regular files are skipped.
    if (::stat(fd.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      sizes.push_back(static_cast<uint64_t>(status.st_size));
    }
  }
  return sizes;
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                const RunOptions& options) {
  // Before the output pipe, so that the feeding process does not hold it open.
  pid_t writer = -1;
  const int inputFd =
      options.inputBytes ? feedingPipe(*options.inputBytes, options.keepInputOpen, writer) : -1;
  int outPipe[2];
  if (::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  // Standard error goes to a file so that a full pipe can never stall the child.
  FILE* errFile = std::tmpfile();
  if (errFile == nullptr) throw std::runtime_error("tmpfile failed");

  // Another user runs a copy that every user may reach (see asAnotherUser).
  std::optional<TempDir> copyFolder;
  std::string binary = TAVORNIK_BINARY;
  if (options.asAnotherUser) {
    copyFolder.emplace();
    namespace fs = std::filesystem;
    // The folder and the copy are opened to everyone (0755) so another user can enter and run it.
    // copyFolder, and the copy with it, lasts until runTool returns.
    fs::permissions(copyFolder->path(), fs::perms(0755));
    binary = (*copyFolder / "tavornik").string();
    fs::copy_file(TAVORNIK_BINARY, binary);
    fs::permissions(binary, fs::perms(0755));
  }
  std::vector<std::string> argvStrings{binary};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // chdir comes first, so relative outputFile and errorFile paths resolve in the work directory.
    if (::chdir(workDir.c_str()) != 0) ::_exit(127);
    if (options.outputFile) {
      // In-place opens read-write without creating or cutting the file, as `1<>` does. Append uses
      // O_APPEND. Otherwise the file is created or cut with 0644 under the inherited umask, since
      // options.umask is applied later.
      const int out = options.outputInPlace ? ::open(options.outputFile->c_str(), O_RDWR)
                      : options.outputAppend
                          ? ::open(options.outputFile->c_str(), O_WRONLY | O_APPEND)
                          : ::open(options.outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::close(out);
    } else {
      ::dup2(outPipe[1], STDOUT_FILENO);
    }
    if (options.errorFile) {
      const int err = ::open(options.errorFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      ::close(err);
    } else {
      ::dup2(::fileno(errFile), STDERR_FILENO);
    }
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    if (inputFd >= 0) {
      ::dup2(inputFd, STDIN_FILENO);
      ::close(inputFd);
    }
    // These run after every dup2, so the tool starts with descriptor 0 or 1 not open at all.
    if (options.closeStandardInput) ::close(STDIN_FILENO);
    if (options.closeStandardOutput) ::close(STDOUT_FILENO);
    // Every disposition the test process may have changed is reset to the default. Calls for
    // signals that cannot be changed simply fail.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    const rlimit noCore{0, 0};  // a run ended by SIGQUIT leaves no core file behind
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (options.umask) ::umask(static_cast<mode_t>(*options.umask));
    // SIGXFSZ was reset to its default above, so writing past this limit ends the tool by that
    // signal, which shows in run.signal.
    if (options.fileSizeLimit) {
      const auto size = static_cast<rlim_t>(*options.fileSizeLimit);
      const rlimit limit{size, size};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    // beforeStart runs after every redirection and limit, so its effects stay in this process and
    // its failure message lands in the redirected standard error.
    if (options.beforeStart && !options.beforeStart()) {
      const char* said = "the test's step before the tool failed\n";
      (void)!::write(STDERR_FILENO, said, std::strlen(said));
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    // Said where the test shows it: a tool that could not start fails every check.
    const std::string said =
        std::string("cannot run ") + argv[0] + ": " + std::strerror(errno) + "\n";
    (void)!::write(STDERR_FILENO, said.data(), said.size());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  if (inputFd >= 0) ::close(inputFd);
  // The callback runs before any output is read, so a tool blocked on a full output pipe stays
  // blocked while it looks.
  if (options.whileRunning) options.whileRunning(child);
  ToolRun run;
  // With stopReadingAfter, reading stops early and the close below leaves the tool writing to a
  // pipe with no reader, as after `head -c N`.
  run.out = drain(outPipe[0], options.stopReadingAfter);
  ::close(outPipe[0]);
  int waitStatus = 0;
  ::waitpid(child, &waitStatus, 0);
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  // A normal exit leaves signal 0. Death by a signal leaves status -1 and sets the signal.
  run.signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
  // The feeder is killed only after the tool is reaped, so a kept-open pipe stays open for the
  // tool's whole life.
  if (writer > 0) {
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  std::rewind(errFile);
  run.err = drain(::fileno(errFile));
  std::fclose(errFile);
  return run;
}

namespace {

// Whether /proc/PID/syscall shows the process in system call `number` (and, when
// given, with `firstArgument`).
bool inSystemCall(int pid, std::initializer_list<const char*> numbers) {
  // The first field of /proc/PID/syscall is the call number. If the file cannot be read, `call`
  // stays empty and matches nothing.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string call;
  in >> call;
  return std::find(numbers.begin(), numbers.end(), call) != numbers.end();
}

}  // namespace

bool waitUntilWaiting(int pid) {
  // Polls every 5 ms, at most 1000 times (about five seconds), and returns true the first time the
  // process sits in one of the two calls.
  for (int i = 0; i < 1000; ++i) {
    if (inSystemCall(pid, {"271", "270"})) return true;  // ppoll, pselect6
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace tavornik::testing
