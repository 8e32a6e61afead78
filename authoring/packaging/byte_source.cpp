/*
 * Reads from a borrowed buffer, refusing any range not wholly inside it.
 */
#include "byte_source.h"

#include <string.h>

namespace packaging {

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
  // This form of the check cannot overflow, where offset + count could: with size 10 and offset 8,
  // a count of 3 is refused since 3 > 2.
  if (offset > size_ || count > size_ - offset) return false;
  if (count != 0) memcpy(out, data_ + offset, count);
  return true;
}

}  // namespace packaging
