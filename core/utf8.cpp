/*
 * Decodes one UTF-8 sequence with full well-formedness checks, encodes one code point into 1 to 4
 * bytes, and marks the characters that can change how text is shown. The decoder checks the lead
 * byte's range first, then the continuation bytes, then the value's range.
 */
#include "utf8.h"

namespace core {

size_t DecodeUtf8(const char* text, size_t size, uint32_t* codePoint) {
  if (size == 0) return 0;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  size_t length;
  uint32_t minimum;
  // A lead byte of 0x80–0xC1 or 0xF5–0xFF returns 0. 0xC0 and 0xC1 could only start overlong
  // 2-byte forms, and 0xF5 and above would pass U+10FFFF.
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, *codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, *codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, *codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of `text` counts as not well-formed.
  if (size < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    *codePoint = (*codePoint << 6) | (byte(i) & 0x3F);
  }
  bool surrogate = *codePoint >= 0xD800 && *codePoint <= 0xDFFF;
  // `minimum` refuses overlong forms: E0 80 80 decodes to 0 < 0x800. ED A0 80 decodes to 0xD800, a
  // surrogate.
  if (*codePoint < minimum || surrogate || *codePoint > 0x10FFFF) return 0;
  return length;
}

size_t EncodeUtf8(uint32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  // 0x20AC takes the 3-byte branch and becomes E2 82 AC, so it round-trips with the decoder.
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

bool IsControlCharacter(uint32_t codePoint) {
  // Below 0x20 is C0, 0x7F is DEL, and 0x80–0x9F is C1.
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return true;
  return codePoint == 0x061C ||                           // Arabic letter mark
         codePoint == 0x200E || codePoint == 0x200F ||    // left-to-right and right-to-left marks
         (codePoint >= 0x202A && codePoint <= 0x202E) ||  // embeddings, overrides and their end
         (codePoint >= 0x2066 && codePoint <= 0x2069);    // isolates and their end
}

}  // namespace core
