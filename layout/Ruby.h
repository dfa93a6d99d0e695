// Ruby markup: ｜base《ruby》. Annotations and markers take no room, are drawn beside the base
// and are never copied or searched.
#pragma once

bool IsRubyOpen(const char* p) noexcept;   // 《 0x81 0x73
bool IsRubyClose(const char* p) noexcept;  // 》 0x81 0x74
bool IsRubyMarker(const char* p) noexcept; // ｜ 0x81 0x62
// At 《: sets ruby to the first byte after it and returns the closing 》 or the terminator.
// Elsewhere: ruby = null and p is returned.
const char* SkipRubyAnnotation(const char* p, const char** ruby) noexcept;
int CharClass(unsigned char first, unsigned char second) noexcept;
// r is the byte offset of the ruby text (the opener is at r - 2); -1 when the opener starts the line.
int FindRubyBase(const char* line, int r) noexcept;
