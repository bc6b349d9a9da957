// Creating group files where only a POSIX process environment can make the fault:
// a file-size limit, an interrupt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/group_builder.h"
#include "support/run_tool.h"

namespace tavornik {
namespace {

namespace fs = std::filesystem;
using testing::buildGroupFile;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kOldGroup = buildGroupFile({{"OLD.TXT", "the group file before"}});

TEST(Create, AWriteErrorLeavesTheOldGroupFile) {
  TempDir dir;
  writeFile(dir / "G.DAT", kOldGroup);
  writeFile(dir / "BIG.BIN", std::string(300000, 'b'));
  const testing::ToolRun run =
      testing::runTool({"--create", "G.DAT", "BIG.BIN"}, dir.path(), {.fileSizeLimit = 100000});
  EXPECT_EQ(run.out, "Adding BIG.BIN...\nWrite error (drive full?)\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(testing::listDirectory(dir.path()), (std::vector<std::string>{"BIG.BIN", "G.DAT"}));
  EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
}

// An interrupt while the group file is written: the tool is held on a standard
// output that nobody reads (the "Adding" lines of 4096 files overflow the pipe)
// and then interrupted.
TEST(Create, AnInterruptLeavesTheOldGroupFile) {
  TempDir dir;
  writeFile(dir / "G.DAT", kOldGroup);
  fs::create_directory(dir / "in");
  std::string list;
  for (int i = 0; i < 4096; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%04d.DAT", i);
    writeFile(dir / "in" / name, name);
    list += std::string("in/") + name + "\n";
  }
  writeFile(dir / "all.lst", list);
  const std::vector<std::string> before = testing::listDirectory(dir.path());
  auto interrupt = [&](pid_t tool) {
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind(".G.DAT.", 0) == 0) started = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(tool, SIGINT);
  };
  const testing::ToolRun run =
      testing::runTool({"--create", "G.DAT", "@all.lst"}, dir.path(), {.whileRunning = interrupt});
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(testing::listDirectory(dir.path()), before);
  EXPECT_EQ(readFile(dir / "G.DAT"), kOldGroup);
}

}  // namespace
}  // namespace tavornik
