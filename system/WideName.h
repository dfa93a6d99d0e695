// Names from the system's UTF-16 in code page 932, without near spellings: the narrow calls bring
// a name the code page cannot hold to a look-alike ("e" for "é"), which may name another file.
#pragma once
#include <windows.h>
#include <string>

// Stands in a name for each character code page 932 cannot hold. Control characters never occur
// in a file name, so such a name is refused instead of naming another file.
constexpr char kUnheldMark[] = "\x01";

// The name in code page 932, every character the code page cannot hold as kUnheldMark. Empty for
// an empty name.
std::string PathFromWide(const WCHAR* wide);
// Whether a narrow name holds kUnheldMark (or any other control character).
bool HoldsUnheldCharacter(const char* name);
