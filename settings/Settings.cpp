// Reading and writing Sendara.ini through the private-profile functions. One field table names
// every key with its section, type, default and field; each row also carries its rank in the
// order of writes, which differs from the order of reads (the table's own order).
#include "settings/Settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/document/List.h"
#include "core/text/SjisChar.h"
#include "core/storage/FileReplace.h"
#include "core/storage/IniText.h"
#include "core/storage/LogFontText.h"
#include "core/text/PathText.h"
#include "system/FileReplaceWin32.h"
#include "system/Instance.h"
#include "viewstate/ViewState.h"

const LOGFONTA kDefaultLogFont = {-15, 0, 0, 0, 400, 0, 0, 0, 128, 1, 2, 1, 1, "@ＭＳ 明朝"};

static const char kConfListStartDefault[] =
    ",.､｡、。，．｣」』]}):;?!ﾞﾟ･~・：；？！゛゜‐’”）〕］｝〉》】ｬｭｮゃゅょャュョ";
static const char kConfListEndDefault[] = "「『（｛〔［【([";

static const int kValueBytes = 511; // every value is read into this much: at most 510 bytes

namespace {

enum FieldType { FIELD_TEXT, FIELD_INT, FIELD_FONT, FIELD_RECENT_FILES };

// Defaults that are not a constant of the table.
enum DefaultKind { DEFAULT_CONSTANT, DEFAULT_WINDOW_COLOR, DEFAULT_HALF_TEXT_SIZE };

struct Target {
  ViewState* state;
  WINDOWPLACEMENT* placement;
};

struct SettingField {
  const char* section;
  const char* key;
  FieldType type;
  int32_t fallback;
  DefaultKind fallbackKind;
  const char* fallbackText; // FIELD_TEXT only
  bool inPlacement;         // the field is part of the window placement
  bool read;                // LoadSettings reads it (the history keys are read by their owners)
  int writeRank;            // position in SaveSettings' order of writes
  void* (*field)(const Target&);
};

static_assert(sizeof(int32_t) == sizeof(COLORREF) && sizeof(int32_t) == sizeof(LONG) &&
                  sizeof(int32_t) == sizeof(UINT) && sizeof(int32_t) == sizeof(int),
              "every integer setting is a 32-bit word");

#define STATE(member) [](const Target& t) -> void* { return &t.state->member; }
#define PLACE(member) [](const Target& t) -> void* { return &t.placement->member; }
#define NO_FIELD [](const Target&) -> void* { return nullptr; }

// In the order of reads. Columns: section, key, type, default, kind of default, default text,
// part of the placement, read by LoadSettings, rank in the order of writes, field.
// clang-format off
const SettingField kFields[] = {
    {"text",   "ConfListStart",    FIELD_TEXT,         0,         DEFAULT_CONSTANT,       kConfListStartDefault, false, true,  0,  STATE(ConfListStart)},
    {"text",   "ConfListEnd",      FIELD_TEXT,         0,         DEFAULT_CONSTANT,       kConfListEndDefault,   false, true,  1,  STATE(ConfListEnd)},
    {"layout", "Top",              FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               false, true,  2,  STATE(Top)},
    {"layout", "Left",             FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  3,  STATE(Left)},
    {"layout", "Bottom",           FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               false, true,  4,  STATE(Bottom)},
    {"layout", "Right",            FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  5,  STATE(Right)},
    {"text",   "TabWidth",         FIELD_INT,          4,         DEFAULT_CONSTANT,       nullptr,               false, true,  10, STATE(TabWidth)},
    {"text",   "KumiMoji",         FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               false, true,  11, STATE(KumiMoji)},
    {"text",   "SelectColor",      FIELD_INT,          0x880000,  DEFAULT_CONSTANT,       nullptr,               false, true,  12, STATE(SelectColor)},
    {"text",   "FindReturn",       FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  13, STATE(Search.FindReturn)},
    {"text",   "FindLower",        FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  14, STATE(Search.FindLower)},
    {"text",   "AntiAlias",        FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  6,  STATE(TextFont.antiAlias)},
    {"text",   "TextColor",        FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  7,  STATE(TextFont.color)},
    {"text",   "BGColor",          FIELD_INT,          0,         DEFAULT_WINDOW_COLOR,   nullptr,               false, true,  8,  STATE(TextFont.background)},
    {"text",   "TextSize",         FIELD_INT,          14,        DEFAULT_CONSTANT,       nullptr,               false, true,  9,  STATE(TextFont.cellSize)},
    {"text",   "TextLogFont",      FIELD_FONT,         0,         DEFAULT_CONSTANT,       nullptr,               false, true,  15, STATE(TextFont.logFont)},
    {"rubi",   "AntiAlias",        FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  16, STATE(RubyFont.antiAlias)},
    {"rubi",   "RubiColor",        FIELD_INT,          0xAA4030,  DEFAULT_CONSTANT,       nullptr,               false, true,  17, STATE(RubyFont.color)},
    {"rubi",   "BGColor",          FIELD_INT,          0,         DEFAULT_WINDOW_COLOR,   nullptr,               false, true,  18, STATE(RubyFont.background)},
    {"rubi",   "RubiSize",         FIELD_INT,          0,         DEFAULT_HALF_TEXT_SIZE, nullptr,               false, true,  19, STATE(RubyFont.cellSize)},
    {"rubi",   "RubiLogFont",      FIELD_FONT,         0,         DEFAULT_CONSTANT,       nullptr,               false, true,  20, STATE(RubyFont.logFont)},
    {"window", "WindowRestore",    FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               false, true,  21, STATE(WindowRestore)},
    {"window", "WindowState",      FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               true,  true,  22, PLACE(showCmd)},
    {"window", "WindowFlags",      FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               true,  true,  23, PLACE(flags)},
    {"window", "WindowPosX",       FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               true,  true,  24, PLACE(rcNormalPosition.left)},
    {"window", "WindowPosY",       FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               true,  true,  25, PLACE(rcNormalPosition.top)},
    {"window", "WindowWidth",      FIELD_INT,          INT32_MIN, DEFAULT_CONSTANT,       nullptr,               true,  true,  26, PLACE(rcNormalPosition.right)},
    {"window", "WindowHeight",     FIELD_INT,          INT32_MIN, DEFAULT_CONSTANT,       nullptr,               true,  true,  27, PLACE(rcNormalPosition.bottom)},
    {"file",   "Hist",             FIELD_RECENT_FILES, 0,         DEFAULT_CONSTANT,       nullptr,               false, false, 28, NO_FIELD},
    {"etc",    "SaveBookMark",     FIELD_INT,          0,         DEFAULT_CONSTANT,       nullptr,               false, true,  29, STATE(SaveBookMark)},
    {"etc",    "SaveLastBookMark", FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               false, true,  30, STATE(SaveLastBookMark)},
    {"text",   "AozoraNotes",      FIELD_INT,          1,         DEFAULT_CONSTANT,       nullptr,               false, true,  31, STATE(AozoraNotes)},
    {"etc",    "PictureCache",     FIELD_INT,          64,        DEFAULT_CONSTANT,       nullptr,               false, true,  32, STATE(PictureCache)},
};
// clang-format on

#undef STATE
#undef PLACE
#undef NO_FIELD

const int kFieldCount = static_cast<int>(sizeof kFields / sizeof kFields[0]);

int32_t LoadWord(const void* field) {
  int32_t v;
  std::memcpy(&v, field, sizeof v);
  return v;
}

void StoreWord(void* field, int32_t v) { std::memcpy(field, &v, sizeof v); }

void ReadText(const char* section, const char* key, const char* fallback, char* buffer, int size,
              const char* path) {
  if (size <= 0) return;
  if (!path[0]) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", fallback);
  } else {
    // When a value does not fit, the reader may leave the buffer's tail as it found it after the
    // last whole character: start from zeros so that nothing stale joins the value.
    std::memset(buffer, 0, static_cast<size_t>(size));
    GetPrivateProfileStringA(section, key, fallback, buffer, static_cast<DWORD>(size), path);
    buffer[size - 1] = '\0';
  }
  DropSplitCharacter(buffer);
}

