/*
 * Runs the built tool in a child process. The child sends standard output to a pipe and standard
 * error to a temporary file, changes into the work directory, optionally sets a file-size limit,
 * and execs TAVORNIK_BINARY. The parent reads the pipe to end of file, waits for the child, then
 * reads back the error file. Exit status 127 marks a child that could not change directory, set
 * the limit or exec.
 */
#include "support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#ifndef TAVORNIK_BINARY
#error "TAVORNIK_BINARY must name the built tool"
#endif

namespace tavornik::testing {

namespace {

std::string drain(int fd) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // A result of 0 (end of file, once every write end is closed) or an error ends the loop.
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                const RunOptions& options) {
  int outPipe[2];
  if (::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  // Standard error goes to a file so that a full pipe can never stall the child.
  FILE* errFile = std::tmpfile();
  if (errFile == nullptr) throw std::runtime_error("tmpfile failed");

  std::vector<std::string> argvStrings{TAVORNIK_BINARY};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(::fileno(errFile), STDERR_FILENO);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    if (::chdir(workDir.c_str()) != 0) ::_exit(127);
    if (options.fileSizeLimit) {
      // With SIGXFSZ ignored, writing past the limit makes the write fail instead of killing the
      // process.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ToolRun run;
  // Output is read to end of file before waitpid, because waiting first could deadlock once the
  // child fills the pipe.
  run.out = drain(outPipe[0]);
  ::close(outPipe[0]);
  int waitStatus = 0;
  ::waitpid(child, &waitStatus, 0);
  // -1 marks a run ended by a signal, and it can never equal a real exit status, which is 0 to
  // 255.
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  // The child wrote through a descriptor sharing this file's offset, which now sits at the end, so
  // the file must be rewound before it is read.
  std::rewind(errFile);
  run.err = drain(::fileno(errFile));
  std::fclose(errFile);
  return run;
}

}  // namespace tavornik::testing
