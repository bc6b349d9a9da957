#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/process.h"

namespace tavornik {

namespace {

volatile std::sig_atomic_t interruptSignal = 0;
bool outputWasClosed = false;

// Every signal that can be caught and whose default action ends the process, but
// for the faults (SIGSEGV and the like) and the two that only make a write fail
// (SIGPIPE, SIGXFSZ): each is an interrupt. The real-time signals too.
constexpr int kEndingSignals[] = {SIGHUP,   SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                  SIGALRM,  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                                  SIGSTKFLT
#endif
};

void noteInterrupt(int signal) {
  interruptSignal = signal;
}

void openNullDeviceIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  if (fd == STDOUT_FILENO) outputWasClosed = true;
  // The lowest free descriptor is `fd` itself, since the ones below it are open.
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened != fd && opened >= 0) ::close(opened);
}

void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns with EINTR
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) openNullDeviceIfClosed(fd);
  catchSignal(SIGPIPE, SIG_IGN);
  catchSignal(SIGXFSZ, SIG_IGN);
  for (int signal : kEndingSignals) catchSignal(signal, noteInterrupt);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchSignal(signal, noteInterrupt);
}

bool standardOutputWasClosed() {
  return outputWasClosed;
}

char** commandLineArguments(int, char** argv) {
  return argv;
}

void holdInterrupts() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kEndingSignals) sigaddset(&held, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&held, signal);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
#ifdef SYS_rt_sigprocmask
  // The real-time signals below SIGRTMIN belong to the C library, which cannot be
  // asked to catch them and leaves them out of sigprocmask; sent from outside they
  // would end the process. The kernel blocks them when asked directly. This
  // process runs one thread, so nothing of the library waits on them.
  uint64_t reserved = 0;
  for (int signal = 32; signal < SIGRTMIN; ++signal) reserved |= uint64_t{1} << (signal - 1);
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &reserved, nullptr, sizeof reserved);
#endif
}

int pendingInterrupt() {
  return interruptSignal;
}

void endBySignal(int signal) {
  catchSignal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

long currentProcessId() {
  return ::getpid();
}

}  // namespace tavornik
