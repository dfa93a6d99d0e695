// The recent-files pop-up of the File menu. Its items are the only store of the list: entry i
// is the item with command id ID_RECENT_1 + i, labelled "&<i+1> " before its path, and items
// are only ever appended with the next id, so entry i is always the pop-up's i-th item.
#include "app/RecentFiles.h"

#include <cstdio>
#include <cstring>

#include "resources/resource.h"
#include "settings/Settings.h"
#include "core/text/PathText.h"

namespace {

constexpr int kFileMenu = 0;    // the frame menu's first pop-up
constexpr int kRecentPopup = 7; // position of "最近使ったファイル(&F)" in it
constexpr int kCapacity = 9;
constexpr size_t kLabel = 3;      // "&1 "
constexpr size_t kItemText = 512; // item texts are read with at most 511 bytes

HMENU RecentPopup(HWND frame) {
  HMENU file = GetSubMenu(GetMenu(frame), kFileMenu);
  return file ? GetSubMenu(file, kRecentPopup) : nullptr;
}

UINT EntryId(int i) { return ID_RECENT_1 + static_cast<UINT>(i); }

// The whole text of entry i, label included; false when the item does not exist.
bool ReadEntryText(HMENU popup, int i, char* text) {
  text[0] = '\0';
  MENUITEMINFOA item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_TYPE;
  item.fType = MFT_STRING;
  item.dwTypeData = text;
  item.cch = kItemText;
  if (!GetMenuItemInfoA(popup, EntryId(i), FALSE, &item)) {
    text[0] = '\0';
    return false;
  }
  text[kItemText - 1] = '\0';
  return true;
}

void WriteEntryText(HMENU popup, int i, const char* text) {
  MENUITEMINFOA item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_TYPE;
  item.fType = MFT_STRING;
  item.dwTypeData = const_cast<char*>(text);
  SetMenuItemInfoA(popup, EntryId(i), FALSE, &item);
}

} // namespace

void RenumberLabel(char* text) {
  if (text[0] == '&' && text[1] >= '0' && text[1] <= '9') {
    ++text[1];
    return;
  }
  const bool shorter = text[0] == '\0' || text[1] == '\0';
  text[0] = '&';
  text[1] = '1';
  if (shorter) text[2] = '\0'; // the text ended inside the two bytes just written
}

void GetRecentFile(HWND frame, int i, char* buffer) {
  buffer[0] = '\0';
  HMENU popup = RecentPopup(frame);
  if (!popup || i < 0 || i >= GetMenuItemCount(popup)) return;
  char text[kItemText];
  if (!ReadEntryText(popup, i, text) || std::strlen(text) < kLabel) return;
  std::memcpy(buffer, text + kLabel, std::strlen(text + kLabel) + 1);
}

int FindRecentFile(HWND frame, const char* path) {
  char entry[kItemText];
  for (int i = 0; i < kCapacity; ++i) {
    GetRecentFile(frame, i, entry);
    if (lstrcmpA(entry, path) == 0) return i;
    if (entry[0] == '\0') return -1;
  }
  return -1;
}

void AddRecentFile(HWND frame, const char* path) {
  if (!path || !*path) return;
  HMENU menu = GetMenu(frame);
  HMENU popup = RecentPopup(frame);
  if (!menu || !popup) return;
  DeleteMenu(menu, ID_RECENT_NONE, MF_BYCOMMAND);

  int k = FindRecentFile(frame, path);
  if (k == -1) {
    const int n = GetMenuItemCount(popup);
    if (n < kCapacity) {
      DeleteMenu(menu, EntryId(n), MF_BYCOMMAND);
      AppendMenuA(popup, MF_STRING, EntryId(n), "");
      k = n;
    } else {
      k = kCapacity; // the last entry drops out
    }
  }
  // Entries above k move down one place, each relabelled with its new rank.
  char text[kItemText];
  for (int i = k - 1; i >= 0; --i) {
    ReadEntryText(popup, i, text);
    RenumberLabel(text);
    if (i + 1 < kCapacity) WriteEntryText(popup, i + 1, text);
  }
  char first[kItemText];
  std::snprintf(first, sizeof first, "&1 %s", path);
  WriteEntryText(popup, 0, first);
}

void LoadRecentFiles(HWND frame) {
  char ini[kPathBufferSize];
  ini[0] = '\0';
  SettingsFilePath(ini);
  if (!ini[0]) return; // no usable settings path: nothing to read
  char key[] = "Hist9";
  for (char digit = '9'; digit >= '1'; --digit) {
    key[4] = digit;
    char value[kItemText];
    GetPrivateProfileStringA("file", key, "", value, sizeof value, ini);
    // No path this program stores is longer than a path copy; a longer value would open a
    // cut path, so it is skipped like an empty one.
    if (std::strlen(value) > static_cast<size_t>(kPathCopyLimit)) continue;
    AddRecentFile(frame, value);
  }
}
