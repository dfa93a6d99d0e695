// The settings file "Sendara.ini" beside the executable: read once at start, written once at exit.
#pragma once
#include <windows.h>
#include "app/base/ViewState.h"

extern const LOGFONTA kDefaultLogFont;

// Fills a path buffer (kPathBufferSize bytes) with the settings file's path. When the executable's
// directory is unknown or too long for the name to fit, the buffer is empty and false is returned;
// the operations here then read defaults and write nothing rather than use a cut path.
bool SettingsFilePath(char* buffer);
// Clears the state, then reads every key but the history ones. The two kinsoku strings come
// from AllocBlock and are freed with FreeBlock. Always returns 1.
int LoadSettings(ViewState& state, WINDOWPLACEMENT& placement);
// The recent-files menu's entries in menu order, as "Hist1" … "Hist9" keep them; "" for none.
struct RecentFileList {
  char entry[9][512];
};
// Writes every key in the file's order; without a list the history keys are written empty.
void SaveSettings(HWND frame, ViewState& state, const RecentFileList* recent = nullptr);
// Reads at most 510 bytes; the slot's old string is freed, the new one comes from AllocBlock.
void ReadStringSetting(const char* section, const char* key, const char* fallback, char** slot);
void WriteIntSetting(const char* section, const char* key, int32_t value, const char* path);
// Thirteen numbers and a non-empty face name of at most 31 bytes, else kDefaultLogFont.
void ReadFontSetting(const char* section, const char* key, LOGFONTA& lf);
void WriteFontSetting(const char* section, const char* key, const LOGFONTA& lf);
void ReadFindHistoryEntry(char* buffer, int size, int index);
void WriteFindHistoryEntry(const char* text, int index);
