// Reading Sendara.ini's text as the private-profile functions write it: "[section]" lines, then
// "key=value" lines. Portable: the settings file is checked with it after it has been written.
#pragma once
#include <cstddef>

// True when the text holds `value` under `key` in `section`, as the profile reader would find
// it: the first section of that name, its first line of that key; names compare without regard
// to ASCII case, and blanks around names and values do not count.
bool IniTextHolds(const char* text, size_t n, const char* section, const char* key,
                  const char* value) noexcept;