// The platform's integer reader converts whatever the value holds; no check follows.
int32_t ReadInt(const char* section, const char* key, int32_t fallback, const char* path) {
  if (!path[0]) return fallback;
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key, fallback, path));
}

// An update of the settings file: the old file is copied beside it, the writes go to the copy,
// and only a copy that holds every value written replaces the old file, in one step. The
// private-profile functions rewrite the file they change in place, so that a full disk would
// otherwise leave it cut short, with whole sections gone.
constexpr int kLoggedWrites = 96; // the settings, nine recent files and twenty search texts
constexpr char kTempSuffix[] = ".tmp";

struct LoggedWrite {
  const char* section; // the callers' constants
  char key[24];
  char value[kValueBytes + 1];
};

struct SettingsUpdate {
  int depth;                  // updates nest; the outermost one replaces the file
  bool failed;                // a write went wrong: the old file stays
  DWORD error;                // the system's error of the first write that went wrong
  char path[kPathBufferSize]; // the settings file
  char temp[kPathBufferSize]; // the copy the writes go to; empty when there is none
  int count;
  LoggedWrite writes[kLoggedWrites];
};

SettingsUpdate s_update;

// The profile functions may cache a file; this writes out and forgets what they hold of it.
void ForgetCachedProfile(const char* path) {
  if (path[0]) WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
}

