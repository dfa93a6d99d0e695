// What the native benchmarks share: a count of every heap allocation of the process, so that a
// timed loop can show it allocates nothing, and the steady clock they time with. Each benchmark
// is one executable of one source file; include this from that file only, since it defines
// malloc and friends.
#pragma once
#include <chrono>
#include <cstddef>

// glibc lets a program replace malloc and friends; these count each call and hand it on to
// glibc's own allocator.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
static unsigned long long allocations = 0;
extern "C" void* malloc(size_t n) {
  ++allocations;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  ++allocations;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  ++allocations;
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

using Clock = std::chrono::steady_clock;

// Seconds elapsed since `since`.
inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}
