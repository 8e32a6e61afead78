// The memory stb_image holds while it decodes one picture, counted. It takes
// what a file's header and compressed data ask for: a PNG's data may unpack
// to gigabytes whatever size its header states. With a scope open on the
// thread, it gets at most kDecodeMemory in all, and fails as when memory is
// short once that is reached.
#pragma once
#include <stddef.h>

namespace launcher_resources {

// An 8-bit RGBA picture of 4096x4096 pixels needs 128 MiB: its unpacked rows
// and the decoded pixels, side by side.
constexpr size_t kDecodeMemory = 160u << 20;

class DecodeMemoryScope {
 public:
  DecodeMemoryScope();
  ~DecodeMemoryScope();
  DecodeMemoryScope(const DecodeMemoryScope&) = delete;
  DecodeMemoryScope& operator=(const DecodeMemoryScope&) = delete;
  // Whether stb asked for more than kDecodeMemory and was refused.
  bool Exceeded() const;
};

// stb_image's allocator, set in icon_stb.cpp.
void* DecodeAllocate(size_t size);
void* DecodeReallocate(void* block, size_t size);
void DecodeRelease(void* block);

}  // namespace launcher_resources
