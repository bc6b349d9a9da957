/*
 * Table and example checks of three name helpers: which names pass as DOS names, how a path is cut
 * to its member name, and how a name is folded before comparison.
 */
#include "create/member_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tavornik {
namespace {

// Accepted: a base of one to eight characters with an optional one-to-three-character extension,
// lowercase and bytes above ASCII included; refused: empty, too long, a bare or doubled dot,
// spaces, control bytes, DEL and each listed punctuation mark.
TEST(IsDosName, Table) {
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

// Both '/' and '\' separate components, and a trailing separator leaves an empty name.
TEST(MemberNameOf, LastPathComponent) {
  EXPECT_EQ(memberNameOf("a/b/C.TXT"), "C.TXT");
  EXPECT_EQ(memberNameOf("/C.TXT"), "C.TXT");
  EXPECT_EQ(memberNameOf("C.TXT"), "C.TXT");
  EXPECT_EQ(memberNameOf("dir/"), "");
  EXPECT_EQ(memberNameOf("C:\\games\\DATA.GRP"), "DATA.GRP");
  EXPECT_EQ(memberNameOf("a\\b/c"), "c");
}

// Letters go to upper case and '{' folds to '[', while '`', '|', '~' and a byte above ASCII stay
// as they are.
TEST(FoldedName, FoldsAsSelectionDoes) {
  EXPECT_EQ(foldedName("readme.txt"), "README.TXT");
  EXPECT_EQ(foldedName("a{`|~\xE1"), "A[`|~\xE1");
}

}  // namespace
}  // namespace tavornik
