#include "select/selection_arguments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "support/files.h"
#include "support/group_builder.h"

namespace tavornik {
namespace {

class SelectionArgumentsTest : public ::testing::Test {
 protected:
  // Loads a directory of `names` and starts a selection over it.
  void useNames(const std::vector<std::string>& names) {
    names_ = names;
    directory_ = testing::directoryOf(names);
    startSelection(*directory_, *selection_);
  }

  // Applies the arguments as the tool does and returns what was printed.
  std::string apply(const std::vector<std::string>& arguments, bool expectComplete = true) {
    ::testing::internal::CaptureStdout();
    startMessages();
    bool complete = true;
    for (const std::string& argument : arguments) {
      if (!applySelectionArgument(argument.c_str(), *selection_, *buffer_)) complete = false;
    }
    flushMessages();
    EXPECT_EQ(complete, expectComplete);
    return ::testing::internal::GetCapturedStdout();
  }

  std::vector<std::string> markedNames() const {
    std::vector<std::string> marked;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (selection_->marks.marks[i] != 0) marked.push_back(names_[i]);
    }
    return marked;
  }

  std::string listFile(const std::string& bytes) {
    const auto path = dir_ / ("list" + std::to_string(listCount_++));
    testing::writeFile(path, bytes);
    return path.string();
  }

  testing::TempDir dir_;
  std::vector<std::string> names_;
  std::unique_ptr<GroupDirectory> directory_ = std::make_unique<GroupDirectory>();
  std::unique_ptr<Selection> selection_ = std::make_unique<Selection>();
  std::unique_ptr<TransferBuffer> buffer_ = std::make_unique<TransferBuffer>();
  int listCount_ = 0;
};

TEST_F(SelectionArgumentsTest, ListTokensAreSeparatedByControlBytesAndBlanks) {
  useNames({"ONE.TXT", "TWO.TXT", "X.DOC", "THREE", "OTHER", "\x1A"});
  const std::string list = listFile("one.txt two.txt\r\n*.doc\tthree\x1A");
  EXPECT_EQ(apply({"@" + list}), "");
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"ONE.TXT", "TWO.TXT", "X.DOC", "THREE"}));
}

