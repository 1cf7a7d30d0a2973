#pragma once
// Counts the heap allocations of a benchmark program: the global operator new replaced by one that counts.
// Include it in exactly one source of the program (the replacements are ordinary definitions).

#include <cstddef>
#include <cstdlib>
#include <new>

// How many times operator new has been called so far.
inline std::size_t allocations = 0;

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
