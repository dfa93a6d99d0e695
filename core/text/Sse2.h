// SSE2 where the processor has it. The native build (x86-64) always has it; the 32-bit program,
// built for any i686, asks the processor once per call (a load and a test), so that it still runs
// where SSE2 is missing. Functions using the instructions carry SENDARA_SSE2_TARGET.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define SENDARA_SSE2 1
#include <emmintrin.h>
#if defined(__i386__)
// The 32-bit Windows stack is aligned to 4 bytes, the compiler's 16-byte vector spills need 16:
// such a function aligns its own frame.
#define SENDARA_SSE2_TARGET __attribute__((target("sse2"), force_align_arg_pointer))
#else
#define SENDARA_SSE2_TARGET __attribute__((target("sse2")))
#endif

inline bool HasSse2() noexcept {
#if defined(__SSE2__)
  return true;
#else
  return __builtin_cpu_supports("sse2");
#endif
}
#else
#define SENDARA_SSE2 0
#endif
