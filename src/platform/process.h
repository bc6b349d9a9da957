// What the tool asks of its process before a run, and how an interrupt ends it.
#pragma once

#include "platform/file_handle.h"

namespace tavornik {

// Makes the process safe to run in whatever state it was started:
// - each of descriptors 0, 1 and 2 that is closed is opened on the null device, so
//   that no file the tool opens can take the place of a standard stream;
// - SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a file-size limit
//   makes a write fail instead of killing the run half-way;
// - SIGINT, SIGTERM, SIGHUP and every other signal that would end the process
//   from outside (SIGQUIT, SIGUSR1, SIGALRM, the real-time signals...) are caught
//   and only noted (see pendingInterrupt); a wait for another program
//   (waitUntilReady) ends with it.
void prepareProcess();

// True when standard output was closed when the process started (it is then open
// on the null device, see prepareProcess): bytes meant for it would be lost.
bool standardOutputWasClosed();

// The program's arguments as UTF-8 text, the program's name first. On Windows they
// are taken from the wide command line, so that every name a user types arrives
// exactly as typed; elsewhere they are `argv` itself. Valid until the process ends.
char** commandLineArguments(int argc, char** argv);

// The signal number of an interrupt that has arrived, or 0.
int pendingInterrupt();

// One run's interrupts, for as long as the object lives (the whole run): when it
// ends, the signal mask is what the run found and interrupts are no longer held,
// so that a later run in the same process starts as this one did. Signals that
// arrived while they were held are dropped with the hold.
void beginRunInterrupts();
void endRunInterrupts();
struct RunInterrupts {
  RunInterrupts() { beginRunInterrupts(); }
  ~RunInterrupts() { endRunInterrupts(); }
  RunInterrupts(const RunInterrupts&) = delete;
  RunInterrupts& operator=(const RunInterrupts&) = delete;
};

// From now until the run ends (see RunInterrupts), interrupts are held back: they
// neither stop the run nor change its exit status. For the last step of a change
// that must then be reported as done (a group file put in place).
void holdInterrupts();

enum class Direction { kInput, kOutput };

enum class Wait {
  kReady,        // a read or write of it now does not block (or reports its failure)
  kInterrupted,  // an interrupt arrived, before or while waiting
  kTimedOut,     // the time given ran out
};

// Waits until the pipe, FIFO, socket or terminal `fd` can be read from, or written
// to, without blocking (a file on disk is ready at once). This is the one place
// the tool waits on another program. The ending signals are let in only during
// the wait itself (ppoll, or pselect, with a mask that admits them), so that one
// arriving just before the wait ends it at once instead of being seen only when a
// call that may never return returns. With `milliseconds` >= 0 it waits at most
// that long and lets no signal in: the last lines of a run that is ending.
Wait waitUntilReady(NativeFile fd, Direction direction, int milliseconds = -1);

// Ends the process by `signal`, so that the caller sees the usual status of a
// process killed by that signal.
[[noreturn]] void endBySignal(int signal);

// This process's number, as the system shows it.
long currentProcessId();

}  // namespace tavornik
