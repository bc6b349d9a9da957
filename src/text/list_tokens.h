// The list file format: any bytes, read whole. Bytes 0x00-0x20 separate tokens; a
// token is a run of bytes 0x21-0xFF. There is no quoting, no comment and no line
// structure.
#pragma once

#include <cstdint>

#include "io/byte_source.h"
#include "io/file_handle.h"
#include "io/transfer_buffer.h"

namespace tavornik {

inline bool isListSeparator(unsigned char c) {
  return c <= 0x20;
}

// Reads the file open as `fd` to its end through `buffer` and hands over its
// tokens in file order: sink.add(byte) for each byte of a token, sink.end() after
// its last byte. A token that runs across the end of one read is completed by the
// next. False when a read fails; the tokens read before it have been handed over.
template <typename Sink>
bool readListTokens(NativeFile fd, TransferBuffer& buffer, Sink& sink) {
  bool inToken = false;
  ByteSource source = byteSourceOf(fd, 0);
  for (uint64_t position = 0;;) {
    const int64_t got = readAt(source, position, kTransferSize, buffer);
    if (got < 0) return false;
    if (got == 0) break;
    position += static_cast<uint64_t>(got);
    for (int64_t i = 0; i < got; ++i) {
      const unsigned char c = buffer.bytes[i];
      if (!isListSeparator(c)) {
        sink.add(c);
        inToken = true;
      } else if (inToken) {
        sink.end();
        inToken = false;
      }
    }
  }
  if (inToken) sink.end();
  return true;
}

}  // namespace tavornik
