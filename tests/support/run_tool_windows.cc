/*
 * Windows implementation of the test runner. runTool creates anonymous pipes for the tool's
 * standard input and output, and a delete-on-close file beside the work directory for its standard
 * error. It quotes each argument so the C runtime splits the command line back unchanged, then
 * starts the tool with CreateProcess. A feeder thread writes any input bytes and closes the input
 * pipe while the main thread reads output to end of file. Then the process is waited for, its exit
 * code becomes the status, and output and error are both turned from CR LF into LF. Of RunOptions,
 * only outputFile and inputBytes are acted on.
 */
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "support/run_tool.h"

#ifndef TAVORNIK_BINARY
#error "TAVORNIK_BINARY must name the built tool"
#endif

namespace tavornik::testing {

namespace {

// One argument quoted for the command line that CreateProcess hands on, by the
// rules the C runtime's argument splitting undoes.
std::string quoted(const std::string& argument) {
  // An argument with no blank, tab or quote is passed bare. An empty one is still quoted, or it
  // would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string result = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // Backslashes just before a quote are doubled, and one more escapes the quote itself, so two
      // backslashes and a quote become five backslashes and the quote.
      result.append(backslashes * 2 + 1, '\\');
      backslashes = 0;
    } else {
      // Backslashes not followed by a quote stand for themselves and are written once.
      result.append(backslashes, '\\');
      backslashes = 0;
    }
    if (c != '\\') result += c;
  }
  // Trailing backslashes are doubled because the closing quote follows them, so an argument ending
  // in one backslash gets two.
  result.append(backslashes * 2, '\\');
  return result + "\"";
}

std::string drain(HANDLE from) {
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

// CR LF line ends back to LF; a bare LF is an error of the tool's output.
std::string withLineFeeds(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Every LF must follow a CR, so "a\r\nb\n" throws at its last byte. A CR not followed by an LF
    // is kept.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
      throw std::runtime_error("a line of output ends in a bare LF");
    }
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// Only handles given to the child are marked inheritable. outRead and inWrite stay private, since
// a child's copy of them would keep the pipes from ever closing.
HANDLE inheritable(HANDLE handle) {
  ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

}  // namespace

bool onWindows() {
  return true;
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                const RunOptions& options) {
  SECURITY_ATTRIBUTES plain{sizeof plain, nullptr, FALSE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  if (!::CreatePipe(&outRead, &outWrite, &plain, 0) ||
      !::CreatePipe(&inRead, &inWrite, &plain, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  // Named by the test process id, the error file is deleted by the system when its last handle
  // closes.
  const std::filesystem::path errPath =
      workDir.parent_path() / ("stderr-" + std::to_string(::GetCurrentProcessId()));
  HANDLE errFile = ::CreateFileW(errPath.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &plain,
                                 CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  HANDLE outTarget = outWrite;
  if (options.outputFile) {
    // CREATE_ALWAYS creates the file or cuts it to zero length.
    outTarget = ::CreateFileW((workDir / *options.outputFile).wstring().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &plain, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  std::string commandLine = quoted(TAVORNIK_BINARY);
  for (const std::string& argument : arguments) commandLine += " " + quoted(argument);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(inRead);
  startup.hStdOutput = inheritable(outTarget);
  startup.hStdError = inheritable(errFile);
  PROCESS_INFORMATION process{};
  const std::string directory = workDir.string();
  // Passing TRUE hands the child the handles marked inheritable above, and the child starts in
  // workDir.
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcess failed");
  }
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  // The parent drops its copies of the child's ends, so end of file on outRead arrives once the
  // tool exits.
  if (options.outputFile) ::CloseHandle(outTarget);
  // Input is written on its own thread so a tool that writes much before reading cannot deadlock
  // against the drain below. inWrite is closed even with no bytes given, so the tool sees end of
  // input.
  std::thread feeder([&] {
    if (options.inputBytes) {
      DWORD put = 0;
      ::WriteFile(inWrite, options.inputBytes->data(),
                  static_cast<DWORD>(options.inputBytes->size()), &put, nullptr);
    }
    ::CloseHandle(inWrite);
  });
  ToolRun run;
  const std::string raw = drain(outRead);
  ::CloseHandle(outRead);
  feeder.join();
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // Windows gives exit codes, not signals, so run.signal stays 0.
  run.status = static_cast<int>(code);
  // A bare LF anywhere in the output throws here and fails the run.
  run.out = withLineFeeds(raw);
  ::SetFilePointer(errFile, 0, nullptr, FILE_BEGIN);
  run.err = withLineFeeds(drain(errFile));
  ::CloseHandle(errFile);
  return run;
}

}  // namespace tavornik::testing
