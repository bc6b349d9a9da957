/*
 * Collects the tool's message lines in one static 4096-byte buffer and writes them to standard
 * output or standard error, as chosen by startMessages, which must run before any message is put.
 * Text goes in byte by byte through put. The buffer is written out when it is full, at each line
 * end when the stream is a terminal, and at flushMessages. The first write failure is kept and
 * later output is dropped, so flushMessages and reportMessagesError can report it.
 */
#include "io/messages.h"

#include <cstring>

#include "io/file_handle.h"

namespace tavornik {

namespace {

struct MessageBuffer {
  char bytes[4096];
  size_t used = 0;
  bool lineBuffered = false;
  bool quiet = false;
  NativeFile stream = kNoFile;
  int error = 0;
};

MessageBuffer& buffer() {
  static MessageBuffer messages;
  return messages;
}

// Once error is nonzero, no further write is tried, so the code reported is the first failure's.
// The buffer is emptied either way, so put always has room for its next byte.
void writeOut(MessageBuffer& messages) {
  if (messages.used == 0) return;
  if (messages.error == 0)
    messages.error = writeText(messages.stream, messages.bytes, messages.used);
  messages.used = 0;  // after a failure the rest is dropped
}

void put(char c) {
  MessageBuffer& messages = buffer();
  if (messages.used == sizeof messages.bytes) writeOut(messages);
  messages.bytes[messages.used++] = c;
}

// Bytes 1 to 31 and 127 reach the stream as '?'. For example, a tab inside a name is printed as
// '?'.
bool isControlByte(unsigned char c) {
  return (c >= 0x01 && c <= 0x1F) || c == 0x7F;
}

}  // namespace

void startMessages(MessageStream stream, bool quiet) {
  MessageBuffer& messages = buffer();
  messages.used = 0;
  messages.error = 0;
  messages.quiet = quiet;
  messages.stream = stream == MessageStream::kStandardOutput ? standardOutput() : standardError();
  messages.lineBuffered = isTerminal(messages.stream);
}

void putText(std::string_view text) {
  for (char c : text) put(c);
}

void putName(std::string_view name) {
  // An empty name is printed as two quotes, so the line still shows where the name stands.
  if (name.empty()) putText("\"\"");
  for (char c : name) put(isControlByte(static_cast<unsigned char>(c)) ? '?' : c);
}

void endLine() {
  putText(kLineEnd);
  // On a terminal each line is written as it ends. Otherwise lines wait in the buffer until it
  // fills or flushMessages runs.
  if (buffer().lineBuffered) writeOut(buffer());
}

void sayLine(std::string_view text) {
  putText(text);
  endLine();
}

void sayLine(std::string_view before, std::string_view name, std::string_view after) {
  putText(before);
  putName(name);
  putText(after);
  endLine();
}

void sayLine(const MessageText& message, std::string_view name) {
  sayLine(message.before, name, message.after);
}

void sayProgress(const MessageText& message, std::string_view name) {
  // Quiet drops only progress lines; lines sent through sayLine are still printed.
  if (!buffer().quiet) sayLine(message, name);
}

bool flushMessages() {
  writeOut(buffer());
  return buffer().error == 0;
}

void reportMessagesError() {
  reportOutputError(buffer().error);
}

// Writes directly to standard error, bypassing the buffer whose stream may be the one that failed.
void reportOutputError(int code) {
  const char* prefix = "tavornik: standard output: ";
  const char* reason = describeFailure(code);
  writeText(standardError(), prefix, std::strlen(prefix));
  writeText(standardError(), reason, std::strlen(reason));
  writeText(standardError(), kLineEnd.data(), kLineEnd.size());
}

}  // namespace tavornik
