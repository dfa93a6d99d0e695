// The settings file "Sendara.ini" beside the executable: read once at start, written once at exit.
#pragma once
#include <windows.h>
#include "app/ViewState.h"

extern const LOGFONTA kDefaultLogFont;

void SettingsFilePath(char* buffer); // 260 bytes
int LoadSettings(ViewState& state, WINDOWPLACEMENT& placement);
void SaveSettings(HWND frame, ViewState& state);
void ReadStringSetting(const char* section, const char* key, const char* fallback, char** slot);
void WriteIntSetting(const char* section, const char* key, int32_t value, const char* path);
void ReadFontSetting(const char* section, const char* key, LOGFONTA& lf);
void WriteFontSetting(const char* section, const char* key, const LOGFONTA& lf);
void ReadFindHistoryEntry(char* buffer, int size, int index);
void WriteFindHistoryEntry(const char* text, int index);
