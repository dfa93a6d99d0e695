// The settings sheet, its page, the character dialog and the two common dialogs they open. The
// page and the character dialog are thin: they move values between their controls and the
// working copy (or the character-dialog slot); what OK and Cancel mean lives in the Show
// functions.
#include "settings/SettingsDialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/document/List.h"
#include "core/text/SjisChar.h"
#include "render/Painter.h"
#include "resources/resource.h"
#include "core/storage/LogFontText.h"
#include "system/DialogPlacement.h"
#include "system/Instance.h"
#include "system/LateBinding.h"
#include "system/WindowRecord.h"
#include "viewstate/ViewState.h"

namespace {

// Page controls.
constexpr int kRubyButton = 1000;
constexpr int kTextButton = 1001;
constexpr int kWindowRestoreCheck = 1002;
constexpr int kTabWidthEdit = 1003;
constexpr int kKumiMojiCheck = 1004;
constexpr int kTabWidthSpin = 1005;
constexpr int kTopEdit = 1010;
constexpr int kBottomEdit = 1014;
constexpr int kRightEdit = 1016;
constexpr int kLeftEdit = 1018;
constexpr int kSaveBookMarkCheck = 1020;
constexpr int kSaveLastBookMarkCheck = 1021;
constexpr int kStartSetEdit = 1022;
constexpr int kEndSetEdit = 1023;
constexpr int kBackgroundButton = 1024;
constexpr int kSelectionButton = 1025;

// Character dialog controls.
constexpr int kFaceNameEdit = 1008;
constexpr int kAntiAliasList = 1009;
constexpr int kBrowseButton = 1012;
constexpr int kSwatchButton = 1013;

constexpr int kNumberBytes = 510;

// What a running sheet works on: made by ShowSettingsSheet, handed to the page at WM_INITDIALOG
// and kept as a property of the page and of the sheet, where SettingsWorkingCopy finds it.
struct SettingsSheetRun {
  ViewSettings working;
  // The state's kinsoku strings when the sheet opened: the working copy shares them until a read
  // of the page gives it its own.
  const char* sharedStart;
  const char* sharedEnd;
  int applied;
};
constexpr char kSheetProperty[] = "Sendara.SettingsSheet";
// The slot a running character dialog edits, a copy of the caller's until OK.
constexpr char kSlotProperty[] = "Sendara.CharacterSlot";

SettingsSheetRun* RunOf(HWND window) {
  return static_cast<SettingsSheetRun*>(GetPropA(window, kSheetProperty));
}

// Null before WM_INITDIALOG (the dialog's font arrives first) and after WM_DESTROY.
FontSlot* SlotOf(HWND dialog) { return static_cast<FontSlot*>(GetPropA(dialog, kSlotProperty)); }

// The sheet this thread runs, or null.
HWND RunningSheet() { return ThreadWindowWith(kSheetProperty); }

constexpr COLORREF GreyStep(int i) { return RGB(0xFF - 16 * i, 0xFF - 16 * i, 0xFF - 16 * i); }
COLORREF s_customColors[16] = {
    GreyStep(0),  GreyStep(1),  GreyStep(2),  GreyStep(3),  GreyStep(4),  GreyStep(5),
    GreyStep(6),  GreyStep(7),  GreyStep(8),  GreyStep(9),  GreyStep(10), GreyStep(11),
    GreyStep(12), GreyStep(13), GreyStep(14), GreyStep(15),
};

// The whole text of a control, cut to at most maxBytes without splitting a character. The text
// is read whole first: a reader cut at the buffer's size might end inside a character.
std::string ControlText(HWND dialog, int id, size_t maxBytes) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return std::string();
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  GetWindowTextA(control, buffer.data(), length + 1);
  buffer.back() = '\0';
  return std::string(buffer.data(), WholeCharPrefix(buffer.data(), maxBytes));
}

void SetNumber(HWND page, int id, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  SetDlgItemTextA(page, id, text);
}

int32_t ReadNumber(HWND page, int id) {
  return ParseLeadingInt(ControlText(page, id, kNumberBytes).c_str());
}

