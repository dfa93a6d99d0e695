// The heap that list nodes and every payload crossing modules or threads come from, apart from
// the lists, so that what only names an allocator does not see them.
#pragma once
#include <cstddef>

void* AllocBlock(size_t bytes) noexcept; // zero-filled; null when out of memory
void FreeBlock(void* block) noexcept;
// Where an operation that takes one gets its blocks: AllocBlock, or a test's that runs out.
using BlockAllocator = void* (*)(size_t bytes);
