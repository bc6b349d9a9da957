#include <fcntl.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>
#if TAVORNIK_HAVE_PPOLL
#include <poll.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/process.h"

namespace tavornik {

namespace {

volatile std::sig_atomic_t interruptSignal = 0;
volatile std::sig_atomic_t interruptsHeld = 0;
bool outputWasClosed = false;
// The signal mask the current run found, put back when it ends.
sigset_t maskBeforeRun;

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
  if (interruptsHeld == 0) interruptSignal = signal;
}

void addEndingSignals(sigset_t& set) {
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  addEndingSignals(set);
  return set;
}

timespec timeOf(int milliseconds) {
  return timespec{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000 * 1000};
}

// One wait for `fd` with `mask` as the signal mask while it lasts: ppoll where the
// system has it, pselect otherwise. Like them, -1 with EINTR when a signal came.
int waitWithMask(int fd, Direction direction, int milliseconds, const sigset_t& mask) {
  const timespec limit = timeOf(milliseconds);
  const timespec* timeout = milliseconds >= 0 ? &limit : nullptr;
#if TAVORNIK_HAVE_PPOLL
  pollfd entry{fd, static_cast<short>(direction == Direction::kInput ? POLLIN : POLLOUT), 0};
  return ::ppoll(&entry, 1, timeout, &mask);
#else
  if (fd >= FD_SETSIZE) return 1;  // cannot be waited for: the call itself blocks
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  return ::pselect(fd + 1, direction == Direction::kInput ? &set : nullptr,
                   direction == Direction::kOutput ? &set : nullptr, nullptr, timeout, &mask);
#endif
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

void beginRunInterrupts() {
  ::sigprocmask(SIG_SETMASK, nullptr, &maskBeforeRun);
  interruptsHeld = 0;
}

void endRunInterrupts() {
  // A signal that arrived while interrupts were held is delivered here and, the
  // hold still on, dropped.
  ::sigprocmask(SIG_SETMASK, &maskBeforeRun, nullptr);
  interruptsHeld = 0;
}

void holdInterrupts() {
  interruptsHeld = 1;
  const sigset_t held = endingSignals();
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
#ifdef SYS_rt_sigprocmask
  // The real-time signals below SIGRTMIN belong to the C library, which cannot be
  // asked to catch them and leaves them out of sigprocmask; sent from outside they
  // would end the process. The kernel blocks them when asked directly. This
  // process runs one thread, so nothing of the library waits on them; they stay
  // blocked after the run, since the library cannot be asked to unblock them
  // either.
  uint64_t reserved = 0;
  for (int signal = 32; signal < SIGRTMIN; ++signal) reserved |= uint64_t{1} << (signal - 1);
  ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &reserved, nullptr, sizeof reserved);
#endif
}

Wait waitUntilReady(NativeFile fd, Direction direction, int milliseconds) {
  // The ending signals are blocked while the flag is looked at, and let in only
  // by the wait's own mask: one that comes in between is pending, and ends the
  // wait as soon as it starts.
  const sigset_t ending = endingSignals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  // While it waits: the mask from before, which lets them in (unless they are
  // held), or, for a wait with a time limit, the mask that keeps them out.
  const bool interruptible = milliseconds < 0 && interruptsHeld == 0;
  sigset_t during = before;
  if (!interruptible) addEndingSignals(during);
  Wait result = Wait::kInterrupted;
  while (!interruptible || interruptSignal == 0) {
    const int ready = waitWithMask(fd, direction, milliseconds, during);
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      result = Wait::kReady;  // a failure is the read's or write's to report
      break;
    }
    if (ready == 0) {
      result = Wait::kTimedOut;
      break;
    }
    // EINTR: an interrupt ends the loop; another signal (a child's, a resized
    // terminal's) does not.
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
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
