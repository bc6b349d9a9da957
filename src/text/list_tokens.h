// The list file format: any bytes, read whole. Bytes 0x01-0x20 separate tokens; a
// token is a run of bytes 0x21-0xFF. There is no quoting, no comment and no line
// structure.
//
// Today's editors may also write a list file as Unicode text with a byte-order
// mark: after a UTF-8 mark (EF BB BF) the bytes are read as above; after a UTF-16
// mark (FF FE, little-endian, or FE FF, big-endian) each character is taken as
// its UTF-8 bytes, characters up to U+0020 separating tokens. A file without a
// UTF-16 mark that holds a NUL byte anywhere is refused: no name holds one, and it
// is the sign of UTF-16 without a mark, whose letters read as bytes would each be
// a token of its own (whatever its characters, UTF-16 text holds a NUL byte in
// every character up to U+00FF, the separators among them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "copy/byte_source.h"
#include "copy/transfer_buffer.h"
#include "platform/file_handle.h"
#include "platform/process.h"

namespace tavornik {

inline bool isListSeparator(unsigned char c) {
  return c <= 0x20;
}

enum class ListRead {
  kRead,
  kUnreadable,     // a read failed; the tokens read before it have been handed over
  kUnmarkedUtf16,  // a NUL byte without a UTF-16 mark: no token of the piece that
                   // held it was handed over (the caller drops those before it)
  kTooLarge,       // longer than kListFileLimit: the tokens before it were handed over
  kInterrupted,    // an interrupt came while it was read
};

// The most bytes a list file may hold: far more than any list of names and
// patterns needs, so that one that never ends (a device, a growing file) is
// refused rather than read for ever.
inline constexpr uint64_t kListFileLimit = 256ull << 20;

enum class ListEncoding { kBytes, kUtf16LittleEndian, kUtf16BigEndian };

// How the list file whose first `size` bytes are `start` is to be read, and how
// many bytes of a byte-order mark to pass over.
void listEncodingOf(const unsigned char* start, size_t size, ListEncoding& encoding,
                    size_t& markSize);

// Turns UTF-16 bytes into UTF-8, one byte at a time. A surrogate without its
// partner becomes U+FFFD.
struct Utf16Decoder {
  bool bigEndian = false;
  int firstByte = -1;          // the first byte of a code unit, while the second is due
  uint32_t highSurrogate = 0;  // the first half of a pair, while the second is due
  // Takes the next byte; gives the number of UTF-8 bytes written to `out`: a
  // completed character, after a U+FFFD for a first half left alone (0 while the
  // character is incomplete).
  int add(unsigned char byte, unsigned char out[8]);
};

// Hands over the tokens of a list file given piece by piece, in file order:
// sink.add(byte) for each byte of a token, sink.end() after its last byte. A token
// that runs across the end of one piece is completed by the next.
template <typename Sink>
class ListTokenizer {
 public:
  explicit ListTokenizer(Sink& sink) : sink_(sink) {}

  // Takes the next `size` bytes of the file (the first piece holds its start);
  // false when a file without a UTF-16 mark holds a NUL byte in them (then
  // nothing of this piece is handed over).
  bool add(const unsigned char* bytes, size_t size) {
    size_t first = 0;
    if (atStart_) {
      listEncodingOf(bytes, size, encoding_, first);
      utf16_.bigEndian = encoding_ == ListEncoding::kUtf16BigEndian;
      atStart_ = false;
    }
    if (encoding_ == ListEncoding::kBytes && std::memchr(bytes + first, 0, size - first)) {
      return false;
    }
    for (size_t i = first; i < size; ++i) {
      if (encoding_ == ListEncoding::kBytes) {
        take(bytes[i]);
        continue;
      }
      unsigned char character[8];
      const int length = utf16_.add(bytes[i], character);
      for (int k = 0; k < length; ++k) take(character[k]);
    }
    return true;
  }

  // After the last piece.
  void finish() {
    if (inToken_) sink_.end();
    inToken_ = false;
  }

 private:
  // Hands over one byte (of UTF-8, for a UTF-16 file).
  void take(unsigned char c) {
    if (!isListSeparator(c)) {
      sink_.add(c);
      inToken_ = true;
    } else if (inToken_) {
      sink_.end();
      inToken_ = false;
    }
  }

  Sink& sink_;
  bool atStart_ = true;
  bool inToken_ = false;
  ListEncoding encoding_ = ListEncoding::kBytes;
  Utf16Decoder utf16_;
};

// Reads the file open as `fd` to its end through `buffer` and hands over its
// tokens in file order (see ListTokenizer).
template <typename Sink>
ListRead readListTokens(NativeFile fd, TransferBuffer& buffer, Sink& sink) {
  ListTokenizer<Sink> tokens(sink);
  ByteSource source = byteSourceOf(fd, 0);
  for (uint64_t position = 0;;) {
    if (pendingInterrupt() != 0) return ListRead::kInterrupted;
    if (position > kListFileLimit) return ListRead::kTooLarge;
    const int64_t got = readAt(source, position, kTransferSize, buffer);
    if (got < 0) return ListRead::kUnreadable;
    if (got == 0) break;
    if (!tokens.add(buffer.bytes, static_cast<size_t>(got))) return ListRead::kUnmarkedUtf16;
    position += static_cast<uint64_t>(got);
  }
  tokens.finish();
  return ListRead::kRead;
}

// The same for a list file's bytes that the caller hands in whole.
template <typename Sink>
ListRead readListTokens(const unsigned char* bytes, size_t size, Sink& sink) {
  ListTokenizer<Sink> tokens(sink);
  if (size != 0 && !tokens.add(bytes, size)) return ListRead::kUnmarkedUtf16;
  tokens.finish();
  return ListRead::kRead;
}

}  // namespace tavornik
