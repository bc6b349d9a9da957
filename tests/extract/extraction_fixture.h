// The fixture of the end-to-end extraction tests: the tool runs in a "work"
// directory inside a scratch directory, so that anything written beside it shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik::testing {

// `size` recognisable bytes.
inline std::string patternBytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13 + i / 509);
  return bytes;
}

// A scratch directory with a "work" directory inside, where the tool runs, so
// that anything written beside the work directory shows.
class ExtractionTest : public ::testing::Test {
 protected:
  ExtractionTest() { std::filesystem::create_directory(work()); }

  std::filesystem::path work() const { return dir_ / "work"; }

  ToolRun extract(const std::vector<TestMember>& members,
                  std::vector<std::string> arguments = {"*.*"}, const RunOptions& options = {}) {
    writeFile(work() / "g.dat", buildGroupFile(members));
    arguments.insert(arguments.begin(), "g.dat");
    ToolRun run = runTool(arguments, work(), options);
    EXPECT_EQ(run.err, "");
    return run;
  }

  std::vector<std::string> workFiles() const { return listDirectory(work()); }

  TempDir dir_;
};

}  // namespace tavornik::testing