// Whether the file at `path` holds every value the update wrote, read back from the disk.
bool HoldsEveryWrite(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool holds = false;
  char* text = high == 0 && size < 0x1000000 ? static_cast<char*>(AllocBlock(size + 1)) : nullptr;
  DWORD got = 0;
  if (text && ReadFile(file, text, size, &got, nullptr) && got == size) {
    holds = true;
    for (int i = 0; i < s_update.count && holds; ++i) {
      const LoggedWrite& w = s_update.writes[i];
      holds = IniTextHolds(text, size, w.section, w.key, w.value);
    }
  }
  FreeBlock(text);
  CloseHandle(file);
  return holds;
}

void WriteText(const char* section, const char* key, const char* value, const char* path) {
  if (!path[0]) return;
  if (s_update.depth == 0 || std::strcmp(path, s_update.path) != 0) {
    WritePrivateProfileStringA(section, key, value, path);
    return;
  }
  if (s_update.failed || !s_update.temp[0]) return;
  if (s_update.count == kLoggedWrites || std::strlen(key) >= sizeof s_update.writes[0].key ||
      std::strlen(value) > kValueBytes ||
      !WritePrivateProfileStringA(section, key, value, s_update.temp)) {
    s_update.error = GetLastError();
    s_update.failed = true;
    return;
  }
  LoggedWrite& w = s_update.writes[s_update.count++];
  w.section = section;
  std::snprintf(w.key, sizeof w.key, "%s", key);
  std::snprintf(w.value, sizeof w.value, "%s", value);
}

int32_t DefaultOf(const SettingField& f, const Target& t, COLORREF windowColor) {
  switch (f.fallbackKind) {
  case DEFAULT_WINDOW_COLOR:
    return static_cast<int32_t>(windowColor);
  case DEFAULT_HALF_TEXT_SIZE:
    return t.state->TextFont.cellSize / 2;
  default:
    return f.fallback;
  }
}

void ReadFontValue(const char* section, const char* key, LOGFONTA& lf, const char* path);
void WriteFontValue(const char* section, const char* key, const LOGFONTA& lf, const char* path);

// The placement SaveSettings writes: the frame's own when it is to be remembered, else (or without
// a frame) what the file holds now, so that the stored placement stays.
void PlacementToWrite(HWND frame, const ViewState& state, WINDOWPLACEMENT& placement,
                      const char* path) {
  placement = WINDOWPLACEMENT{};
  placement.length = sizeof placement;
  if (state.WindowRestore && frame && GetWindowPlacement(frame, &placement)) return;
  placement = WINDOWPLACEMENT{};
  placement.length = sizeof placement;
  Target t = {nullptr, &placement};
  for (const SettingField& f : kFields)
    if (f.inPlacement) StoreWord(f.field(t), ReadInt(f.section, f.key, f.fallback, path));
}

void WriteRecentFiles(const RecentFileList* recent, const char* path) {
  for (int i = 0; i < 9; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "Hist%d", i + 1);
    char entry[512];
    entry[0] = '\0';
    if (recent) lstrcpynA(entry, recent->entry[i], sizeof entry);
    WriteText("file", key, entry, path);
  }
}

} // namespace

