// Runs the built tavornik binary as a user would, capturing what it prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavornik::testing {

// True when the tests run on Windows (under wine here), where a test that needs a
// POSIX process environment skips itself by name.
bool onWindows();

struct ToolRun {
  std::string out;  // standard output, byte for byte (when it was captured)
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended the process, or 0
};

struct RunOptions {
  // A file-size limit for the process. SIGXFSZ keeps its default action, as in a
  // shell after `ulimit -f`. POSIX only, like the options below but `outputFile`
  // and `inputBytes`.
  std::optional<uint64_t> fileSizeLimit = std::nullopt;
  // Start the tool with standard input and standard output closed.
  bool closeStandardInput = false;
  bool closeStandardOutput = false;
  // Standard output goes to this file (created or cut), relative to the work
  // directory, instead of being captured.
  std::optional<std::string> outputFile = std::nullopt;
  // With `outputFile`: open it for reading and writing, neither creating nor
  // cutting it, as the shell's `1<> FILE` does.
  bool outputInPlace = false;
  // With `outputFile`: open it for appending, as the shell's `>> FILE` does.
  bool outputAppend = false;
  // Standard error goes to this file (created or cut), relative to the work
  // directory, instead of being captured.
  std::optional<std::string> errorFile = std::nullopt;
  // Close the reading end of the output pipe after this many bytes, as
  // `| head -c N` does.
  std::optional<size_t> stopReadingAfter = std::nullopt;
  // Standard input is a pipe fed these bytes by another process.
  std::optional<std::string> inputBytes = std::nullopt;
  // The feeding process keeps the pipe open after the bytes, as a stalled
  // producer does, until the tool has ended.
  bool keepInputOpen = false;
  // The file-creation mask of the tool's process.
  std::optional<unsigned> umask = std::nullopt;
  // Called in the tool's own process just before the tool starts: to make system
  // calls fail there, say (see syscall_fault.h). It returns false when it failed,
  // and the tool is then not started (exit status 127).
  std::function<bool()> beforeStart = nullptr;
  // `beforeStart` makes the process another user's: the tool is run from a copy in
  // a fresh folder every user may enter, as the build tree may lie in a folder only
  // its owner may (root's home).
  bool asAnotherUser = false;
  // Called with the tool's process id while it runs, before its output is read.
  std::function<void(int)> whileRunning = nullptr;
};

// The sizes of the files that the process `pid` has open (POSIX only): a file that
// no name shows yet is seen here.
std::vector<uint64_t> openFileSizes(int pid);

// Waits, at most five seconds, until the process `pid` is waiting for another
// program: a standard output nobody reads, a FIFO nobody writes, a pipe whose
// writer stalls (the tool waits for them all in ppoll or pselect). POSIX only,
// x86-64 system call numbers; true once it is.
bool waitUntilWaiting(int pid);

// Runs the tool with `arguments` (after the program name) in directory `workDir`.
// On Windows the tool is started the Windows way (CreateProcess) and its CR LF line
// ends are given back as LF; a line that ends in a bare LF there fails the run.
ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                const RunOptions& options = {});

}  // namespace tavornik::testing
