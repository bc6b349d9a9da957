// The command-line driver: runs one extraction from the program's arguments.
#pragma once

namespace tavornik {

// Runs the tool on argv[1] (the group file) and argv[2..argc-1] (selection
// arguments), printing every message on standard output. Returns the exit status
// (see exit_status.h).
int runTavornik(int argc, char** argv);

}  // namespace tavornik
