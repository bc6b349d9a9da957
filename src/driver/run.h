// The command-line driver: runs one of tavornik's forms (see command_line.h) from
// the program's arguments.
#pragma once

namespace tavornik {

// Runs the tool on the arguments, printing every message on standard output.
// Returns the exit status (see exit_status.h); a failure to write standard output
// is reported on standard error and makes the status 1.
int runTavornik(int argc, char** argv);

// The whole process: prepares it (see platform/process.h), runs the tool, and ends by
// the signal when an interrupt arrived.
int runProcess(int argc, char** argv);

}  // namespace tavornik
