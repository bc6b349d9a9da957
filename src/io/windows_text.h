// Names as Windows wants them: UTF-16. Member names are DOS names, whose bytes
// above 0x7F are code page 437; names from the command line are in the system's
// ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace tavornik {

std::wstring fromCodePage437(std::string_view name);
std::wstring fromCommandLine(std::string_view name);

}  // namespace tavornik
