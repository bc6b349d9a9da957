/*
 * Converts narrow names to UTF-16 with MultiByteToWideChar, from code page 437 or from the
 * system's ANSI code page.
 */
#include "io/windows_text.h"

#include <windows.h>

namespace tavornik {

namespace {

std::wstring widen(unsigned codePage, std::string_view text) {
  // Returns early because a zero input length makes MultiByteToWideChar fail.
  if (text.empty()) return {};
  // The first call, given no buffer, returns the UTF-16 length; the second call fills a string of
  // exactly that length.
  const int length =
      ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

}  // namespace

std::wstring fromCodePage437(std::string_view name) {
  return widen(437, name);
}

std::wstring fromCommandLine(std::string_view name) {
  return widen(CP_ACP, name);
}

}  // namespace tavornik
