// The exit statuses of tavornik.
#pragma once

namespace tavornik {

enum ExitStatus : int {
  // Everything asked for was done in full: every selected member extracted (or
  // listed, or kept as --keep asks), a group file made or changed, --help or
  // --version shown.
  kExitSuccess = 0,
  // The run failed, was refused something, or finished incomplete; a message
  // says what.
  kExitFailure = 1,
  // The command line was wrong or incomplete: a line naming the problem where
  // there is one, the usage text and the "Try" line were shown.
  kExitUsage = 2,
};
// A run ended by an interrupt ends by its signal (128 + N for the caller).

}  // namespace tavornik
