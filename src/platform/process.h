// What the tool asks of its process before a run, and how an interrupt ends it.
#pragma once

namespace tavornik {

// Makes the process safe to run in whatever state it was started:
// - each of descriptors 0, 1 and 2 that is closed is opened on the null device, so
//   that no file the tool opens can take the place of a standard stream;
// - SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or a file-size limit
//   makes a write fail instead of killing the run half-way;
// - SIGINT, SIGTERM, SIGHUP and every other signal that would end the process
//   from outside (SIGQUIT, SIGUSR1, SIGALRM, the real-time signals...) are caught
//   and only noted (see pendingInterrupt); blocking calls return early with EINTR.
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

// From now until the process ends, interrupts are held back: they neither stop
// the run nor change its exit status. For the last step of a change that must
// then be reported as done (a group file put in place).
void holdInterrupts();

// Ends the process by `signal`, so that the caller sees the usual status of a
// process killed by that signal.
[[noreturn]] void endBySignal(int signal);

// This process's number, as the system shows it.
long currentProcessId();

}  // namespace tavornik
