// UTF-8, one character at a time, without the C library: the single decoder
// and encoder behind every text packtool and the packager take in or give out
// (window titles, version information).
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr size_t kLongestUtf8Sequence = 4;

// Decodes the sequence at the start of `text` (`size` bytes left); returns
// its length, or 0 when it is not well-formed: overlong forms, surrogates and
// values past U+10FFFF count as not well-formed.
size_t DecodeUtf8(const char* text, size_t size, uint32_t* codePoint);

// Writes `codePoint` (at most U+10FFFF, no surrogate) and returns the number
// of bytes written, at most kLongestUtf8Sequence.
size_t EncodeUtf8(uint32_t codePoint, char* out);

// C0, DEL, C1 and the bidirectional formatting characters: each can move a
// terminal's cursor, start an escape sequence or reorder the text around it,
// so what a reader sees would not be what the text holds.
bool IsControlCharacter(uint32_t codePoint);

}  // namespace core