void SetCheck(HWND page, int id, int32_t on) {
  CheckDlgButton(page, id, on != 0 ? BST_CHECKED : BST_UNCHECKED);
}

int32_t ReadCheck(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0; }

// A new copy of the edit's text in the slot. The slot's old string is freed only when it is the
// working copy's own; the state's string stays for the state. Out of memory: the slot keeps its
// string.
void ReadKinsokuSet(HWND page, int id, char** slot, const char* shared) {
  const std::string text = ControlText(page, id, kKinsokuSetBytes);
  auto* copy = static_cast<char*>(AllocBlock(text.size() + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  if (*slot != shared) FreeBlock(*slot);
  *slot = copy;
}

void EnableSaveLastBookMark(HWND page) {
  EnableWindow(GetDlgItem(page, kSaveLastBookMarkCheck),
               IsDlgButtonChecked(page, kSaveBookMarkCheck) == BST_CHECKED);
}

void OnPageCommand(HWND page, int id) {
  SettingsSheetRun* run = RunOf(page);
  if (!run) return;
  ViewSettings& working = run->working;
  switch (id) {
  case kRubyButton:
    ShowCharacterDialog(page, &working.RubyFont);
    break;
  case kTextButton:
    ShowCharacterDialog(page, &working.TextFont);
    break;
  case kSaveBookMarkCheck:
    EnableSaveLastBookMark(page);
    break;
  case kBackgroundButton:
    PickColor(page, &working.TextFont.background);
    // Both backgrounds follow the text's, whether or not a colour was chosen.
    working.RubyFont.background = working.TextFont.background;
    break;
  case kSelectionButton:
    PickColor(page, &working.SelectColor);
    break;
  default:
    break;
  }
}

void RefreshCharacterDialog(HWND dialog) {
  const FontSlot* slot = SlotOf(dialog);
  if (!slot) return;
  char face[LF_FACESIZE];
  std::memcpy(face, slot->logFont.lfFaceName, sizeof face);
  face[LF_FACESIZE - 1] = '\0';
  SetDlgItemTextA(dialog, kFaceNameEdit, face);
  const int level = slot->antiAlias;
  SendDlgItemMessageA(dialog, kAntiAliasList, CB_SETCURSEL,
                      static_cast<WPARAM>(level >= 0 && level <= 2 ? level : -1), 0);
}

void SetFaceName(LOGFONTA& font, const std::string& face) {
  std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
  std::memcpy(font.lfFaceName, face.data(), std::min(face.size(), sizeof font.lfFaceName - 1));
}

void DrawSwatch(HWND dialog, const DRAWITEMSTRUCT& item) {
  RECT rc = item.rcItem;
  DrawFrameControl(item.hDC, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED);
  InflateRect(&rc, -1, -1);
  if (const FontSlot* slot = SlotOf(dialog)) FillRectColor(item.hDC, rc, slot->color);
  if (item.itemState & ODS_FOCUS) {
    InflateRect(&rc, -1, -1);
    DrawFocusRect(item.hDC, &rc);
  }
}

void OnCharacterCommand(HWND dialog, int id) {
  FontSlot* edited = SlotOf(dialog);
  if (!edited) return;
  FontSlot& slot = *edited;
  switch (id) {
  case IDOK: {
    SetFaceName(slot.logFont, ControlText(dialog, kFaceNameEdit, kFaceNameBytes));
    const LRESULT selected = SendDlgItemMessageA(dialog, kAntiAliasList, CB_GETCURSEL, 0, 0);
    slot.antiAlias = selected == CB_ERR ? -1 : static_cast<int>(selected);
    EndDialog(dialog, 1);
    break;
  }
  case IDCANCEL:
    EndDialog(dialog, 0);
    break;
  case kBrowseButton: {
    // The typed face name is taken even when the font dialog is cancelled.
    LOGFONTA font = slot.logFont;
    SetFaceName(font, ControlText(dialog, kFaceNameEdit, kFaceNameBytes));
    PickFont(dialog, &font);
    slot.logFont = font;
    RefreshCharacterDialog(dialog);
    break;
  }
  case kSwatchButton:
    PickColor(dialog, &slot.color);
    InvalidateRect(dialog, nullptr, TRUE);
    break;
  default:
    break;
  }
}

} // namespace

const ViewSettings* SettingsWorkingCopy() {
  const SettingsSheetRun* run = RunOf(RunningSheet());
  return run ? &run->working : nullptr;
}

COLORREF* CustomColors() { return s_customColors; }

namespace {

// Adds a replaced string to the state's list. Without memory for a longer list the string is
// never freed: the layout may still name it.
void KeepReplaced(ViewOwnState& state, char* string) {
  const int32_t n = state.ReplacedKinsokuSetCount;
  auto* grown = static_cast<char**>(AllocBlock((static_cast<size_t>(n) + 1) * sizeof(char*)));
  if (!grown) return;
  for (int32_t i = 0; i < n; ++i) grown[i] = state.ReplacedKinsokuSets[i];
  grown[n] = string;
  FreeBlock(state.ReplacedKinsokuSets);
  state.ReplacedKinsokuSets = grown;
  state.ReplacedKinsokuSetCount = n + 1;
}

} // namespace

int ShowSettingsSheet(HWND frame, ViewState* state) {
  // One sheet at a time: a second one would take over the working copy of the first.
  if (state == nullptr || RunningSheet()) return 0;
  SettingsSheetRun run = {*state, state->ConfListStart, state->ConfListEnd, 0};

  HINSTANCE instance = AppInstance();
  char caption[64] = {};
  if (LoadStringA(instance, IDS_SETTINGS_CAPTION, caption, sizeof caption) <= 0) caption[0] = '\0';
  PROPSHEETPAGEA page = {};
  page.dwSize = sizeof page;
  page.dwFlags = PSP_USETITLE | PSP_HASHELP;
  page.hInstance = instance;
  page.pszTemplate = MAKEINTRESOURCEA(IDD_SETTINGS_PAGE);
  page.pfnDlgProc = SettingsPageProc;
  page.pszTitle = "----";
  page.lParam = reinterpret_cast<LPARAM>(&run);
  PROPSHEETHEADERA sheet = {};
  sheet.dwSize = sizeof sheet;
  sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP;
  sheet.hwndParent = frame;
  sheet.hInstance = instance;
  sheet.pszCaption = caption;
  sheet.nPages = 1;
  sheet.nStartPage = 0;
  sheet.ppsp = &page;
  PropertySheetA(&sheet);

  if (!run.applied) {
    // A page read that Cancel followed gave the working copy strings nobody else holds.
    if (run.working.ConfListStart != run.sharedStart) FreeBlock(run.working.ConfListStart);
    if (run.working.ConfListEnd != run.sharedEnd) FreeBlock(run.working.ConfListEnd);
    return 0;
  }
  char* oldStart = state->ConfListStart;
  char* oldEnd = state->ConfListEnd;
  // Exactly the settings: what the view did to its document and selection while the sheet was
  // open (a load ended, a restored reading place cleared the selection) is not in this record.
  // The fallback fonts are the view's, perhaps made while the sheet was open: the copy's are old.
  const FontFallback textFallback = state->TextFont.fallback;
  const FontFallback rubyFallback = state->RubyFont.fallback;
  static_cast<ViewSettings&>(*state) = run.working;
  state->TextFont.fallback = textFallback;
  state->RubyFont.fallback = rubyFallback;
  if (oldStart != nullptr && oldStart != state->ConfListStart) KeepReplaced(*state, oldStart);
  if (oldEnd != nullptr && oldEnd != state->ConfListEnd) KeepReplaced(*state, oldEnd);
  return 1;
}

void ReleaseReplacedKinsokuSets(ViewOwnState& state, const LayoutParams& installed) {
  int32_t kept = 0;
  for (int32_t i = 0; i < state.ReplacedKinsokuSetCount; ++i) {
    char* string = state.ReplacedKinsokuSets[i];
    if (string == installed.startSet || string == installed.endSet) {
      state.ReplacedKinsokuSets[kept++] = string;
    } else {
      FreeBlock(string);
    }
  }
  state.ReplacedKinsokuSetCount = kept;
  if (kept == 0) {
    FreeBlock(state.ReplacedKinsokuSets);
    state.ReplacedKinsokuSets = nullptr;
  }
}

int ReplacedKinsokuSetsPending(const ViewOwnState& state) {
  return static_cast<int>(state.ReplacedKinsokuSetCount);
}

namespace {

constexpr UINT kFitPageMessage = WM_APP + 1;

void Grow(HWND window, const SIZE& growth) {
  RECT r;
  GetWindowRect(window, &r);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left + growth.cx, r.bottom - r.top + growth.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The sheet sizes its page from the template in the sheet's own font, but the page lays out its
// controls in the page's font, which may be larger (under Wine the 余白 group and the kinsoku
// fields were cut off at the right). The page, its tab and the sheet grow until every control
// shows with the page's own left and top margins beside it, and the sheet's buttons move along.
void FitSheetToPage(HWND page) {
  HWND sheet = GetParent(page);
  if (!sheet) return;
  RECT need = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    need.left = std::min(need.left, r.left);
    need.top = std::min(need.top, r.top);
    need.right = std::max(need.right, r.right);
    need.bottom = std::max(need.bottom, r.bottom);
  }
  if (need.left > need.right) return; // no controls
  RECT client;
  GetClientRect(page, &client);
  SIZE growth = {std::max(0L, need.right + std::max(need.left, 0L) - client.right),
                 std::max(0L, need.bottom + std::max(need.top, 0L) - client.bottom)};
  if (growth.cx == 0 && growth.cy == 0) return;
  Grow(page, growth);
  if (HWND tab = PropSheet_GetTabControl(sheet)) Grow(tab, growth);
  for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[16] = "";
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Button") != 0) continue;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(child, nullptr, r.left + growth.cx, r.top + growth.cy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Grow(sheet, growth);
}

} // namespace

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG: {
    // The page's lParam is its PROPSHEETPAGE, whose own lParam is the run.
    auto* run =
        reinterpret_cast<SettingsSheetRun*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
    SetPropA(page, kSheetProperty, run);
    SetPropA(GetParent(page), kSheetProperty, run);
    SendDlgItemMessageA(page, kTabWidthSpin, UDM_SETRANGE, 0, MAKELPARAM(16, 2));
    FillSettingsPage(page, run->working);
    // Fitted once the sheet has placed the page, its tab and its buttons.
    PostMessageA(page, kFitPageMessage, 0, 0);
    return TRUE;
  }
  case WM_DESTROY:
    RemovePropA(GetParent(page), kSheetProperty);
    RemovePropA(page, kSheetProperty);
    return FALSE;
  case kFitPageMessage:
    FitSheetToPage(page);
    CentreOnOwner(GetParent(page)); // centred at the size it has now
    return TRUE;
  case WM_COMMAND:
    OnPageCommand(page, LOWORD(wParam));
    return TRUE;
  case WM_NOTIFY: {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    SettingsSheetRun* run = RunOf(page);
    if (header != nullptr && header->code == static_cast<UINT>(PSN_APPLY) && run) {
      ReadSettingsPage(page, run->working);
      run->applied = 1;
    }
    SetWindowLongPtrA(page, DWLP_MSGRESULT, 0); // PSNRET_NOERROR; every other answer: go ahead
    return TRUE;
  }
  default:
    return FALSE;
  }
}

