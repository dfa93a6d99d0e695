// Names from UTF-16 in code page 932, exactly or marked.
#include "system/WideName.h"

#include <cstring>

std::string PathFromWide(const WCHAR* wide) {
  std::string path;
  const int bytes =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, kUnheldMark, nullptr);
  // The count includes the closing NUL: 1 is an empty name, 0 a failed conversion.
  if (bytes <= 1) return path;
  path.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, &path[0], bytes, kUnheldMark, nullptr);
  path.resize(std::strlen(path.c_str()));
  return path;
}

// A byte scan is enough: trail bytes in code page 932 start at 0x40, so none looks like a control
// character.
bool HoldsUnheldCharacter(const char* name) {
  for (const char* p = name; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20) return true;
  return false;
}
