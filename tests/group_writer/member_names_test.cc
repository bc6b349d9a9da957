/*
 * Table-driven checks of three name helpers: which member names isDosName accepts, which path
 * component memberNameOf picks (the separators depend on the platform), and how foldedName folds
 * case for matching selections.
 */
#include "group_writer/member_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tavornik {
namespace {

TEST(IsDosName, Table) {
  // Accepted names have one to eight characters, then optionally one dot and one to three more.
  // Lower case, braces, tilde, dollar and bytes from 0x80 up pass; control bytes, 0x7F, blanks and
  // each listed punctuation mark fail wherever they appear.
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGH.TXT", true},
      {"readme.txt", true},
      {"A.B", true},
      {"\x82TUDE.TXT", true},
      {"{X}~1.$$$", true},
      {"", false},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.TXT", false},
      {"A.TEXT", false},
      {"A.", false},
      {".TXT", false},
      {"A.B.C", false},
      {"A B", false},
      {"A\x7F", false},
      {"A\x1F", false},
      {"TAB\t", false},
      {"A\"", false},
      {"A*", false},
      {"A+", false},
      {"A,", false},
      {"A/", false},
      {"A:", false},
      {"A;", false},
      {"A<", false},
      {"A=", false},
      {"A>", false},
      {"A?", false},
      {"A[", false},
      {"A\\", false},
      {"A]", false},
      {"A|", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isDosName(c.name), c.valid) << "'" << c.name << "'";
  }
}

TEST(MemberNameOf, LastPathComponent) {
#ifdef _WIN32
  const bool backslashSeparates = true;
#else
  const bool backslashSeparates = false;  // a backslash is part of a POSIX file name
#endif
  const struct {
    const char* path;
    const char* name;
    bool onlyWhereBackslashSeparates;
  } cases[] = {
      {"a/b/C.TXT", "C.TXT", false}, {"/C.TXT", "C.TXT", false},
      {"C.TXT", "C.TXT", false},     {"dir/", "", false},
      {"a\\b/c", "c", false},        {"C:\\games\\DATA.GRP", "DATA.GRP", true},
      {"a\\b.txt", "b.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.onlyWhereBackslashSeparates && !backslashSeparates) {
      // The whole path is the name, and no DOS name holds a backslash.
      EXPECT_EQ(memberNameOf(c.path), c.path);
      EXPECT_FALSE(isDosName(memberNameOf(c.path)));
    } else {
      EXPECT_EQ(memberNameOf(c.path), c.name);
    }
  }
}

TEST(FoldedName, FoldsAsSelectionDoes) {
  EXPECT_EQ(foldedName("readme.txt"), "README.TXT");
  // Only a to z and the opening brace change here: backquote, bar, tilde and the byte 0xE1 come
  // back as they were.
  EXPECT_EQ(foldedName("a{`|~\xE1"), "A[`|~\xE1");
}

}  // namespace
}  // namespace tavornik