void FillSettingsPage(HWND page, const ViewSettings& working) {
  SetNumber(page, kTabWidthEdit, working.TabWidth);
  SetNumber(page, kLeftEdit, working.Left);
  SetNumber(page, kRightEdit, working.Right);
  SetNumber(page, kTopEdit, working.Top);
  SetNumber(page, kBottomEdit, working.Bottom);
  SetCheck(page, kWindowRestoreCheck, working.WindowRestore);
  SetCheck(page, kKumiMojiCheck, working.KumiMoji);
  SetCheck(page, kSaveBookMarkCheck, working.SaveBookMark);
  SetCheck(page, kSaveLastBookMarkCheck, working.SaveLastBookMark);
  EnableWindow(GetDlgItem(page, kSaveLastBookMarkCheck), working.SaveBookMark != 0);
  SetDlgItemTextA(page, kStartSetEdit, working.ConfListStart ? working.ConfListStart : "");
  SetDlgItemTextA(page, kEndSetEdit, working.ConfListEnd ? working.ConfListEnd : "");
}

void ReadSettingsPage(HWND page, ViewSettings& working) {
  working.TabWidth = ReadNumber(page, kTabWidthEdit);
  working.Left = ReadNumber(page, kLeftEdit);
  working.Right = ReadNumber(page, kRightEdit);
  working.Top = ReadNumber(page, kTopEdit);
  working.Bottom = ReadNumber(page, kBottomEdit);
  working.WindowRestore = ReadCheck(page, kWindowRestoreCheck);
  working.KumiMoji = ReadCheck(page, kKumiMojiCheck);
  working.SaveBookMark = ReadCheck(page, kSaveBookMarkCheck);
  working.SaveLastBookMark = ReadCheck(page, kSaveLastBookMarkCheck); // even while disabled
  const SettingsSheetRun* run = RunOf(page);
  ReadKinsokuSet(page, kStartSetEdit, &working.ConfListStart, run ? run->sharedStart : nullptr);
  ReadKinsokuSet(page, kEndSetEdit, &working.ConfListEnd, run ? run->sharedEnd : nullptr);
}

