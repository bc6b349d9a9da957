/*
 * Converts text between UTF-8 and UTF-16 with the system's converters. Each direction makes two
 * calls: the first, given no buffer, returns the length needed, and the second fills a string of
 * exactly that length.
 */
#include "platform/windows_text.h"

#include <windows.h>

namespace tavornik {

std::wstring fromText(std::string_view text) {
  // An empty input returns at once, because a zero input length makes the converter fail rather
  // than report zero.
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

std::string toText(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
  return text;
}

}  // namespace tavornik
