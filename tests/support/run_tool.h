// Runs the built tavornik binary as a user would, capturing what it prints.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavornik::testing {

struct ToolRun {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error (the tool never writes to it)
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

struct RunOptions {
  // A file-size limit for the process, with SIGXFSZ ignored so that writes past
  // it fail (or fall short) instead of killing it.
  std::optional<rlim_t> fileSizeLimit;
};

// Runs the tool with `arguments` (after the program name) in directory `workDir`.
ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& workDir,
                const RunOptions& options = {});

}  // namespace tavornik::testing
