// Shift_JIS character primitives. Every walk through text steps whole characters with NextChar,
// since a trail byte may equal a one-byte code (0x5C is the backslash).
#pragma once

bool IsLeadByte(unsigned char b) noexcept;  // 0x80..0x9F, 0xE0..0xFC (0x80 counts as a lead byte here)
bool IsTrailByte(unsigned char b) noexcept; // 0x40..0x7E, 0x80..0xFC
const char* NextChar(const char* p) noexcept;
int CompareChars(const char* a, const char* b, int n) noexcept;
int CompareCharsIgnoreCase(const char* a, const char* b, int n) noexcept;
char ToLowerAscii(char c) noexcept;
int CountChars(const char* s) noexcept;
bool IsHiraganaCode(unsigned code) noexcept;
bool IsSymbolCode(unsigned code) noexcept;
bool IsKatakanaCode(unsigned code) noexcept;
bool IsDigitCode(unsigned code) noexcept;
bool IsSpaceCode(unsigned code) noexcept;
