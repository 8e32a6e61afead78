// The one home of the stb libraries' implementations. Only what packtool
// reads is built in: PNG from memory, no stdio; stb_image allocates through
// the counted allocator below.
#include <stdlib.h>
#include <string.h>

#include "stb_memory.h"

namespace launcher_resources {
namespace {

// Each block starts with its size, so that a release knows what it gives back.
union BlockHeader {
  size_t size;
  max_align_t alignment;
};

struct DecodeMemory {
  bool counting = false;
  bool exceeded = false;
  size_t held = 0;
};

// The packager decodes a preview on its window's thread while a build runs
// on another.
thread_local DecodeMemory t_memory;

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

bool Fits(size_t more) {
  if (!t_memory.counting) return true;
  if (t_memory.held <= kDecodeMemory && more <= kDecodeMemory - t_memory.held) return true;
  t_memory.exceeded = true;
  return false;
}

}  // namespace

DecodeMemoryScope::DecodeMemoryScope() { t_memory = DecodeMemory{true, false, 0}; }
DecodeMemoryScope::~DecodeMemoryScope() { t_memory.counting = false; }
bool DecodeMemoryScope::Exceeded() const { return t_memory.exceeded; }

void* DecodeAllocate(size_t size) {
  if (!Fits(size)) return nullptr;
  BlockHeader* header = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  t_memory.held += size;
  return header + 1;
}

void* DecodeReallocate(void* block, size_t size) {
  if (block == nullptr) return DecodeAllocate(size);
  size_t old = HeaderOf(block)->size;
  if (size > old && !Fits(size - old)) return nullptr;
  BlockHeader* header = static_cast<BlockHeader*>(realloc(HeaderOf(block), sizeof(BlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  t_memory.held = t_memory.held - old + size;
  return header + 1;
}

void DecodeRelease(void* block) {
  if (block == nullptr) return;
  size_t size = HeaderOf(block)->size;
  t_memory.held = size <= t_memory.held ? t_memory.held - size : 0;
  free(HeaderOf(block));
}

}  // namespace launcher_resources

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) launcher_resources::DecodeAllocate(size)
#define STBI_REALLOC(block, size) launcher_resources::DecodeReallocate(block, size)
#define STBI_FREE(block) launcher_resources::DecodeRelease(block)
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include "stb_image_resize.h"
