// Names as Windows wants them: UTF-16, made from the tool's text, which is UTF-8
// (member names become text through text/dos_text.h before they get here).
#pragma once

#include <string>
#include <string_view>

namespace tavornik {

// The UTF-16 form of UTF-8 text; invalid sequences become U+FFFD, which no file
// name of the user's holds.
std::wstring fromText(std::string_view text);

// The UTF-8 form of UTF-16 text.
std::string toText(std::wstring_view wide);

}  // namespace tavornik
