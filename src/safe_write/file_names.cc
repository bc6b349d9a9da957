/*
 * Judges whether a member name may become a file name on POSIX systems or on Windows, and finds a
 * path's last part. isSafeFileName and namesADevice first skip leading blanks and then apply this
 * build's platform rules. The Windows rules build on the POSIX ones.
 */
#include "safe_write/file_names.h"

#include "text/leading_blanks.h"

namespace tavornik {

namespace {

// Only ASCII letters change, so the bytes of multi-byte UTF-8 sequences compare as they are.
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool isReservedDeviceName(std::string_view name) {
  // The stem ends at the first dot, so "con.txt.bak" gives "con". Trailing dots and spaces are
  // then dropped, so "NUL . .txt" gives "NUL".
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equalsIgnoringCase(stem, device)) return true;
  }
  // A port's number is a digit 1-9, or a superscript one, two or three (U+00B9,
  // U+00B2, U+00B3 in UTF-8), which Windows takes for the same port.
  const std::string_view number = stem.size() >= 3 ? stem.substr(3) : std::string_view();
  // For "com1" the part after three bytes is "1", a port. For "COM10" it is "10", two bytes, so it
  // is no port; "LPT" alone leaves nothing.
  const bool portNumber = (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
                          number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
  if (!portNumber) return false;
  const std::string_view port = stem.substr(0, 3);
  return equalsIgnoringCase(port, "COM") || equalsIgnoringCase(port, "LPT");
}

}  // namespace

bool isSafePosixName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool isSafeWindowsName(std::string_view name) {
  if (!isSafePosixName(name)) return false;
  if (name.find_first_of("<>\"|?*") != std::string_view::npos) return false;
  // back() has a byte to read here, because the POSIX check has already refused an empty name.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !isReservedDeviceName(name);
}

bool keepsItsNameOnWindows(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // last part.
  const std::string_view last = path.substr(path.find_last_of("/\\:") + 1);
  if (last == "." || last == "..") return true;
  return last.empty() || (last.back() != ' ' && last.back() != '.');
}

bool isUsableFolderName(std::string_view path) {
#ifdef _WIN32
  return keepsItsNameOnWindows(skipLeadingBlanks(path));
#else
  (void)path;
  return true;
#endif
}

bool namesADevice(std::string_view name) {
#ifdef _WIN32
  return isReservedDeviceName(skipLeadingBlanks(name));
#else
  (void)name;
  return false;
#endif
}

std::string_view lastPathPart(std::string_view path) {
#ifdef _WIN32
  size_t separator = path.find_last_of("/\\");
  // A drive-relative path ("Z:readme.txt") names a file in that drive's folder.
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // Without a separator, "Z:readme.txt" splits after the colon at index 1, giving "readme.txt".
  // "Z:\\x" already splits at its backslash.
  if (separator == std::string_view::npos && drive) separator = 1;
#else
  const size_t separator = path.rfind('/');
#endif
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool isSafeFileName(std::string_view name) {
  name = skipLeadingBlanks(name);
#ifdef _WIN32
  return isSafeWindowsName(name);
#else
  return isSafePosixName(name);
#endif
}

}  // namespace tavornik