// The bytes of `text` as UTF-16, little-endian or big-endian, after a byte-order
// mark when `mark`.
std::string utf16(const std::u16string& text, bool bigEndian, bool mark) {
  std::u16string units = text;
  if (mark) units.insert(units.begin(), u'\uFEFF');
  std::string bytes;
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// List files as today's editors write them (PowerShell's >, Notepad's "Unicode"):
// with a byte-order mark they are read as their text; UTF-16 without one is
// refused before a single word is taken, never read as bytes, where each letter
// would be a word of its own.
TEST_F(SelectionArgumentsTest, ListFilesWithAByteOrderMarkAreReadAsTheirText) {
  const std::u16string words = u"*.lvl\r\n\u00e9tude.txt\r\n";
  const struct {
    const char* label;
    std::string bytes;
    bool refused;
    std::vector<std::string> marked;
  } cases[] = {
      {"UTF-8 with a mark",
       "\xEF\xBB\xBF*.lvl\r\n\xC3\xA9tude.txt\r\n",
       false,
       {"A.LVL", "B.LVL", "\x82TUDE.TXT"}},
      {"UTF-8 with a mark, first word a name",
       "\xEF\xBB\xBF"
       "readme",
       false,
       {"README"}},
      {"UTF-16 little-endian with a mark",
       utf16(words, false, true),
       false,
       {"A.LVL", "B.LVL", "\x82TUDE.TXT"}},
      {"UTF-16 big-endian with a mark",
       utf16(words, true, true),
       false,
       {"A.LVL", "B.LVL", "\x82TUDE.TXT"}},
      {"UTF-16 with a pair of surrogates and a lone one",
       utf16(u"\U0001F600 \xD800L readme", false, true),
       false,
       {"README"}},
      {"UTF-16 little-endian without a mark", utf16(words, false, false), true, {}},
      {"UTF-16 big-endian without a mark", utf16(u"l v readme", true, false), true, {}},
      // Without a mark, whatever its characters: one above U+00FF among the first
      // (X and T alone would be words of their own), Greek, Cyrillic, CJK, a pair
      // of surrogates, and text of which no early character holds a NUL byte.
      {"UTF-16LE, Greek among ASCII", utf16(u"XΣ.T", false, false), true, {}},
      {"UTF-16BE, Greek among ASCII", utf16(u"XΣ.T", true, false), true, {}},
      {"UTF-16LE, Cyrillic and a name", utf16(u"Жж l", false, false), true, {}},
      {"UTF-16LE, CJK then a name",
       utf16(std::u16string(40, u'中') + u" l", false, false),
       true,
       {}},
      {"UTF-16BE, CJK then a name",
       utf16(std::u16string(40, u'中') + u" l", true, false),
       true,
       {}},
      {"UTF-16LE, a pair of surrogates then a name", utf16(u"😀 v", false, false), true, {}},
      {"UTF-16LE, past the first read",
       utf16(std::u16string(40000, u'中') + u" l", false, false),
       true,
       {}},
      {"bytes holding one NUL late",
       "l\nv\n" + std::string(70000, 'x') + std::string(1, '\0'),
       true,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    useNames({"A.LVL", "B.LVL", "\x82TUDE.TXT", "L", "V", "README", "*", "."});
    const std::string list = listFile(c.bytes);
    EXPECT_EQ(
        apply({"@" + list}, !c.refused),
        c.refused ? "Error: " + list + " looks like UTF-16 text without a byte-order mark\n" : "");
    EXPECT_EQ(markedNames(), c.marked);
  }
}

// An overlong UTF-8 form is no UTF-8: the word is DOS bytes, and selects the
// member of those bytes, never the character it would spell.
TEST_F(SelectionArgumentsTest, AnOverlongFormInAListFileIsDosBytes) {
  useNames({"\x82TUDE.TXT", "\xE0\x83\xA9TUDE.TXT"});
  const std::string list = listFile("\xE0\x83\xA9tude.txt\n");  // U+00E9 in three bytes
  EXPECT_EQ(apply({"@" + list}), "");
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"\xE0\x83\xA9TUDE.TXT"}));
}

// A list file's bytes handed in whole mark what the file holding them marks.
TEST_F(SelectionArgumentsTest, ListBytesMarkAsTheListFile) {
  const std::vector<std::string> names = {"ONE.TXT", "TWO.TXT", "X.DOC", "\x82TUDE.TXT", "@MORE"};
  const struct {
    std::string bytes;
    bool read;  // false: refused as UTF-16 without a mark
  } lists[] = {
      {"one.txt two.txt\r\n*.doc", true},
      {"\xEF\xBB\xBF\xC3\xA9tude.txt", true},
      {utf16(u"*.txt @more", false, true), true},
      {utf16(u"x.doc", false, false), false},
      {std::string("\0\x01@MORE\x7F\x80 \xE9T\xC9", 14), false},
      {std::string("\x01@MORE\x7F\x80 \xE9T\xC9", 12), true},
      {"", true},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    useNames(names);
    apply({"@" + listFile(c.bytes)}, c.read);
    const std::vector<std::string> fromFile = markedNames();
    useNames(names);
    const ListRead fromBytes = markListBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                             c.bytes.size(), *selection_);
    EXPECT_EQ(fromBytes == ListRead::kRead, c.read);
    EXPECT_EQ(markedNames(), fromFile);
  }
}

TEST_F(SelectionArgumentsTest, ListTokensMayHoldHighBytesAndAtSigns) {
  useNames({"@MORE", "\xE9t\xE9", "MORE"});
  constexpr char kBytes[] = "\x01@MORE\x7F\x80 \xE9T\xC9";
  const std::string list = listFile(std::string(kBytes, sizeof kBytes - 1));
  EXPECT_EQ(apply({"@" + list}), "");
  // 0x7F and 0x80 belong to the token "@MORE\x7F\x80", which matches nothing;
  // the second token matches only the bytes it holds (0xC9 and 0xE9 do not fold).
  EXPECT_EQ(markedNames(), (std::vector<std::string>{}));

  const std::string plain = listFile("@MORE\n\xE9t\xE9");
  apply({"@" + plain});
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"@MORE", "\xE9t\xE9"}));
}

