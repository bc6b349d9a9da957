/*
 * Checks the two name-safety predicates against one shared table in which each case gives both a
 * POSIX and a Windows verdict, so both rule sets are exercised on every platform. A second table
 * checks keepsItsNameOnWindows on folder paths.
 */
#include "safe_write/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tavornik {
namespace {

// Both platforms' rules, tested on every platform.
TEST(FileNames, SafeOnEachPlatform) {
  // Both predicates reject empty names, . and .., slashes, backslashes, colons and control bytes.
  // Windows also rejects a trailing dot or blank, <>"|?*, and device names in any case with any
  // extension, NUL .TXT and CON..TXT included. COM0, COM10, LPT and NULL pass; superscript one to
  // three count as port digits only when they end the base name.
  const struct {
    std::string name;
    bool posix;
    bool windows;
  } cases[] = {
      {"README.TXT", true, true},
      {"a b.c", true, true},
      {"\x82TUDE.TXT", true, true},
      {"DOCUME~1.TXT", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"../x", false, false},
      {"sub/x", false, false},
      {"a\\b", false, false},
      {"c:x", false, false},
      {"A.TXT:stream", false, false},
      {"A\nB", false, false},
      {"\x1b[2J", false, false},
      {"D\x7F", false, false},
      {"E\x1F", false, false},
      {"A.", true, false},
      {"A ", true, false},
      {"A<B", true, false},
      {"A>B", true, false},
      {"A\"B", true, false},
      {"A|B", true, false},
      {"A?B", true, false},
      {"A*B", true, false},
      {"CON", true, false},
      {"con", true, false},
      {"Nul.txt", true, false},
      {"NUL.TXT", true, false},
      {"con.dat", true, false},
      {"AUX", true, false},
      {"PRN.A.B", true, false},
      {"COM1", true, false},
      {"com9.log", true, false},
      {"LPT1", true, false},
      {"lpt9.x", true, false},
      {"CONIN$", true, false},
      {"conout$.txt", true, false},
      {"NUL .TXT", true, false},
      {"CON..TXT", true, false},
      {"COM0", true, true},
      {"COM10", true, true},
      {"LPT", true, true},
      {"NULL", true, true},
      {"CONX.TXT", true, true},
      {"XCON", true, true},
      // Superscript one, two and three are port numbers too (code page 437 0xFD is
      // the superscript two); other superscripts and look-alikes are not.
      {"COM\xC2\xB9", true, false},
      {"com\xC2\xB2.txt", true, false},
      {"LPT\xC2\xB3", true, false},
      {"lpt\xC2\xB2.x", true, false},
      {"COM\xE2\x81\xB4", true, true},
      {"COM\xC2\xB2X", true, true},
      {"NUL\xC2\xB2", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSafePosixName(c.name), c.posix) << "'" << c.name << "'";
    EXPECT_EQ(isSafeWindowsName(c.name), c.windows) << "'" << c.name << "'";
  }
}

// A folder named with a trailing blank or dot is another folder on Windows.
TEST(FileNames, FolderNamesWindowsKeeps) {
  const struct {
    std::string path;
    bool kept;
  } cases[] = {
      {"out", true},  {"x2 ", false},  {"x2.", false},      {"a b", true},
      {".", true},    {"..", true},    {"sub\\x2 ", false}, {"sub/x2.\\", false},
      {"C:\\", true}, {"x2 /", false}, {"..\\out", true},   {"Z:x.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keepsItsNameOnWindows(c.path), c.kept) << "'" << c.path << "'";
  }
}

}  // namespace
}  // namespace tavornik
