// The generated table of JIS X 0213 (core/layout/Jisx0213Table.cpp, written by
// scripts/make-jisx0213-table.py): the character of each plane, row and cell.
#pragma once
#include <cstdint>

// Plane p (1 or 2), row r and cell c (1..94 each): kJisx0213[((p - 1) * 94 + r - 1) * 94 + c - 1],
// the first code point of the cell, 0 where the cell holds no character.
extern const uint32_t kJisx0213[2 * 94 * 94];

// The cells that are two code points: the index above and the second code point (a combining
// mark or a tone letter; all in the Basic Multilingual Plane), in increasing index order.
struct Jisx0213Pair {
  uint16_t index;
  uint16_t second;
};
extern const Jisx0213Pair kJisx0213Pairs[25];
