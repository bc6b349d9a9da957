/*
 * Converts between DOS member names, whose bytes above 0x7F are code page 437 characters, and
 * UTF-8 text. dosNameToText maps each byte through kUpperHalf and putUtf8. The other way goes
 * through DosWordDecoder: it decodes a word's UTF-8 byte by byte and finds each character's byte
 * with codePage437ByteOf. Only reading(), after the last byte, decides whether the word was UTF-8
 * at all. textToDosName runs the decoder over a whole word and keeps either its own bytes or the
 * converted ones.
 */
#include "text/dos_text.h"

namespace tavornik {

namespace {

// The Unicode characters of code page 437's bytes 0x80 to 0xFF.
constexpr uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Appends the UTF-8 bytes of a character of the Basic Multilingual Plane.
size_t putUtf8(uint32_t codePoint, char* out) {
  // Three bytes at most: callers pass a byte below 0x80 or a kUpperHalf value, and a uint16_t
  // keeps that below 0x10000. For example, 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 3;
}

// The code page 437 byte of the Unicode character `codePoint`, or 0 when code
// page 437 has none (below 0x80 the byte is the code point itself).
unsigned char codePage437ByteOf(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  // A linear search over all 128 entries. Code point 0 also gives 0, and add() tells that case
  // apart from a missing byte.
  for (unsigned i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == codePoint) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

}  // namespace

size_t dosNameToText(std::string_view name, char* out) {
  size_t length = 0;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Each byte becomes at most three UTF-8 bytes, which is why `out` needs room for 3 * size + 1.
    length += putUtf8(byte < 0x80 ? byte : kUpperHalf[byte - 0x80], out + length);
  }
  out[length] = '\0';
  return length;
}

// Assigning a fresh decoder restores every field's initial value, so one decoder can serve the
// next word.
void DosWordDecoder::reset() {
  *this = DosWordDecoder();
}

bool DosWordDecoder::add(unsigned char c, unsigned char& dos) {
  if (pending_ > 0) {
    // The offending byte is not taken as the start of a new character. That does not matter:
    // valid_ is now false, so the word reads as DOS bytes whatever follows.
    if ((c & 0xC0) != 0x80) {
      valid_ = false;
      pending_ = 0;
      return false;
    }
    // For C3 A9: C3 leaves codePoint_ 3 and pending_ 1, then A9 makes it (3 << 6) | 0x29 = 0xE9.
    codePoint_ = (codePoint_ << 6) | (c & 0x3F);
    if (--pending_ > 0) return false;
  } else if (c < 0x80) {
    codePoint_ = c;
    minimum_ = 0;
  } else if ((c & 0xE0) == 0xC0) {
    codePoint_ = c & 0x1F;
    minimum_ = 0x80;
    pending_ = 1;
    return false;
  } else if ((c & 0xF0) == 0xE0) {
    codePoint_ = c & 0x0F;
    minimum_ = 0x800;
    pending_ = 2;
    return false;
  } else if ((c & 0xF8) == 0xF0) {
    codePoint_ = c & 0x07;
    minimum_ = 0x10000;
    pending_ = 3;
    return false;
  } else {
    // A lone continuation byte, or a byte from 0xF8 up, can begin no character. pending_ stays 0,
    // so the next byte starts afresh.
    valid_ = false;
    return false;
  }
  // A whole character. Overlong forms, surrogates and code points past U+10FFFF
  // are not valid UTF-8.
  if (codePoint_ < minimum_ || (codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF) ||
      codePoint_ > 0x10FFFF) {
    // For example, C0 80 gives code point 0, which is under minimum_ 0x80.
    valid_ = false;
  }
  if (codePoint_ >= 0x80) aboveAscii_ = true;
  dos = codePage437ByteOf(codePoint_);
  // A four-byte character can never equal a uint16_t table entry, so it always sets lacksDos_.
  // Code point 0 maps to byte 0 and does not count as missing.
  if (dos == 0 && codePoint_ != 0) lacksDos_ = true;
  return true;
}

DosWordDecoder::Reading DosWordDecoder::reading() const {
  // In each of these cases the word's bytes are kept as they are: an invalid byte, a character cut
  // off at the word's end, or plain ASCII, whose bytes are the same either way.
  if (!valid_ || pending_ > 0 || !aboveAscii_) return Reading::kDosBytes;
  return lacksDos_ ? Reading::kTextWithoutDos : Reading::kText;
}

bool textToDosName(std::string_view text, std::string& dos) {
  DosWordDecoder decoder;
  std::string converted;
  unsigned char byte = 0;
  for (char c : text) {
    // converted gets one DOS byte per completed character. It is used only when the reading is
    // kText.
    if (decoder.add(static_cast<unsigned char>(c), byte)) converted += static_cast<char>(byte);
  }
  switch (decoder.reading()) {
    case DosWordDecoder::Reading::kDosBytes:
      dos.assign(text);
      return true;
    case DosWordDecoder::Reading::kText:
      dos = converted;
      return true;
    case DosWordDecoder::Reading::kTextWithoutDos:
      break;
  }
  // For kTextWithoutDos, `dos` is left as it was.
  return false;
}

}  // namespace tavornik
