// UTF-8 and UTF-16 without any platform call, so that the native tools and
// the Windows ones store the same units. Resources keep their texts in UTF-16.
#pragma once
#include <stddef.h>

#include <string>

namespace launcher_resources {

// Bytes that are no well-formed UTF-8 become U+FFFD; `valid` (may be null)
// says whether there were none. `characters` (may be null) receives the
// number of characters, a pair of surrogates counting as one.
std::u16string Utf8ToUtf16(const std::string& utf8, bool* valid, size_t* characters);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16);

}  // namespace launcher_resources
