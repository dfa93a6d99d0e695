// The search dialog and the steps through the match list. The dialog reads the view's state at
// every search instead of keeping the line list it opened with: being modeless, it outlives a
// document that is replaced while it is open.
#include "interaction/FindDialog.h"

#include <algorithm>
#include <new>

#include "core/document/List.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/PositionMap.h"
#include "core/text/SjisChar.h"
#include "render/Geometry.h"
#include "resources/resource.h"
#include "settings/Settings.h"
#include "core/search/Matches.h"
#include "system/Instance.h"
#include "system/WindowRecord.h"
#include "viewstate/ViewContext.h"

namespace {

constexpr int kTextBytes = 512;   // 511 bytes and the terminator
constexpr int kSavedHistory = 20; // "FindHist0" … "FindHist19"
// Reading stops at the first empty entry; a settings file holding endless entries stops here.
constexpr int kReadHistoryLimit = 200;

// The open dialog's record: made by ShowFindDialog, handed over at WM_INITDIALOG, kept as the
// dialog's property and freed with the dialog.
struct DialogState {
  ViewContext view;          // the view it searches, with the state it had when the dialog opened
  char lastText[kTextBytes]; // the text the match list was built for; "" forces a rebuild
};
constexpr char kFindProperty[] = "Sendara.FindDialog";

DialogState* StateOf(HWND dialog) {
  return dialog ? static_cast<DialogState*>(GetPropA(dialog, kFindProperty)) : nullptr;
}

SearchState* SearchOf(const ViewContext& v) { return v.state ? &v.state->Search : nullptr; }

void ReadSearchText(HWND dialog, char* text) {
  text[0] = '\0';
  GetDlgItemTextA(dialog, IDC_FIND_TEXT, text, kTextBytes);
  DropSplitCharacter(text);
}

void OnInitDialog(HWND dialog, DialogState* record) {
  SetPropA(dialog, kFindProperty, record);
  if (const SearchState* search = SearchOf(record->view)) {
    CheckDlgButton(dialog, IDC_FIND_WRAP, search->FindReturn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FIND_CASE, search->FindLower ? BST_CHECKED : BST_UNCHECKED);
  }
  FillFindHistory(dialog);
}

void OnCaseClicked(HWND dialog) {
  DialogState* record = StateOf(dialog);
  if (!record) return;
  if (SearchState* search = SearchOf(record->view))
    search->FindLower = IsDlgButtonChecked(dialog, IDC_FIND_CASE) == BST_CHECKED ? 1 : 0;
  record->lastText[0] = '\0'; // the next search rebuilds under the new rule
}

void OnWrapClicked(HWND dialog) {
  const DialogState* record = StateOf(dialog);
  if (!record) return;
  if (SearchState* search = SearchOf(record->view))
    search->FindReturn = IsDlgButtonChecked(dialog, IDC_FIND_WRAP) == BST_CHECKED ? 1 : 0;
}

// The keys go back to the view: otherwise the focus may stay with no window of the program, and
// F3 would be dead until the text is clicked.
void CloseFindDialog(HWND dialog) {
  const DialogState* record = StateOf(dialog);
  const ViewContext v = record ? record->view : ViewContext{}; // the destruction frees the record
  DestroyWindow(dialog);
  if (!v.view || !IsWindow(v.view)) return;
  SetActiveWindow(v.host->DialogOwner(v.view));
  SetFocus(v.view);
}

INT_PTR OnDialogCommand(HWND dialog, int id, int code) {
  switch (id) {
  case IDC_FIND_NEXT:
    SearchFromDialog(dialog, 0);
    return TRUE;
  case IDC_FIND_PREV:
    SearchFromDialog(dialog, 1);
    return TRUE;
  case IDC_FIND_CASE:
    if (code == BN_CLICKED) OnCaseClicked(dialog);
    return TRUE;
  case IDC_FIND_WRAP:
    if (code == BN_CLICKED) OnWrapClicked(dialog);
    return TRUE;
  case IDCANCEL: // Esc, the cancel button and the title bar's close button
    CloseFindDialog(dialog);
    return TRUE;
  default:
    return FALSE;
  }
}

// Saving on destruction covers every way the dialog closes, the frame's own closing included.
void OnDestroy(HWND dialog) {
  SaveFindHistory(dialog);
  delete static_cast<DialogState*>(RemovePropA(dialog, kFindProperty));
}

INT_PTR CALLBACK FindDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG:
    OnInitDialog(dialog, reinterpret_cast<DialogState*>(lParam));
    return TRUE; // the focus goes to the combo box
  case WM_COMMAND:
    return OnDialogCommand(dialog, LOWORD(wParam), HIWORD(wParam));
  case WM_DESTROY:
    OnDestroy(dialog);
    return TRUE;
  default:
    return FALSE;
  }
}

void SelectHit(const ViewContext& v, ViewState& state, const SearchMatch& m) {
  const int column = FirstColumnOfLine(state.Lines, state.Columns, m.line);
  state.SelectionRange.anchor = TextPosition{column, m.line, m.start};
  state.SelectionRange.end = TextPosition{column, m.line, m.start + m.length - 1};
  v.host->CommandStatesChanged(v.view);
  InvalidateRect(v.view, nullptr, TRUE);
}

