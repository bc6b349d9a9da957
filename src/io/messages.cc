#include "io/messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/process.h"

namespace tavornik {

namespace {

struct MessageBuffer {
  char bytes[4096];
  size_t used = 0;
  bool lineBuffered = false;
  int error = 0;
};

MessageBuffer& buffer() {
  static MessageBuffer messages;
  return messages;
}

// Writes all of `size` bytes to `fd`; the errno of a failure, or 0.
int writeAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR && pendingInterrupt() == 0) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    done += static_cast<size_t>(put);
  }
  return 0;
}

void writeOut(MessageBuffer& messages) {
  if (messages.used == 0) return;
  if (messages.error == 0) messages.error = writeAll(STDOUT_FILENO, messages.bytes, messages.used);
  messages.used = 0;  // after a failure the rest is dropped
}

void put(char c) {
  MessageBuffer& messages = buffer();
  if (messages.used == sizeof messages.bytes) writeOut(messages);
  messages.bytes[messages.used++] = c;
}

bool isControlByte(unsigned char c) {
  return (c >= 0x01 && c <= 0x1F) || c == 0x7F;
}

}  // namespace

void startMessages() {
  MessageBuffer& messages = buffer();
  messages.used = 0;
  messages.error = 0;
  messages.lineBuffered = ::isatty(STDOUT_FILENO) == 1;
}

void putText(std::string_view text) {
  for (char c : text) put(c);
}

void putName(std::string_view name) {
  for (char c : name) put(isControlByte(static_cast<unsigned char>(c)) ? '?' : c);
}

void endLine() {
  putText(kLineEnd);
  if (buffer().lineBuffered) writeOut(buffer());
}

void sayLine(std::string_view before, std::string_view name, std::string_view after) {
  putText(before);
  putName(name);
  putText(after);
  endLine();
}

bool flushMessages() {
  writeOut(buffer());
  return buffer().error == 0;
}

int messagesError() {
  return buffer().error;
}

void reportMessagesError() {
  const char* prefix = "tavornik: standard output: ";
  const char* reason = std::strerror(buffer().error);
  writeAll(STDERR_FILENO, prefix, std::strlen(prefix));
  writeAll(STDERR_FILENO, reason, std::strlen(reason));
  writeAll(STDERR_FILENO, kLineEnd.data(), kLineEnd.size());
}

}  // namespace tavornik
