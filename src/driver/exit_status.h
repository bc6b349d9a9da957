// The exit statuses of tavornik.
#pragma once

namespace tavornik {

enum ExitStatus : int {
  kExitSuccess = 0,  // every selected member was extracted in full
  kExitFailure = 1,  // the run failed or finished incomplete
  kExitUsage = 2,    // fewer than two arguments: the usage text was shown
};

}  // namespace tavornik
