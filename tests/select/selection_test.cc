#include "select/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "select/name_field.h"
#include "support/group_builder.h"
#include "support/reference_selection.h"

namespace tavornik {
namespace {

using testing::directoryOf;

// Which of the names the pattern marks; the plain reference must agree.
std::vector<bool> marked(const std::string& pattern, const std::vector<std::string>& names) {
  const auto directory = directoryOf(names);
  auto selection = std::make_unique<Selection>();
  startSelection(*directory, *selection);
  markMatches(pattern, *selection);

  auto scanMarks = std::make_unique<SelectionMarks>();
  std::memset(scanMarks.get(), 0, sizeof *scanMarks);
  testing::referenceMarks(pattern, *directory, scanMarks->marks, &scanMarks->anySelected);

  std::vector<bool> result;
  bool any = false;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(selection->marks.marks[i], scanMarks->marks[i]) << pattern << " on " << names[i];
    result.push_back(selection->marks.marks[i] != 0);
    any = any || result.back();
  }
  EXPECT_EQ(selection->marks.anySelected, any ? 1 : 0) << pattern;
  EXPECT_EQ(scanMarks->anySelected, any ? 1 : 0) << pattern;
  return result;
}

struct PatternCase {
  std::string pattern;
  std::vector<std::string> marked;
  std::vector<std::string> notMarked;
};

TEST(MarkMatches, PatternTable) {
  const std::string space = " ";
  const PatternCase cases[] = {
      {"*", {"NOTES", "NOTES.", "ABCDEFGHI", ""}, {"NOTES.TXT", "ABCDEFGHIJ"}},
      {"*.*", {"NOTES", "NOTES.TXT", "", "ABCDEFGHIJKL", "."}, {}},
      {"*.", {"NOTES", "NOTES."}, {"NOTES.C"}},
      {"*.?", {"NOTES", "NOTES.", "NOTES.C"}, {"NOTES.CC"}},
      {"*.TXT", {"NOTES.TXT", ".TXT", "ABCDEFGHITXT"}, {"NOTES.TX"}},
      {"README", {"README", "readme"}, {"README.", "README.TXT"}},
      {"README.*", {"README.TXT", "README.", "readme.1st"}, {"README"}},
      {"DATA???.BIN", {"DATA.BIN", "DATA1.BIN", "DATA123.BIN", "data12.bin"}, {"DATA1234.BIN"}},
      {"ABCDEFG*", {"ABCDEFG", "ABCDEFGXY"}, {"ABCDEFGX.TXT", "ABCDEFGXYZ"}},
      {"ABCDEFGH*", {"ABCDEFGH", "ABCDEFGH.TXT", "ABCDEFGHIJ"}, {"ABCDEFG.TXT"}},
      {"A*B", {"A", "AXYZ"}, {"A.B"}},
      {".*", {".TXT", "."}, {"NOTES", "NOTES.TXT"}},
      {"?", {"A", "", space}, {"AB", "A.B", "."}},
      {"????????.???", {"A.B", "ABCDEFGH.IJK"}, {"A"}},
      {"????????????", {"A", "", "ABCDEFGH.IJK", "ABCDEFGHIJKL"}, {}},
      {"ABCDEFGH?XYZ", {"ABCDEFGH.XYZ", "ABCDEFGHQXYZ"}, {}},
      {"ABCDEFGHIJ.TXT", {"ABCDEFGH.TXT"}, {"ABCDEFGHIJ"}},
      {"A.BCD.E", {"A.ECD"}, {"A.E"}},
      {"", {"", space}, {"A"}},
      {"{", {"{", "["}, {}},
      {"[", {"[", "{"}, {}},
      {"`", {"`"}, {"@"}},
      {"\xE1", {"\xE1"}, {"\xC1"}},
      // Longer than a field: the bytes past position 11 are ignored.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"ABCDEFGHIJKL"}, {"ABCDEFGHIJK"}},
  };
  for (const PatternCase& c : cases) {
    std::vector<std::string> names = c.marked;
    names.insert(names.end(), c.notMarked.begin(), c.notMarked.end());
    const std::vector<bool> result = marked(c.pattern, names);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(result[i], i < c.marked.size())
          << "pattern '" << c.pattern << "' on name '" << names[i] << "'";
    }
  }
}

TEST(MarkMatches, MarksOnlyAccumulate) {
  const auto directory = directoryOf({"A.TXT", "B.TXT", "A.TXT"});
  auto selection = std::make_unique<Selection>();
  startSelection(*directory, *selection);

  markMatches("NOTHING", *selection);
  EXPECT_EQ(selection->marks.anySelected, 0);

  markMatches("a.txt", *selection);  // both entries of the same name
  EXPECT_EQ(selection->marks.marks[0], 1);
  EXPECT_EQ(selection->marks.marks[1], 0);
  EXPECT_EQ(selection->marks.marks[2], 1);

  markMatches("NOTHING", *selection);  // leaves earlier marks and the flag alone
  markMatches("a.txt", *selection);    // twice is the same as once
  EXPECT_EQ(selection->marks.anySelected, 1);
  EXPECT_EQ(selection->marks.marks[0], 1);
  EXPECT_EQ(selection->marks.marks[1], 0);
}

