/*
 * Builds bounded, NUL-terminated text in a caller's buffer and reads small whole numbers, with no
 * C library. MakeText starts a text empty, and every append ends in AppendBytes. AppendBytes
 * refuses any piece that leaves no byte for the terminator, and from then on the text stays empty
 * and later appends do nothing.
 */
#include "text.h"

namespace core {

TextBuffer MakeText(char* data, size_t capacity) {
  // A zero capacity starts the text already failed, so no append ever writes into `data`.
  TextBuffer text = {data, capacity, 0, capacity > 0};
  if (capacity > 0) data[0] = '\0';
  return text;
}

static void Fail(TextBuffer* text) {
  text->ok = false;
  text->length = 0;
  if (text->capacity > 0) text->data[0] = '\0';
}

void AppendBytes(TextBuffer* text, const char* piece, size_t count) {
  if (!text->ok) return;
  // Using >= keeps one byte for the NUL. While `ok` holds, length < capacity, so the subtraction
  // cannot wrap. With capacity 8 and length 5, a 2-byte piece fits and a 3-byte piece fails.
  if (count >= text->capacity - text->length) {
    Fail(text);
    return;
  }
  for (size_t i = 0; i < count; ++i) text->data[text->length + i] = piece[i];
  text->length += count;
  text->data[text->length] = '\0';
}

void Append(TextBuffer* text, const char* piece) {
  AppendBytes(text, piece, TextLength(piece));
}

void AppendDecimal(TextBuffer* text, int64_t value) {
  char digits[24];
  size_t count = 0;
  // Work on the magnitude as unsigned so that the most negative value is safe.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    // Digits fill the buffer from its end backwards. For -120 it holds "0", "2", "1", then "-",
    // and the last 4 bytes "-120" are appended.
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[sizeof digits - 1 - count++] = '-';
  AppendBytes(text, digits + sizeof digits - count, count);
}

void AppendHex8(TextBuffer* text, uint32_t value) {
  char hex[8];
  // Nibbles are taken lowest first into the last slot, so 0x1A gives "0000001A".
  for (int i = 7; i >= 0; --i) {
    hex[i] = HexDigit(value, true);
    value >>= 4;
  }
  AppendBytes(text, hex, 8);
}

bool ParseWholeNumber(const char* begin, const char* end, int32_t* value) {
  const char* digit = begin;
  bool negative = digit < end && *digit == '-';
  if (digit < end && (*digit == '-' || *digit == '+')) ++digit;
  if (digit == end) return false;
  // One past the largest, so that the smallest negative number fits.
  const int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; digit < end; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    magnitude = magnitude * 10 + (*digit - '0');
    // Checking after each digit keeps the magnitude at most 2^31 + 9, so the multiply never
    // overflows int64.
    if (magnitude > kLimit) return false;
  }
  // "2147483648" is taken only with a leading '-', because INT32_MIN's magnitude is one more than
  // INT32_MAX.
  if (!negative && magnitude == kLimit) return false;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

size_t TextLength(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

bool TextEquals(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

bool CopyText(char* target, size_t capacity, const char* source) {
  if (capacity == 0) return false;
  size_t i = 0;
  for (; i + 1 < capacity && source[i] != '\0'; ++i) target[i] = source[i];
  target[i] = '\0';
  // source[i] is NUL only when the whole source fit. With capacity 4, "abc" gives i = 3 and true,
  // while "abcd" stops at 'd' and gives false.
  return source[i] == '\0';
}

}  // namespace core
