// The tool's messages on standard output: one buffer of its own, so that a failed
// write is noticed and reported, and so that an interrupted run can still put out
// what it had to say.
//
// The buffer is written out when full, at the end of every line when standard
// output is a terminal, and by flushMessages(). A write that fails is remembered
// (its errno) and the rest of the output is dropped; the run itself goes on.
#pragma once

#include <string>
#include <string_view>

#include "messages/message_texts.h"

namespace tavornik {

// What ends a line of output: CR LF on Windows, as the DOS program's lines did.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// Where messages go: standard output, standard error when standard output
// carries the members' bytes, or kept for takeMessages() by a caller that shows
// them itself (the browser page).
enum class MessageStream { kStandardOutput, kStandardError, kKept };

// Starts a run's output: an empty buffer, no failure, and line buffering when the
// stream is a terminal. A quiet run drops the progress lines (sayProgress).
void startMessages(MessageStream stream = MessageStream::kStandardOutput, bool quiet = false);

// Appends bytes exactly as given.
void putText(std::string_view text);

// Appends a name as it is shown in messages: each control byte (0x01-0x1F, 0x7F),
// C1 control (U+0080-U+009F, or a raw byte 0x80-0x9F outside UTF-8) and
// bidirectional control (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as '?', so
// that a name can neither split a line, drive a terminal nor reorder what is
// shown, and an empty name as "" so that the line does not end in nothing.
void putName(std::string_view name);

// `name` as putName shows it, for a caller that shows it elsewhere (the browser
// page).
std::string shownName(std::string_view name);

// Ends the current line.
void endLine();

// One whole line of text.
void sayLine(std::string_view text);

// One whole line: `before`, the name as putName shows it, `after`, line end.
void sayLine(std::string_view before, std::string_view name, std::string_view after = {});

// One whole line: a message of the table (messages/message_texts.h) about `name`.
void sayLine(const MessageText& message, std::string_view name);

// A progress line ("Extracting NAME...", "Adding NAME..."), unless the run is quiet.
void sayProgress(const MessageText& message, std::string_view name);

// Writes out what is buffered. False when a write of standard output has failed,
// now or earlier in the run.
bool flushMessages();

// What a run started with MessageStream::kKept has said since it started or
// since the last call, whole lines, with their line ends.
std::string takeMessages();

// Writes "tavornik: standard output: <reason>" and a line end to standard error,
// for the failed write of the messages.
void reportMessagesError();

// Writes "tavornik: <before><name><after>" and a line end to standard error at
// once (the name as putName shows it): a note beside the run's own lines.
void noteOnStandardError(std::string_view before, std::string_view name, std::string_view after);
void noteOnStandardError(std::string_view text);

// After "Error: NAME could not be opened": the lines said so far go out, then
// "tavornik: NAME: <the system's reason for `code`>" on standard error.
void sayWhyNotOpened(std::string_view name, int code);

// The same for a failure (a code as describeFailure takes) of writing members'
// bytes to standard output.
void reportOutputError(int code);

}  // namespace tavornik
