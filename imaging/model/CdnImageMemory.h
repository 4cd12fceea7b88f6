// Heap blocks for raster storage.
#pragma once

#include <cstddef>

// A heap block of bytes bytes; when the heap refuses, every unlocked object of
// the process-wide object cache is flushed and the request made once more.
// Null when that fails too.
void* AllocateImageBlock(std::size_t bytes);
void FreeImageBlock(void* block);
