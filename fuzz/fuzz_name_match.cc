// Patterns against names: the indexed path (names laid once, exact lookups by
// hash, folded comparison) must agree with laying and comparing position by
// position. Input: a pattern, a zero byte, then names separated by zero bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "select/selection.h"
#include "support/reference_selection.h"

using namespace tavornik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GroupDirectory directory;
  static Selection selection;
  static SelectionMarks expected;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\0');
  const std::string_view pattern = input.substr(0, end);

  std::memset(directory.entries, 0, sizeof directory.entries);
  directory.entryCount = 0;
  size_t at = end == std::string_view::npos ? size : end + 1;
  while (at < size && directory.entryCount < kMaxEntries) {
    size_t next = input.find('\0', at);
    if (next == std::string_view::npos) next = size;
    const std::string_view name = input.substr(at, std::min<size_t>(next - at, 12));
    std::memcpy(directory.entries[directory.entryCount++].bytes, name.data(), name.size());
    at = next + 1;
  }

  startSelection(directory, selection);
  markMatches(pattern, selection);
  std::memset(&expected, 0, sizeof expected);
  testing::referenceMarks(pattern, directory, expected.marks, &expected.anySelected);
  if (std::memcmp(expected.marks, selection.marks.marks, sizeof expected.marks) != 0 ||
      expected.anySelected != selection.marks.anySelected) {
    std::abort();
  }
  return 0;
}
