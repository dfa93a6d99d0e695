// The 見出し一覧 dialog (resource IDD_HEADINGS): the document's headings as "N行 : heading" in
// text order; choosing one jumps to it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "viewstate/ViewContext.h"
#include "core/layout/Headings.h"

// The list's entries for the headings of the view's document: the column label (the status
// bar's "%d行") of each heading's first character, " : " and its text, in UTF-16 with every
// character (a gaiji as itself).
std::vector<std::wstring> HeadingEntries(const ViewState& state,
                                         const std::vector<Heading>& headings);
// Opens the dialog over the view's frame; without headings says so in the status bar instead.
void ShowHeadings(const ViewContext& v);
