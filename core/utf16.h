// UTF-16, the units of Win32's wide calls and of the texts in an image's
// resources, to and from UTF-8, with no platform call: the native tools and
// the Windows ones come to the same units. Written over utf8.h's decoder and
// encoder, as templates over the unit so that Win32's wchar_t and the
// portable char16_t take the same path.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "utf8.h"

namespace core {

constexpr bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Utf8Reading {
  bool valid = true;      // no byte was outside well-formed UTF-8
  size_t characters = 0;  // a pair of surrogates counts as one
};

// Converts `size` bytes of UTF-8 and returns the number of units the whole
// text takes, writing the first `capacity` of them to `out`; so a call with
// no room sizes the next. Each byte that is no well-formed UTF-8 becomes
// U+FFFD. `reading` may be null.
template <typename Unit>
size_t Utf8ToUtf16(const char* utf8, size_t size, Unit* out, size_t capacity, Utf8Reading* reading = nullptr) {
  static_assert(sizeof(Unit) == 2, "UTF-16 units are 16 bits");
  Utf8Reading facts;
  size_t count = 0;
  const auto put = [&](uint32_t unit) {
    if (count < capacity) out[count] = static_cast<Unit>(unit);
    ++count;
  };
  for (size_t at = 0; at < size; ++facts.characters) {
    uint32_t codePoint = 0;
    size_t length = DecodeUtf8(utf8 + at, size - at, &codePoint);
    if (length == 0) {
      facts.valid = false;
      codePoint = kReplacementCharacter;
      length = 1;
    }
    at += length;
    if (codePoint < 0x10000) {
      put(codePoint);
    } else {
      codePoint -= 0x10000;
      put(0xD800 + (codePoint >> 10));
      put(0xDC00 + (codePoint & 0x3FF));
    }
  }
  if (reading != nullptr) *reading = facts;
  return count;
}

// The other way, alike: an unpaired surrogate becomes U+FFFD.
template <typename Unit>
size_t Utf16ToUtf8(const Unit* utf16, size_t size, char* out, size_t capacity) {
  static_assert(sizeof(Unit) == 2, "UTF-16 units are 16 bits");
  const auto unitAt = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint16_t>(utf16[i])); };
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) {
    uint32_t codePoint = unitAt(i);
    if (IsHighSurrogate(codePoint) && i + 1 < size && IsLowSurrogate(unitAt(i + 1))) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (unitAt(++i) - 0xDC00);
    } else if (IsHighSurrogate(codePoint) || IsLowSurrogate(codePoint)) {
      codePoint = kReplacementCharacter;
    }
    char bytes[kLongestUtf8Sequence];
    size_t length = EncodeUtf8(codePoint, bytes);
    for (size_t b = 0; b < length; ++b, ++count) {
      if (count < capacity) out[count] = bytes[b];
    }
  }
  return count;
}

// Whole strings. `Units` is std::u16string, or std::wstring where wchar_t
// has 16 bits (Windows).
template <typename Units = std::u16string>
Units Utf8ToUtf16(const std::string& utf8, Utf8Reading* reading = nullptr) {
  using Unit = typename Units::value_type;
  Units units(Utf8ToUtf16(utf8.data(), utf8.size(), static_cast<Unit*>(nullptr), 0), Unit{0});
  Utf8ToUtf16(utf8.data(), utf8.size(), &units[0], units.size(), reading);
  return units;
}

template <typename Units>
std::string Utf16ToUtf8(const Units& utf16) {
  std::string utf8(Utf16ToUtf8(utf16.data(), utf16.size(), static_cast<char*>(nullptr), 0), '\0');
  Utf16ToUtf8(utf16.data(), utf16.size(), &utf8[0], utf8.size());
  return utf8;
}

}  // namespace core
