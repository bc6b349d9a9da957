// File access for the tool: a move-only owner of an open file, and the few
// read/write/open helpers that every part of the tool shares. The only code that
// knows the platform's files is here, in src/platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavornik {

// An open file as the platform knows it: a file descriptor, or a Windows HANDLE
// held as an integer. kNoFile is neither.
#ifdef _WIN32
using NativeFile = std::intptr_t;
#else
using NativeFile = int;
#endif
inline constexpr NativeFile kNoFile = -1;

// Owns one open file. The destructor closes it and ignores the result; call
// close() where a failed close matters (output files, the group file at the end).
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(NativeFile file) : fd_(file) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  NativeFile get() const { return fd_; }
  bool isOpen() const { return fd_ != kNoFile; }
  NativeFile release();

  // Closes the descriptor; false when the system reports a failure. Closing a
  // handle that is not open succeeds.
  bool close();

 private:
  NativeFile fd_ = kNoFile;
};

// Opens an existing file for reading only. The handle is not open when the system
// refuses. (The platform layer takes every name as the system names it; the
// tool's rule for leading blanks is its callers': text/leading_blanks.h.)
FileHandle openForReading(const char* name);

// As openForReading, but the open itself never waits: a FIFO with no writer is
// opened at once, not waited on. The handle may be in non-blocking mode; it is
// meant for files that are then checked to be regular files, whose reads that
// mode does not change.
FileHandle openWithoutWaiting(const char* name);

// Where readFully reads when no offset is given: at the file's current position,
// which it moves.
inline constexpr uint64_t kCurrentPosition = UINT64_MAX;

// Reads until `size` bytes have arrived, the file ends, or an error occurs: at
// file position `offset` (on POSIX without moving the file position), or at the
// current position. Returns the number of bytes delivered (fewer than `size` only
// where the file ends), or -1 when a read fails, whatever came before it: a failed
// read is never taken for the end. Interrupted calls are resumed unless an
// interrupt is pending (see process.h); then -1 too.
int64_t readFully(NativeFile fd, void* buffer, size_t size, uint64_t offset = kCurrentPosition);

// One read of at most `size` bytes: the number delivered (0 at the end of the
// file), or -1 on an error. Resumed when interrupted unless an interrupt is pending.
int64_t readSome(NativeFile fd, void* buffer, size_t size);

// One read of a file on disk at `offset`, never waiting: what it delivers (fewer
// bytes than asked only where the file ends), -1 when it fails.
int64_t readFileAt(NativeFile fd, void* buffer, size_t size, uint64_t offset);

// True when the file open as `fd` can be positioned (not a pipe, FIFO or socket).
bool canSeek(NativeFile fd);

// The size of the file open as `fd`; false when it cannot be examined.
bool sizeOfFile(NativeFile fd, uint64_t& size);

// The process's standard output and standard error.
NativeFile standardOutput();
NativeFile standardError();

// True when the file is a terminal (a console).
bool isTerminal(NativeFile fd);

// Writes all `size` bytes, continuing partial writes: 0, or the platform's code
// for the failure (an errno value, or a Windows error). Interrupted writes are
// resumed unless an interrupt is pending.
int writeAll(NativeFile fd, const void* buffer, size_t size);

// Writes UTF-8 text as writeAll does. On Windows, text for a console goes through
// WriteConsoleW, so that any console code page shows it right; to a file or a
// pipe it is written as the UTF-8 bytes it is.
int writeText(NativeFile fd, const void* text, size_t size);

// The platform's code for the failure of the last system call that failed in this
// thread (errno, or GetLastError on Windows), as describeFailure takes it.
int lastFailure();

// Whether a failure code (as lastFailure gives) says that no such file exists.
bool isMissingFile(int code);

// The text that describes a failure code of writeAll.
const char* describeFailure(int code);

// Writes all `size` bytes, continuing partial writes. False on an error or on a
// write that makes no progress.
bool writeFully(NativeFile fd, const void* buffer, size_t size);

}  // namespace tavornik