void BeginSettingsUpdate() {
  if (s_update.depth++ > 0) return;
  s_update.failed = false;
  s_update.error = 0;
  s_update.count = 0;
  s_update.temp[0] = '\0';
  if (!SettingsFilePath(s_update.path)) return; // nothing is written without a path
  const size_t n = std::strlen(s_update.path);
  if (n + sizeof kTempSuffix > sizeof s_update.temp) {
    s_update.failed = true; // no room for the copy's name: the old file stays as it is
    return;
  }
  std::memcpy(s_update.temp, s_update.path, n);
  std::memcpy(s_update.temp + n, kTempSuffix, sizeof kTempSuffix);
  ForgetCachedProfile(s_update.temp);
  DeleteFileA(s_update.temp);
  // The copy keeps what the program does not write itself: other keys, comments, their order.
  if (GetFileAttributesA(s_update.path) != INVALID_FILE_ATTRIBUTES &&
      !CopyFileA(s_update.path, s_update.temp, FALSE)) {
    s_update.error = GetLastError();
    s_update.failed = true;
  }
}

bool EndSettingsUpdate(WriteFailure* why) {
  if (why) *why = WriteFailure::None;
  if (s_update.depth == 0 || --s_update.depth > 0) return true;
  if (!s_update.temp[0]) {
    if (why && s_update.path[0]) *why = WriteFailure::Other;
    return !s_update.path[0];
  }
  ForgetCachedProfile(s_update.temp); // written out before it is checked
  WriteFailure failure = WriteFailure::None;
  bool replaced = false;
  if (s_update.failed)
    failure = WriteFailureOfSystemError(s_update.error);
  else if (!HoldsEveryWrite(s_update.temp))
    failure = WriteFailure::Full; // the profile functions cut a copy short on a full disk silently
  else
    replaced = ReplaceFileByMove(s_update.temp, s_update.path, &failure);
  if (why) *why = failure;
  if (!replaced) DeleteFileA(s_update.temp);
  ForgetCachedProfile(s_update.path);
  s_update.temp[0] = '\0';
  return replaced;
}

bool SettingsFilePath(char* buffer) {
  char directory[kPathBufferSize];
  GetModuleDirectory(directory);
  int n = std::snprintf(buffer, kPathBufferSize, "%s\\%s.ini", directory, "Sendara");
  if (directory[0] == '\0' || n < 0 || n >= kPathBufferSize) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

void ReadStringSetting(const char* section, const char* key, const char* fallback, char** slot) {
  char path[kPathBufferSize];
  SettingsFilePath(path);
  char value[kValueBytes];
  ReadText(section, key, fallback, value, sizeof value, path);
  FreeBlock(*slot);
  size_t n = std::strlen(value) + 1;
  *slot = static_cast<char*>(AllocBlock(n));
  if (*slot) std::memcpy(*slot, value, n);
}

void WriteIntSetting(const char* section, const char* key, int32_t value, const char* path) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  WriteText(section, key, text, path);
}

