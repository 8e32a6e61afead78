// Big-endian numbers in byte strings: PNG chunks and standard MIDI files
// store them so. Callers check their bounds first; these only move bytes.
#pragma once
#include <stdint.h>

namespace core {

inline uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t ReadBe32(const uint8_t* p) { return static_cast<uint32_t>(ReadBe16(p)) << 16 | ReadBe16(p + 2); }

}  // namespace core