TEST_F(SelectionArgumentsTest, EmptyOrSeparatorOnlyListsMarkNothing) {
  useNames({"", " ", "A"});
  apply({"@" + listFile(""), "@" + listFile(std::string(" \t\r\n\x1A\x01\x1F", 7))});
  EXPECT_EQ(selection_->marks.anySelected, 0);
}

TEST_F(SelectionArgumentsTest, TokensAcrossReadBoundariesAreNeverSplit) {
  // LONGNAME.TXT straddles byte 65,536, and a last token ends the file without a
  // separator; "LONGNA" is what a cut token would select.
  useNames({"LONGNAME.TXT", "LONGNA", "LAST.DAT", "LAST.D"});
  std::string bytes(65530, '\n');
  bytes += "LONGNAME.TXT";
  bytes += std::string(200000, ' ');
  bytes += "LAST.DAT";
  apply({"@" + listFile(bytes)});
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"LONGNAME.TXT", "LAST.DAT"}));
}

TEST_F(SelectionArgumentsTest, ATokenLongerThanTheBufferIsOnePattern) {
  useNames({"ABCDEFGHIJKL", "ABCDEFGH.TXT"});
  std::string token = "ABCDEFGHIJKL" + std::string(150000, 'Z');
  apply({"@" + listFile(token + " " + token + ".TXT")});
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"ABCDEFGHIJKL", "ABCDEFGH.TXT"}));
}

// A list file refused after words of it were read (a NUL byte past the first
// read) marks nothing; another argument naming the same member still marks it.
TEST_F(SelectionArgumentsTest, ARefusedListFileMarksNothingEvenWithItsFirstWords) {
  const std::string late = "a.txt\n*.doc\n" + std::string(70000, ' ') + std::string(1, '\0');
  const struct {
    const char* label;
    std::vector<std::string> arguments;  // applied from the last to the first
    std::vector<std::string> marked;
  } cases[] = {
      {"the list file alone", {"@" + listFile(late)}, {}},
      {"a name after it", {"a.txt", "@" + listFile(late)}, {"A.TXT"}},
      {"a pattern after it", {"*.doc", "@" + listFile(late)}, {"X.DOC"}},
      {"a name before it", {"@" + listFile(late), "b.txt"}, {"B.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    useNames({"A.TXT", "B.TXT", "X.DOC"});
    bool complete = true;
    ::testing::internal::CaptureStdout();
    startMessages();
    for (auto it = c.arguments.rbegin(); it != c.arguments.rend(); ++it) {
      if (!applySelectionArgument(it->c_str(), *selection_, *buffer_)) complete = false;
    }
    flushMessages();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(complete);
    EXPECT_EQ(markedNames(), c.marked);
    EXPECT_EQ(selection_->marks.anySelected, c.marked.empty() ? 0 : 1);
  }
}

TEST_F(SelectionArgumentsTest, UnreadableListsAreReportedAndTheWalkGoesOn) {
  useNames({"A.TXT", "B.TXT"});
  const std::string missing = (dir_ / "missing.lst").string();
  const std::string output =
      apply({"a.txt", "@" + missing, "@", "@" + dir_.path().string(), "@  " + missing},
            /*expectComplete=*/false);
  EXPECT_EQ(output, "Error: " + missing + " could not be opened\n" +
                        "Error: \"\" could not be opened\n" + "Error: " + dir_.path().string() +
                        " could not be opened\n" + "Error:   " + missing +
                        " could not be opened\n");
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"A.TXT"}));
}

TEST_F(SelectionArgumentsTest, ListNamesLoseTheirLeadingBlanksWhenOpened) {
  useNames({"A.TXT", "B.TXT"});
  const std::string list = listFile("b.txt");
  EXPECT_EQ(apply({"@   " + list}), "");
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"B.TXT"}));
}

TEST_F(SelectionArgumentsTest, PlainArgumentsAreWholePatterns) {
  useNames({"A B", "A", "B", "@X"});
  apply({"A B", std::string(300, 'Q')});
  EXPECT_EQ(markedNames(), (std::vector<std::string>{"A B"}));
}

}  // namespace
}  // namespace tavornik
