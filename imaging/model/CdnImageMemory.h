// Heap blocks for raster storage.
#pragma once

#include <cstddef>

namespace zp {
inline namespace imaging {

// A heap block of bytes bytes; when the heap refuses, every unlocked object of
// the process-wide object cache is flushed and the request made once more.
// Null when that fails too. Blocks of 16 MB and more are mapped on their own
// and populated by worker threads while the caller fills them (from the end,
// where a raster's top row lies); the last one freed is kept for the next
// block of about its size.
void* AllocateImageBlock(std::size_t bytes);
void FreeImageBlock(void* block);

}  // namespace imaging
}  // namespace zp
