/*
 * Provides the file helpers on Windows, each working on a HANDLE carried as a NativeFile integer
 * and turned back into a HANDLE by handleOf. Reads go through readOnce, either at an offset given
 * through an OVERLAPPED or at the current position. readFully repeats readOnce until the request
 * is filled or the file ends. Failures are returned as GetLastError codes, the same codes that
 * lastFailure and describeFailure take.
 */
#include <windows.h>

#include "platform/file_handle.h"
#include "platform/process.h"
#include "platform/windows_text.h"

namespace tavornik {

namespace {

HANDLE handleOf(NativeFile file) {
  return reinterpret_cast<HANDLE>(file);
}

// Reads at most `size` bytes, at `offset` when given; -1 on an error, 0 at the end.
int64_t readOnce(NativeFile fd, void* buffer, size_t size, const uint64_t* offset) {
  OVERLAPPED at{};
  // A 64-bit offset is split over two DWORDs: 0x100000010 gives OffsetHigh 1 and Offset 0x10.
  if (offset != nullptr) {
    at.Offset = static_cast<DWORD>(*offset);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  DWORD got = 0;
  // ReadFile takes a DWORD count, so one read asks for at most 0x40000000 bytes; readFully loops
  // over the rest.
  const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(handleOf(fd), buffer, ask, &got, offset != nullptr ? &at : nullptr)) {
    const DWORD error = ::GetLastError();
    // The end of a file read at an offset, or of a pipe whose writer has gone.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return -1;
  }
  return got;
}

}  // namespace

FileHandle openWithoutWaiting(const char* name) {
  return openForReading(name);  // opening a file never waits on Windows
}

bool FileHandle::close() {
  if (fd_ == kNoFile) return true;
  const BOOL closed = ::CloseHandle(handleOf(fd_));
  fd_ = kNoFile;
  return closed != 0;
}

FileHandle openForReading(const char* name) {
  const HANDLE file = ::CreateFileW(fromText(name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A refused open gives INVALID_HANDLE_VALUE, which as an integer is -1, the same as kNoFile, so
  // the returned handle is not open.
  return FileHandle(reinterpret_cast<NativeFile>(file));
}

int64_t readFully(NativeFile fd, void* buffer, size_t size, uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    // With kCurrentPosition this sum wraps, but it is then unused, because readOnce is passed no
    // offset.
    const uint64_t at = offset + done;
    const int64_t got =
        readOnce(fd, bytes + done, size - done, offset == kCurrentPosition ? nullptr : &at);
    if (got < 0) return -1;
    // A zero from readOnce, meaning the end of the file or a broken pipe, ends the loop with the
    // bytes read so far.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t readSome(NativeFile fd, void* buffer, size_t size) {
  return readOnce(fd, buffer, size, nullptr);
}

int64_t readFileAt(NativeFile fd, void* buffer, size_t size, uint64_t offset) {
  return readOnce(fd, buffer, size, &offset);
}

bool canSeek(NativeFile fd) {
  return ::GetFileType(handleOf(fd)) == FILE_TYPE_DISK;
}

bool sizeOfFile(NativeFile fd, uint64_t& size) {
  LARGE_INTEGER bytes;
  if (!::GetFileSizeEx(handleOf(fd), &bytes)) return false;
  size = static_cast<uint64_t>(bytes.QuadPart);
  return true;
}

NativeFile standardOutput() {
  return reinterpret_cast<NativeFile>(::GetStdHandle(STD_OUTPUT_HANDLE));
}

NativeFile standardError() {
  return reinterpret_cast<NativeFile>(::GetStdHandle(STD_ERROR_HANDLE));
}

bool isTerminal(NativeFile fd) {
  DWORD mode = 0;
  return ::GetConsoleMode(handleOf(fd), &mode) != 0;
}

int writeAll(NativeFile fd, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    const DWORD ask = size - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size - done);
    if (!::WriteFile(handleOf(fd), bytes + done, ask, &put, nullptr)) {
      return static_cast<int>(::GetLastError());
    }
    // A zero-byte write would loop forever; ERROR_DISK_FULL is also set as the last error so that
    // lastFailure reports the same code.
    if (put == 0) {  // no progress: what lastFailure() says too
      ::SetLastError(ERROR_DISK_FULL);
      return ERROR_DISK_FULL;
    }
    done += put;
  }
  return 0;
}

int writeText(NativeFile fd, const void* text, size_t size) {
  DWORD mode = 0;
  // Only a console takes WriteConsoleW; for a file or a pipe GetConsoleMode fails and the UTF-8
  // bytes go out unchanged.
  if (!::GetConsoleMode(handleOf(fd), &mode)) return writeAll(fd, text, size);
  const std::wstring wide = fromText(std::string_view(static_cast<const char*>(text), size));
  size_t done = 0;
  while (done < wide.size()) {
    DWORD put = 0;
    if (!::WriteConsoleW(handleOf(fd), wide.data() + done, static_cast<DWORD>(wide.size() - done),
                         &put, nullptr)) {
      return static_cast<int>(::GetLastError());
    }
    if (put == 0) return ERROR_WRITE_FAULT;  // no progress
    done += put;
  }
  return 0;
}

int lastFailure() {
  return static_cast<int>(::GetLastError());
}

bool isMissingFile(int code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

const char* describeFailure(int code) {
  // The text lives in one static buffer, so each call overwrites what the previous call returned.
  static char text[256];
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  // The system's text ends in a line break of its own.
  DWORD end = length;
  // Trailing CR, LF and full stops are dropped so that the reason can end a message line; if
  // FormatMessageA fails, length is 0 and the text is empty.
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == '.')) {
    --end;
  }
  text[end] = '\0';
  return text;
}

}  // namespace tavornik
