#pragma once
// Memory whose bytes appear several times in a row, so that accesses past the end land on the start.

#include <cstddef>

void* GSAllocateWrappedMemory(size_t size, size_t repeat);
void GSFreeWrappedMemory(void* base, size_t size, size_t repeat);
