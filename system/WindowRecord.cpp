// Finding the window of this thread that holds a record.
#include "system/WindowRecord.h"

namespace {

struct Search {
  const char* property;
  HWND found;
};

BOOL CALLBACK Holds(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  if (!GetPropA(window, search->property)) return TRUE;
  search->found = window;
  return FALSE;
}

} // namespace

HWND ThreadWindowWith(const char* property) {
  Search search = {property, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), Holds, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
