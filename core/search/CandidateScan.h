// The search's byte scan: where in a line a hit could begin, looked for sixteen bytes at a time
// with SSE2 where the processor has it (core/text/Sse2.h), without stepping the characters
// between. Whether a place found is a character's start is for the caller to tell, at that place.
#pragma once
#include <cstdint>

// What the scan stops at: the first byte of the pattern's first character (either of two bytes,
// for a letter of either case), with `second` after it when the character has two bytes (0: any
// byte), and after the character the first byte of the pattern's next character (`next` or
// `nextOther`; 0: any byte) or 0x81, which every markup between two characters of a hit begins
// with; and always at the terminating NUL.
struct CandidateKey {
  uint8_t first;
  uint8_t firstOther; // first again when no case folds
  uint8_t second;
  uint8_t next;
  uint8_t nextOther;
};

// The first byte at or after p where the key stops; p points into a NUL-terminated text. Reads
// nothing past the aligned sixteen bytes that hold the terminator.
const char* NextCandidate(const CandidateKey& key, const char* p) noexcept;
// The same, a byte at a time: the reference the unit tests hold the fast scan to, and the scan
// of a processor without SSE2.
const char* NextCandidatePlain(const CandidateKey& key, const char* p) noexcept;
