/*
 * Converts between UTF-8 and UTF-16 by decoding or encoding one code point at a time with the core
 * UTF-8 routines, and splits or joins surrogate pairs by hand. Malformed input in either direction
 * becomes U+FFFD, and the conversion carries on.
 */
#include "utf16.h"

#include <stdint.h>

#include "utf8.h"

namespace launcher_resources {
namespace {

bool HighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool LowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8, bool* valid, size_t* characters) {
  std::u16string utf16;
  bool allValid = true;
  size_t count = 0;
  for (size_t at = 0; at < utf8.size(); ++count) {
    uint32_t codePoint = 0;
    size_t length = core::DecodeUtf8(utf8.data() + at, utf8.size() - at, &codePoint);
    // A zero length marks a malformed sequence. One byte is skipped and U+FFFD stands for it, so
    // each bad byte gives one replacement and one counted character.
    if (length == 0) {
      allValid = false;
      codePoint = core::kReplacementCharacter;
      length = 1;
    }
    at += length;
    if (codePoint < 0x10000) {
      utf16.push_back(static_cast<char16_t>(codePoint));
    } else {
      // U+1F600 gives 0xF600 here, so the units are 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
      // 0xDE00.
      codePoint -= 0x10000;
      utf16.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
  }
  if (valid != nullptr) *valid = allValid;
  if (characters != nullptr) *characters = count;
  return utf16;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string utf8;
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t codePoint = utf16[i];
    if (HighSurrogate(codePoint) && i + 1 < utf16.size() && LowSurrogate(utf16[i + 1])) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (HighSurrogate(codePoint) || LowSurrogate(codePoint)) {
      codePoint = core::kReplacementCharacter;
    }
    char bytes[core::kLongestUtf8Sequence];
    utf8.append(bytes, core::EncodeUtf8(codePoint, bytes));
  }
  return utf8;
}

}  // namespace launcher_resources
