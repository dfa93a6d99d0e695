// The table of contents: a modal list of the headings that the note reader finds.
#include "interaction/HeadingsDialog.h"

#include "core/layout/PositionMap.h"
#include "system/Instance.h"
#include "render/Geometry.h"
#include "resources/resource.h"

namespace {

// Carries the entries through the dialog's lParam. It only borrows the vector, which stays alive
// on ShowHeadings' stack because the modal call returns after the dialog has closed.
struct HeadingsRun {
  const std::vector<std::wstring>* entries;
};

bool Collect(void* context, const Heading& heading) {
  static_cast<std::vector<Heading>*>(context)->push_back(heading);
  return true;
}

INT_PTR CALLBACK HeadingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG: {
    // Entries go in by vector order and the chosen index is later used on the headings vector, so
    // the list box must not sort them.
    HWND list = GetDlgItem(dialog, IDC_HEADING_LIST);
    // A list of UTF-16 entries shows every character of a heading, those beyond code page 932
    // too.
    for (const std::wstring& entry : *reinterpret_cast<HeadingsRun*>(lParam)->entries)
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    // With the first entry preselected, Enter straight away returns index 0.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SetFocus(list);
    return FALSE; // the focus is set
  }
  case WM_COMMAND:
    if (LOWORD(wParam) == IDOK ||
        (LOWORD(wParam) == IDC_HEADING_LIST && HIWORD(wParam) == LBN_DBLCLK)) {
      const LRESULT chosen = SendDlgItemMessageW(dialog, IDC_HEADING_LIST, LB_GETCURSEL, 0, 0);
      // Without a selection the result is -1, the same as for Cancel, and ShowHeadings then makes
      // no jump.
      EndDialog(dialog, chosen == LB_ERR ? -1 : chosen);
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, -1);
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

// Builds one entry per heading in the same order, so entry i belongs to headings[i]; without lines
// the result is empty.
std::vector<std::wstring> HeadingEntries(const ViewState& state,
                                         const std::vector<Heading>& headings) {
  std::vector<std::wstring> entries;
  if (!state.Lines) return entries;
  wchar_t format[64];
  // The format holds at most 63 characters. With "%d" replaced by up to 11 characters the label
  // needs at most 72 and a terminator, which fits its 96.
  if (LoadStringW(AppInstance(), IDS_COLUMN_FORMAT, format, 64) <= 0) lstrcpyW(format, L"%d");
  for (const Heading& h : headings) {
    wchar_t label[96];
    const int column =
        LocateInColumns(state.Layout, state.Lines, state.Columns, h.line, h.at).column;
    wsprintfW(label, format, column);
    std::wstring entry = std::wstring(label) + L" : ";
    // Both types are 16 bits wide on Windows, so a surrogate pair passes through as its two units.
    for (const char16_t* c = h.wide; *c; ++c) entry += static_cast<wchar_t>(*c);
    entries.push_back(entry);
  }
  return entries;
}

void ShowHeadings(const ViewContext& v) {
  const ViewState* state = v.state;
  if (!state || !state->Lines) return;
  std::vector<Heading> headings;
  ForEachHeading(state->Lines, Collect, &headings);
  if (headings.empty()) {
    ShowStatusString(v, IDS_NO_HEADINGS);
    return;
  }
  const std::vector<std::wstring> entries = HeadingEntries(*state, headings);
  HeadingsRun run{&entries};
  const INT_PTR chosen =
      DialogBoxParamW(AppInstance(), MAKEINTRESOURCEW(IDD_HEADINGS), v.host->DialogOwner(v.view),
                      HeadingsProc, reinterpret_cast<LPARAM>(&run));
  // Cancel and a dialog that could not be created both give -1, which must be ruled out before the
  // cast to size_t.
  if (chosen >= 0 && static_cast<size_t>(chosen) < headings.size())
    JumpToPosition(v, headings[static_cast<size_t>(chosen)].line,
                   headings[static_cast<size_t>(chosen)].at);
}
