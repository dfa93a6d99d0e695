// The settings file "Sendara.ini" beside the executable: read once at start, written once at exit
// (the search history when the search dialog closes), each time replaced whole.
#pragma once
#include <windows.h>
#include "core/storage/FileReplace.h"
#include "viewstate/ViewState.h"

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
// Writes every key in the file's order in one update; without a list the history keys are
// written empty. False when the file could not be replaced (the old one then stays as it was).
// False when the file could not be replaced (the old one stays); `why`, when given, says why.
bool SaveSettings(HWND frame, ViewState& state, const RecentFileList* recent = nullptr,
                  WriteFailure* why = nullptr);
// Writes between these two go to a copy of the settings file that replaces it whole at the
// outermost end, and only when it holds every value written: a failure (a full disk) leaves the
// old file as it was and removes the copy. Updates nest. End returns whether the file was
// replaced (true for an inner end).
void BeginSettingsUpdate();
bool EndSettingsUpdate(WriteFailure* why = nullptr);
// Reads at most 510 bytes; the slot's old string is freed, the new one comes from AllocBlock.
void ReadStringSetting(const char* section, const char* key, const char* fallback, char** slot);
void WriteIntSetting(const char* section, const char* key, int32_t value, const char* path);
// Thirteen numbers and a non-empty face name of at most 31 bytes, else kDefaultLogFont.
void ReadFontSetting(const char* section, const char* key, LOGFONTA& lf);
void WriteFontSetting(const char* section, const char* key, const LOGFONTA& lf);
void ReadFindHistoryEntry(char* buffer, int size, int index);
void WriteFindHistoryEntry(const char* text, int index);
