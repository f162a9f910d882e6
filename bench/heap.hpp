#pragma once
// Bytes of heap in use, from the allocator's own statistics: what a data
// structure costs is the difference across building it.

#include <malloc.h>

#include <cstddef>

namespace glyphmark::bench {

// Every arena's allocated bytes plus the blocks given their own mapping.
inline std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace glyphmark::bench