// A new search starts where the reader is, not at the document's start: at the first character
// of the top column.
void AimAtTopColumn(HWND view, ViewState& state, int direction) {
  const int top = std::max(TopColumn(view), 0);
  const char* character = nullptr;
  const ListNode* line = FindPosition(state.Layout, state.Lines, state.Columns, top, 0, character);
  const LineRecord* record = LineRecordOf(line);
  if (!record) return;
  // An empty line has no character: its start is the place.
  AimMatchesAt(state.Search, state.Lines, line, character ? character : record->text, direction);
}

// Whether the reader is at the current match: it is the selection a step made. Otherwise (nothing
// found yet, a step that found nothing, a selection of the reader's own) steps start from the
// reading position.
bool AtCurrentMatch(const ViewState& state) {
  const SearchMatch* m = CurrentMatch(state.Search);
  const Selection& s = state.SelectionRange;
  return m && s.anchor.line == m->line && s.anchor.character == m->start && s.end.line == m->line &&
         s.end.character == m->start + m->length - 1;
}

} // namespace

void ShowFindDialog(const ViewContext& v) {
  if (HWND open = FindDialogWindow()) {
    SetActiveWindow(open);
    SetFocus(GetDlgItem(open, IDC_FIND_TEXT));
    return;
  }
  auto* record = new (std::nothrow) DialogState{v, ""};
  if (!record) return;
  HWND owner = v.host->DialogOwner(v.view);
  HWND dialog = CreateDialogParamA(AppInstance(), MAKEINTRESOURCEA(IDD_FIND), owner, FindDialogProc,
                                   reinterpret_cast<LPARAM>(record));
  if (!dialog) {
    delete record; // the dialog was never made, so it never took the record
    return;
  }
  if (!IsWindowEnabled(owner)) EnableWindow(dialog, FALSE);
  ShowWindow(dialog, SW_SHOW);
}

HWND FindDialogWindow() { return ThreadWindowWith(kFindProperty); }

bool RouteFindDialogMessage(MSG* message) {
  // Only the dialog's own messages and its controls' concern it: their top-level window holds
  // the record.
  HWND root = message && message->hwnd ? GetAncestor(message->hwnd, GA_ROOT) : nullptr;
  if (!root || !StateOf(root)) return false;
  // F3 and Shift+F3 in the dialog search for its text, as its two buttons do.
  if (message->message == WM_KEYDOWN && message->wParam == VK_F3) {
    SearchFromDialog(root, GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
    return true;
  }
  return IsDialogMessageA(root, message);
}

void EnableFindDialog(BOOL enabled) {
  if (HWND open = FindDialogWindow()) EnableWindow(open, enabled);
}

void GoToMatch(const ViewContext& v, int direction) {
  ViewState* state = v.state;
  if (!state) return;
  if (state->Search.matches && state->Lines && !AtCurrentMatch(*state))
    AimAtTopColumn(v.view, *state, direction);
  const SearchMatch* m = StepMatch(state->Search, direction);
  if (!m || m->length < 1) {
    ShowStatusString(v, IDS_NOT_FOUND);
    return;
  }
  ShowRestingStatus(v);
  if (!m->line) return;
  JumpToPosition(v, m->line, m->start); // clears the old selection
  SelectHit(v, *state, *m);
}

void FillFindHistory(HWND dialog) {
  char text[kTextBytes];
  for (int i = 0; i < kReadHistoryLimit; ++i) {
    ReadFindHistoryEntry(text, sizeof text, i);
    if (!text[0]) break;
    SendDlgItemMessageA(dialog, IDC_FIND_TEXT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageA(dialog, IDC_FIND_TEXT, CB_SETCURSEL, 0, 0);
}

void SaveFindHistory(HWND dialog) {
  LRESULT count = SendDlgItemMessageA(dialog, IDC_FIND_TEXT, CB_GETCOUNT, 0, 0);
  if (count == CB_ERR) return;
  const int n = count < kSavedHistory ? static_cast<int>(count) : kSavedHistory;
  SettingsUpdate update;
  BeginSettingsUpdate(update); // the whole history replaces the file's in one step
  for (int i = 0; i < n; ++i) {
    char text[2 * kTextBytes] = ""; // items hold at most 511 bytes; the length may be an estimate
    LRESULT length = SendDlgItemMessageA(dialog, IDC_FIND_TEXT, CB_GETLBTEXTLEN, i, 0);
    if (length == CB_ERR || length >= static_cast<LRESULT>(sizeof text)) continue;
    SendDlgItemMessageA(dialog, IDC_FIND_TEXT, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    WriteFindHistoryEntry(text, i, &update);
  }
  EndSettingsUpdate(update);
}

void SearchFromDialog(HWND dialog, int direction) {
  DialogState* record = StateOf(dialog);
  ViewState* state = record ? record->view.state : nullptr;
  if (!state || !state->Lines) return;
  char text[kTextBytes];
  ReadSearchText(dialog, text);
  if (CountChars(text) <= 0) { // nothing to search, and nothing worth keeping in the history
    ShowStatusString(record->view, IDS_NOT_FOUND);
    return;
  }
  if (!state->Search.matches || lstrcmpA(text, record->lastText) != 0) {
    SendDlgItemMessageA(dialog, IDC_FIND_TEXT, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(text));
    BuildMatchList(state->Lines, state->Search, text, AllocBlock, state->AozoraNotes != 0);
    lstrcpynA(record->lastText, text, kTextBytes);
  }
  GoToMatch(record->view, direction);
}