TEST(MarkMatches, EmptyDirectoryMarksNothing) {
  const auto directory = directoryOf({});
  auto selection = std::make_unique<Selection>();
  startSelection(*directory, *selection);
  markMatches("*.*", *selection);
  markMatches("", *selection);
  EXPECT_EQ(selection->marks.anySelected, 0);
}

// A full directory whose names share name parts and extensions, so that the
// exact-name table holds long runs of near neighbours: every name marks itself
// and nothing else.
TEST(MarkMatches, EveryNameOfAFullDirectoryMarksOnlyItself) {
  std::vector<std::string> names;
  for (int part = 0; part < 64; ++part) {
    for (int extension = 0; extension < 64; ++extension) {
      names.push_back("N" + std::to_string(part) + ".E" + std::to_string(extension));
    }
  }
  const auto directory = directoryOf(names);
  auto selection = std::make_unique<Selection>();
  startSelection(*directory, *selection);
  for (size_t i = 0; i < names.size(); ++i) {
    std::memset(selection->marks.marks, 0, sizeof selection->marks.marks);
    markMatches(names[i], *selection);
    size_t count = 0;
    for (size_t j = 0; j < names.size(); ++j) count += selection->marks.marks[j];
    ASSERT_EQ(count, 1u) << names[i];
    ASSERT_EQ(selection->marks.marks[i], 1) << names[i];
  }
}

// The indexed path and the position-by-position scan must agree on every input.
TEST(MarkMatches, IndexedSelectionAgreesWithThePlainReferenceOnRandomInput) {
  std::mt19937 random(20261212);
  // Few distinct bytes, so that random names and patterns often match.
  const std::string alphabet = "aAbB.?* {[\xE1";
  auto randomText = [&](size_t maxLength) {
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> names;
    const size_t count = random() % 64;
    for (size_t i = 0; i < count; ++i) {
      names.push_back(randomText(12));
    }
    for (int p = 0; p < 20; ++p) marked(randomText(16), names);  // marked() compares the paths
  }
}

// A pattern that comes again is skipped as already applied; a new run's selection
// must forget what the last run applied, or it would select nothing.
TEST(MarkMatches, PatternsAppliedInOneSelectionApplyAgainInTheNext) {
  const auto first = directoryOf({"A.TXT", "B.TXT"});
  const auto second = directoryOf({"X.BIN", "A.TXT"});
  auto selection = std::make_unique<Selection>();
  for (const char* pattern : {"A.TXT", "?.TXT"}) {
    SCOPED_TRACE(pattern);
    startSelection(*first, *selection);
    markMatches(pattern, *selection);
    markMatches(pattern, *selection);
    EXPECT_EQ(selection->marks.marks[0], 1);
    startSelection(*second, *selection);
    markMatches(pattern, *selection);
    EXPECT_EQ(selection->marks.marks[0], 0);
    EXPECT_EQ(selection->marks.marks[1], 1);
    EXPECT_EQ(selection->marks.anySelected, 1);
  }
}

// Many wildcard patterns in one selection, as a long list file gives them: each is
// remembered once applied, so that a repeat is skipped, and none may be taken for
// another that shares its slot or its mask (the same wildcards at the same places,
// other letters). After each pattern the marks are those of every pattern so far.
TEST(MarkMatches, ManyWildcardPatternsInOneSelectionEachMarkTheirOwn) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%03d.DAT", i);
    names.emplace_back(name);
  }
  const auto directory = directoryOf(names);
  std::vector<std::string> patterns;
  for (int i = 0; i < 100; ++i) {
    patterns.push_back("N" + std::to_string(i / 10) + std::to_string(i % 10) + "?.DAT");
    patterns.push_back("N?" + std::to_string(i % 10) + std::to_string(i / 10) + ".D*");
    patterns.push_back("N" + std::to_string(i / 10) + std::to_string(i % 10) + "?.DAT");
  }
  std::mt19937 random(25);
  std::shuffle(patterns.begin(), patterns.end(), random);
  auto selection = std::make_unique<Selection>();
  startSelection(*directory, *selection);
  std::vector<bool> expected(names.size(), false);
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    markMatches(pattern, *selection);
    for (size_t i = 0; i < names.size(); ++i) {
      if (testing::referenceSelects(pattern, names[i])) expected[i] = true;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(selection->marks.marks[i] != 0, expected[i]) << names[i];
    }
  }
}

}  // namespace
}  // namespace tavornik
