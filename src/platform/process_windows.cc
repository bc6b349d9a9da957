#include <windows.h>
// shellapi.h needs the types that windows.h declares.
#include <shellapi.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows_text.h"

namespace tavornik {

namespace {

std::atomic<int> interruptSignal{0};
std::atomic<bool> interruptsHeld{false};
bool outputWasClosed = false;
// The thread that runs the tool, so that an interrupt can cut short a read or a
// write it is blocked in (a pipe whose writer never writes).
HANDLE runThread = nullptr;

// Runs on a thread of its own when the console is interrupted or closed.
BOOL WINAPI noteInterrupt(DWORD event) {
  if (interruptsHeld) return TRUE;
  interruptSignal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  if (runThread != nullptr) ::CancelSynchronousIo(runThread);
  return TRUE;
}

void openNullDeviceIfClosed(DWORD which) {
  const HANDLE current = ::GetStdHandle(which);
  if (current != nullptr && current != INVALID_HANDLE_VALUE) return;
  if (which == STD_OUTPUT_HANDLE) outputWasClosed = true;
  const HANDLE null =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
}

}  // namespace

void prepareProcess() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    openNullDeviceIfClosed(which);
  }
  runThread = ::OpenThread(THREAD_TERMINATE, FALSE, ::GetCurrentThreadId());
  ::SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

bool standardOutputWasClosed() {
  return outputWasClosed;
}

char** commandLineArguments(int argc, char** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) ::LocalFree(wide);
    return argv;
  }
  texts.clear();
  for (int i = 0; i < count; ++i) texts.push_back(toText(wide[i]));
  ::LocalFree(wide);
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

void beginRunInterrupts() {
  interruptsHeld = false;
}

void endRunInterrupts() {
  interruptsHeld = false;
}

// A read or write that waits for another program is cut short by the interrupt
// itself (CancelSynchronousIo, in noteInterrupt): nothing to wait for here.
Wait waitUntilReady(NativeFile, Direction, int) {
  return interruptSignal != 0 && !interruptsHeld ? Wait::kInterrupted : Wait::kReady;
}

void holdInterrupts() {
  interruptsHeld = true;
}

int pendingInterrupt() {
  return interruptSignal;
}

void endBySignal(int signal) {
  ::ExitProcess(static_cast<UINT>(128 + signal));
}

long currentProcessId() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace tavornik
