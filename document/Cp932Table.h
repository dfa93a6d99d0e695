// The generated mapping tables of the converters (document/Cp932Table.cpp, written by
// scripts/make-cp932-table.py). A code below 0x100 is a one-byte Shift_JIS character, one from
// 0x100 up a lead and a trail byte. A character that code page 932 lacks holds 0x81AC, 〓.
#pragma once

// Unicode code point c of the Basic Multilingual Plane: kCp932Codes[kCp932Page[c >> 8]][c & 0xFF].
// Page 0 of kCp932Codes is all 〓 and stands for every page without a mapped character.
extern const unsigned char kCp932Page[256];
extern const unsigned short kCp932Codes[][256];

// GB 2312 row and cell (each 0x21..0x7E) r, c: kGb2312Cp932[r - 0x21][c - 0x21].
extern const unsigned short kGb2312Cp932[94][94];
