// List-file bytes against a fixed directory: the streaming tokenizer and the
// indexed matching must mark exactly what splitting the bytes at every separator
// and scanning the directory with each token marks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "select/selection.h"
#include "select/selection_arguments.h"
#include "support/reference_selection.h"
#include "text/dos_text.h"

namespace {

using namespace tavornik;

const char* const kNames[] = {"A.TXT", "a.txt",     "README",       "README.TXT", "",
                              " ",     "@MORE",     "ABCDEFGHIJKL", "DATA1.BIN",  "{",
                              "[",     "\xE1.\xC1", "NOTES.",       ".TXT",       "X"};

GroupDirectory& directory() {
  static GroupDirectory d = [] {
    GroupDirectory made;
    made.entryCount = sizeof kNames / sizeof kNames[0];
    for (uint32_t i = 0; i < made.entryCount; ++i) {
      std::memcpy(made.entries[i].bytes, kNames[i], std::strlen(kNames[i]));
    }
    return made;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Selection selection;
  static SelectionMarks expected;
  static TransferBuffer buffer;
  static const int fd = ::memfd_create("list", MFD_CLOEXEC);
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  startSelection(directory(), selection);
  const ListRead read = markListTokens(fd, selection, buffer);
  if (read == ListRead::kUnreadable) std::abort();
  // The model below reads bytes: a file with a byte-order mark, or refused as
  // UTF-16 without one, is another reading (tests/select cover those).
  ListEncoding encoding = ListEncoding::kBytes;
  size_t markSize = 0;
  listEncodingOf(data, size, encoding, markSize);
  if (read == ListRead::kUnmarkedUtf16 || markSize != 0) return 0;

  std::memset(&expected, 0, sizeof expected);
  const auto* text = reinterpret_cast<const char*>(data);
  size_t i = 0;
  while (i < size) {
    while (i < size && data[i] <= 0x20) ++i;
    size_t j = i;
    while (j < size && data[j] > 0x20) ++j;
    // A word is text (UTF-8 above ASCII) or DOS bytes, as the tool reads it; one
    // with a character code page 437 lacks selects nothing.
    std::string dos;
    if (j > i && textToDosName(std::string_view(text + i, j - i), dos)) {
      testing::referenceMarks(dos, directory(), expected.marks, &expected.anySelected);
    }
    i = j;
  }
  if (std::memcmp(expected.marks, selection.marks.marks, sizeof expected.marks) != 0 ||
      expected.anySelected != selection.marks.anySelected) {
    std::abort();
  }
  return 0;
}