int ShowCharacterDialog(HWND owner, FontSlot* slot) {
  if (slot == nullptr) return 0;
  FontSlot edited = *slot;
  const INT_PTR result = DialogBoxParamA(AppInstance(), MAKEINTRESOURCEA(IDD_CHARACTER), owner,
                                         CharacterDialogProc, reinterpret_cast<LPARAM>(&edited));
  if (result <= 0) return 0; // Cancel, or the dialog could not be made
  *slot = edited;
  return 1;
}

INT_PTR CALLBACK CharacterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG: {
    SetPropA(dialog, kSlotProperty, reinterpret_cast<FontSlot*>(lParam));
    HINSTANCE instance = AppInstance();
    for (UINT id : {IDS_AA_NONE, IDS_AA_LOW, IDS_AA_HIGH}) {
      char text[64] = {};
      LoadStringA(instance, id, text, sizeof text);
      SendDlgItemMessageA(dialog, kAntiAliasList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    RefreshCharacterDialog(dialog);
    return TRUE;
  }
  case WM_DRAWITEM: {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (wParam != kSwatchButton || item == nullptr) return FALSE;
    DrawSwatch(dialog, *item);
    return TRUE;
  }
  case WM_DESTROY:
    RemovePropA(dialog, kSlotProperty);
    return FALSE;
  case WM_COMMAND:
    OnCharacterCommand(dialog, LOWORD(wParam));
    return TRUE;
  default:
    return FALSE;
  }
}

int PickColor(HWND owner, COLORREF* color) {
  if (color == nullptr) return 0;
  CHOOSECOLORA choose = {};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = owner;
  choose.rgbResult = *color;
  choose.lpCustColors = s_customColors;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!LateChooseColorA(&choose)) return 0;
  *color = choose.rgbResult;
  return 1;
}

int PickFont(HWND owner, LOGFONTA* font) {
  if (font == nullptr) return 0;
  // The dialog works on a copy, so that a cancelled one cannot leave anything in the font.
  LOGFONTA chosen = *font;
  CHOOSEFONTA choose = {};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = owner;
  choose.lpLogFont = &chosen;
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY | CF_SCALABLEONLY;
  choose.nFontType = SCREEN_FONTTYPE;
  if (!LateChooseFontA(&choose)) return 0;
  *font = chosen;
  return 1;
}