namespace {

void ReadFontValue(const char* section, const char* key, LOGFONTA& lf, const char* path) {
  char value[kValueBytes];
  ReadText(section, key, "", value, sizeof value, path);
  LogFontFields f;
  if (!ParseLogFontText(value, f)) {
    lf = kDefaultLogFont;
    return;
  }
  lf = LOGFONTA{};
  lf.lfHeight = f.numbers[0];
  lf.lfWidth = f.numbers[1];
  lf.lfEscapement = f.numbers[2];
  lf.lfOrientation = f.numbers[3];
  lf.lfWeight = f.numbers[4];
  BYTE* bytes[8] = {&lf.lfItalic,       &lf.lfUnderline,     &lf.lfStrikeOut, &lf.lfCharSet,
                    &lf.lfOutPrecision, &lf.lfClipPrecision, &lf.lfQuality,   &lf.lfPitchAndFamily};
  for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<BYTE>(f.numbers[kLogFontFirstByte + i]);
  static_assert(sizeof f.face == sizeof lf.lfFaceName, "the face fits the record exactly");
  std::memcpy(lf.lfFaceName, f.face, sizeof f.face);
}

void WriteFontValue(const char* section, const char* key, const LOGFONTA& lf, const char* path) {
  LogFontFields f{};
  const int32_t numbers[kLogFontNumbers] = {
      lf.lfHeight,        lf.lfWidth,     lf.lfEscapement,    lf.lfOrientation, lf.lfWeight,
      lf.lfItalic,        lf.lfUnderline, lf.lfStrikeOut,     lf.lfCharSet,     lf.lfOutPrecision,
      lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
  std::memcpy(f.numbers, numbers, sizeof numbers);
  std::memcpy(f.face, lf.lfFaceName, sizeof f.face);
  char value[kValueBytes];
  if (FormatLogFontText(f, value, sizeof value) < 0) return;
  WriteText(section, key, value, path);
}

} // namespace

void ReadFontSetting(const char* section, const char* key, LOGFONTA& lf) {
  char path[kPathBufferSize];
  SettingsFilePath(path);
  ReadFontValue(section, key, lf, path);
}

void WriteFontSetting(const char* section, const char* key, const LOGFONTA& lf) {
  char path[kPathBufferSize];
  SettingsFilePath(path);
  WriteFontValue(section, key, lf, path);
}

int LoadSettings(ViewState& state, WINDOWPLACEMENT& placement) {
  COLORREF windowColor = GetSysColor(COLOR_WINDOW);
  // The two strings are the state's own; nothing else holds them before the frame exists.
  FreeBlock(state.ConfListStart);
  FreeBlock(state.ConfListEnd);
  state = ViewState{};
  placement = WINDOWPLACEMENT{};
  placement.length = sizeof placement;
  char path[kPathBufferSize];
  SettingsFilePath(path);
  Target t = {&state, &placement};
  for (const SettingField& f : kFields) {
    if (!f.read) continue;
    switch (f.type) {
    case FIELD_TEXT:
      ReadStringSetting(f.section, f.key, f.fallbackText, static_cast<char**>(f.field(t)));
      break;
    case FIELD_INT:
      StoreWord(f.field(t), ReadInt(f.section, f.key, DefaultOf(f, t, windowColor), path));
      break;
    case FIELD_FONT:
      ReadFontValue(f.section, f.key, *static_cast<LOGFONTA*>(f.field(t)), path);
      break;
    case FIELD_RECENT_FILES:
      break;
    }
  }
  return 1;
}

bool SaveSettings(HWND frame, ViewState& state, const RecentFileList* recent, WriteFailure* why) {
  if (why) *why = WriteFailure::None;
  char path[kPathBufferSize];
  if (!SettingsFilePath(path)) return false;
  BeginSettingsUpdate();
  const SettingField* order[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) order[i] = &kFields[i];
  std::sort(order, order + kFieldCount, [](const SettingField* a, const SettingField* b) {
    return a->writeRank < b->writeRank;
  });
  WINDOWPLACEMENT placement;
  bool placementTaken = false;
  Target t = {&state, &placement};
  for (const SettingField* f : order) {
    if (f->inPlacement && !placementTaken) {
      PlacementToWrite(frame, state, placement, path);
      placementTaken = true;
    }
    switch (f->type) {
    case FIELD_TEXT: {
      const char* text = *static_cast<char**>(f->field(t));
      if (text) WriteText(f->section, f->key, text, path);
      break;
    }
    case FIELD_INT:
      WriteIntSetting(f->section, f->key, LoadWord(f->field(t)), path);
      break;
    case FIELD_FONT:
      WriteFontValue(f->section, f->key, *static_cast<const LOGFONTA*>(f->field(t)), path);
      break;
    case FIELD_RECENT_FILES:
      WriteRecentFiles(recent, path);
      break;
    }
  }
  return EndSettingsUpdate(why);
}

void ReadFindHistoryEntry(char* buffer, int size, int index) {
  if (!buffer || size <= 0) return;
  char path[kPathBufferSize];
  SettingsFilePath(path);
  char key[24];
  std::snprintf(key, sizeof key, "FindHist%d", index);
  ReadText("file", key, "", buffer, size, path);
}

void WriteFindHistoryEntry(const char* text, int index) {
  char path[kPathBufferSize];
  SettingsFilePath(path);
  char key[24];
  std::snprintf(key, sizeof key, "FindHist%d", index);
  BeginSettingsUpdate();
  WriteText("file", key, text ? text : "", path);
  EndSettingsUpdate();
}
