#include "support/syscall_fault.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavornik::testing {

namespace {

uint32_t failureWith(int error) {
  return static_cast<uint32_t>(SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA));
}

bool install(std::vector<sock_filter>& program) {
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace

bool failSystemCall(long number, int error, std::optional<uint64_t> firstArgument) {
  const uint32_t failure = failureWith(error);
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  if (firstArgument) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 3));
    // The low 32 bits of the first argument (file descriptors fit).
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(*firstArgument), 0, 1));
  } else {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 1));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, failure));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return install(program);
}

namespace {

// Ends `program` with five instructions: the call fails with `error` when argument
// `index` has every bit of `flags` set; the last one allows it (a check before
// them that jumps 4 past its next instruction lands there).
void failWhenFlagsSet(std::vector<sock_filter>& program, int error, unsigned index,
                      uint32_t flags) {
  // The low 32 bits of the argument (every open and link flag, every size asked
  // of a read here, fits).
  const auto argument =
      static_cast<uint32_t>(offsetof(seccomp_data, args) + index * sizeof(uint64_t));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument));
  program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, flags));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flags, 0, 1));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, failureWith(error)));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

}  // namespace

bool failSystemCallWithFlags(long number, int error, unsigned index, uint32_t flags) {
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 4));
  failWhenFlagsSet(program, error, index, flags);
  return install(program);
}

bool failSystemCallOnFileWithFlags(long number, int error, uint32_t fd, unsigned index,
                                   uint32_t flags) {
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 0, 6));
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fd, 0, 4));
  failWhenFlagsSet(program, error, index, flags);
  return install(program);
}

namespace {

// Loads the shim `library` into the tool (LD_PRELOAD). A sanitized tool would
// refuse a library loaded before its runtime; it is told not to.
bool preload(const char* library) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
  return ::setenv("ASAN_OPTIONS", options.c_str(), 1) == 0 &&
         ::setenv("LD_PRELOAD", library, 1) == 0;
}

}  // namespace

bool failClosesOfUnfinishedFiles() {
  return preload(TAVORNIK_CLOSE_FAILS_SHIM);
}

bool raiseInterruptBeforeBlocking() {
  return preload(TAVORNIK_SIGNAL_BEFORE_BLOCK_SHIM);
}

bool growFilesWhileRead() {
  return preload(TAVORNIK_GROW_WHILE_READ_SHIM);
}

bool logFlushes(const std::string& log) {
  return ::setenv("TAVORNIK_SHIM_FLUSH_LOG", log.c_str(), 1) == 0 &&
         preload(TAVORNIK_FILE_EVENTS_SHIM);
}

bool swapInBeforeTheOpenForAChange(const std::string& replacement) {
  return ::setenv("TAVORNIK_SHIM_SWAP_IN", replacement.c_str(), 1) == 0 &&
         preload(TAVORNIK_FILE_EVENTS_SHIM);
}

bool refuseLinksAndRenameFlags(bool unnamedFilesToo) {
  constexpr uint32_t kTemporaryFile = 020000000;  // O_TMPFILE without O_DIRECTORY's bits
  return (!unnamedFilesToo || failSystemCallWithFlags(SYS_openat, EOPNOTSUPP, 2, kTemporaryFile)) &&
         failSystemCall(SYS_linkat, EPERM) && failSystemCall(SYS_renameat2, EINVAL);
}

}  // namespace tavornik::testing
