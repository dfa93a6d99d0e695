// The generated mapping tables of the converters (core/text/Cp932Table.cpp, written by
// scripts/make-cp932-table.py). A code below 0x100 is a one-byte Shift_JIS character, one from
// 0x100 up a lead and a trail byte. A character that code page 932 lacks holds 0 (the UTF-8
// converter writes it as a gaiji note); a GB 2312 code without one holds 0x81AC, 〓.
#pragma once

// Unicode code point c of the Basic Multilingual Plane: kCp932Codes[kCp932Block[c >> 6]][c & 0x3F].
// Block 0 of kCp932Codes stands for every block without a mapped character; it and block 1 are all
// zeros. kCp932Block3 is kCp932Block with the blocks that no well-formed three-byte UTF-8
// sequence reaches (below U+0800, and the surrogates) sent to block 1.
extern const unsigned short kCp932Block[1024];
extern const unsigned short kCp932Block3[1024];
extern const unsigned short kCp932Codes[][64];

// GB 2312 row and cell (each 0x21..0x7E) r, c: kGb2312Cp932[r - 0x21][c - 0x21].
extern const unsigned short kGb2312Cp932[94][94];

// Code page 932 to Unicode: a byte below 0x80 is itself; kCp932Single[b] for a byte from 0x80 up
// (0 for a lead byte and a byte that decodes to nothing); a lead byte L (0x81..0x9F, 0xE0..0xFC)
// and a trail byte T (0x40..0xFF): kCp932Double[L < 0xA0 ? L - 0x81 : L - 0xC1][T - 0x40], 0 where
// the pair decodes to nothing.
extern const unsigned short kCp932Single[256];
extern const unsigned short kCp932Double[60][192];
