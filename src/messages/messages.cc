#include "messages/messages.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/file_handle.h"

namespace tavornik {

namespace {

struct MessageBuffer {
  char bytes[4096];
  size_t used = 0;
  bool lineBuffered = false;
  bool quiet = false;
  NativeFile stream = kNoFile;
  bool keep = false;  // kept in `kept` rather than written
  std::string kept;
  int error = 0;
};

// The one buffer of the process; startMessages sets it up for each run.
MessageBuffer messageBuffer;

MessageBuffer& buffer() {
  return messageBuffer;
}

void writeOut(MessageBuffer& messages) {
  if (messages.used == 0) return;
  if (messages.keep) {
    messages.kept.append(messages.bytes, messages.used);
  } else if (messages.error == 0) {
    messages.error = writeText(messages.stream, messages.bytes, messages.used);
  }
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

// Characters that would act on the terminal or reorder the line rather than show:
// the C1 controls and the bidirectional marks, embeddings, overrides and isolates.
bool isHiddenCharacter(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at the start of `text`, with its
// character in `c`; 0 where none begins there.
size_t utf8Sequence(std::string_view text, uint32_t& c) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void startMessages(MessageStream stream, bool quiet) {
  MessageBuffer& messages = buffer();
  messages.used = 0;
  messages.error = 0;
  messages.quiet = quiet;
  messages.keep = stream == MessageStream::kKept;
  messages.kept.clear();
  messages.stream = stream == MessageStream::kStandardError ? standardError() : standardOutput();
  messages.lineBuffered = !messages.keep && isTerminal(messages.stream);
}

void putText(std::string_view text) {
  for (char c : text) put(c);
}

namespace {

// Hands each piece of `name`, as it is shown, to `text` (a run of bytes) or
// `character` (one byte): the one rule for how a name appears.
template <typename Text, typename Character>
void showName(std::string_view name, Text text, Character character) {
  if (name.empty()) text("\"\"");
  for (size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    uint32_t c = 0;
    const size_t length = byte < 0x80 ? 0 : utf8Sequence(name.substr(at), c);
    if (length != 0) {
      if (isHiddenCharacter(c)) {
        character('?');
      } else {
        text(name.substr(at, length));
      }
      at += length;
      continue;
    }
    // A byte on its own: a control byte, or a raw byte 0x80-0x9F (a C1 control to
    // a terminal that takes bytes as Latin-1) is shown as '?'.
    character(isControlByte(byte) || (byte >= 0x80 && byte <= 0x9F) ? '?' : name[at]);
    ++at;
  }
}

}  // namespace

void putName(std::string_view name) {
  showName(name, putText, put);
}

std::string shownName(std::string_view name) {
  std::string shown;
  showName(
      name, [&shown](std::string_view piece) { shown += piece; }, [&shown](char c) { shown += c; });
  return shown;
}

void endLine() {
  putText(kLineEnd);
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
  if (!buffer().quiet) sayLine(message, name);
}

bool flushMessages() {
  writeOut(buffer());
  return buffer().error == 0;
}

std::string takeMessages() {
  MessageBuffer& messages = buffer();
  writeOut(messages);
  std::string said = std::move(messages.kept);
  messages.kept.clear();
  return said;
}

void reportMessagesError() {
  reportOutputError(buffer().error);
}

void noteOnStandardError(std::string_view text) {
  const std::string line = "tavornik: " + std::string(text) + std::string(kLineEnd);
  writeText(standardError(), line.data(), line.size());
}

void noteOnStandardError(std::string_view before, std::string_view name, std::string_view after) {
  noteOnStandardError(std::string(before) + shownName(name) + std::string(after));
}

void sayWhyNotOpened(std::string_view name, int code) {
  flushMessages();
  noteOnStandardError("", name, std::string(": ") + describeFailure(code));
}

void reportOutputError(int code) {
  const char* prefix = "tavornik: standard output: ";
  const char* reason = describeFailure(code);
  writeText(standardError(), prefix, std::strlen(prefix));
  writeText(standardError(), reason, std::strlen(reason));
  writeText(standardError(), kLineEnd.data(), kLineEnd.size());
}

}  // namespace tavornik
