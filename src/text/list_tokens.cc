/*
 * Finds a list file's byte-order mark and turns UTF-16 text into UTF-8 bytes, one input byte at a
 * time, for ListTokenizer to split into tokens.
 */
#include "text/list_tokens.h"

#include <cstddef>

namespace tavornik {

namespace {

// Unlike its namesake in dos_text.cc, this version writes four-byte forms, which characters from
// surrogate pairs need.
int putUtf8(uint32_t c, unsigned char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

void listEncodingOf(const unsigned char* start, size_t size, ListEncoding& encoding,
                    size_t& markSize) {
  encoding = ListEncoding::kBytes;
  markSize = 0;
  // A UTF-8 mark is passed over, but the bytes after it stay kBytes. No mark, or too few bytes to
  // hold one, leaves markSize 0.
  if (size >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) {
    markSize = 3;
  } else if (size >= 2 && start[0] == 0xFF && start[1] == 0xFE) {
    encoding = ListEncoding::kUtf16LittleEndian;
    markSize = 2;
  } else if (size >= 2 && start[0] == 0xFE && start[1] == 0xFF) {
    encoding = ListEncoding::kUtf16BigEndian;
    markSize = 2;
  }
}

int Utf16Decoder::add(unsigned char byte, unsigned char out[8]) {
  // The first byte of a unit is held until its partner arrives, so a unit split across two pieces
  // is still joined.
  if (firstByte < 0) {
    firstByte = byte;
    return 0;
  }
  // Little-endian takes the first byte as the low half: bytes 41 00 give 0x0041.
  const uint32_t unit = bigEndian ? (static_cast<uint32_t>(firstByte) << 8) | byte
                                  : (static_cast<uint32_t>(byte) << 8) | firstByte;
  firstByte = -1;
  int written = 0;
  if (highSurrogate != 0) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const uint32_t c = 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
      highSurrogate = 0;
      return putUtf8(c, out);
    }
    // A first half without its second stands for itself as U+FFFD.
    highSurrogate = 0;
    // The U+FFFD takes three bytes and the unit after it at most three more, which fits out's
    // eight.
    written = putUtf8(kReplacement, out);
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate = unit;
    return written;
  }
  // A second half with no first half before it also becomes U+FFFD.
  const uint32_t c = unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit;
  return written + putUtf8(c, out + written);
}

}  // namespace tavornik
