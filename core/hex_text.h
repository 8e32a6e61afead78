// Bytes as lower-case hex, as the authoring tools show digests, reserved
// bytes and version table keys. (The launcher's messages write their
// addresses in capitals without the C++ library: AppendHex8 in text.h, with
// the same digits.)
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "text.h"

namespace core {

// Two digits a byte, most significant first, `separator` between bytes.
inline std::string HexText(const uint8_t* bytes, size_t count, const char* separator = "") {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) text += separator;
    text += HexDigit(bytes[i] >> 4, false);
    text += HexDigit(bytes[i], false);
  }
  return text;
}

}  // namespace core
