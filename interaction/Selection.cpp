// Mouse selection and copy. The selection is two text positions in the ViewState; every change
// repaints only the band of columns between the old and the new end, and the copy puts the
// plain text between them on the clipboard.
#include "interaction/Selection.h"

#include <cstring>
#include <utility>

#include "core/document/List.h"
#include "core/layout/PlainText.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/PositionMap.h"
#include "core/text/TextLength.h"
#include "render/Geometry.h"
#include "resources/resource.h"

namespace {

// The endpoint character of a point on a line without a record, or with no line at all.
const char kNoText[] = "";

// The last byte of a line's text, or its start when it is empty.
const char* LastByteOf(const LineRecord* record) {
  const size_t n = TextLength(record->text);
  return n > 0 ? record->text + n - 1 : record->text;
}

// The text position under a client point; below the end of a column, the column's last byte;
// beyond the last column, the last line's last byte.
TextPosition PositionAt(const ViewContext& v, const ViewState& state, int x, int y) {
  HitResult hit{};
  HitTest(v, x, y, &hit);
  const int index = TopColumn(v.view) + hit.columnOffset;
  const char* character = nullptr;
  ListNode* line =
      FindPosition(state.Layout, state.Lines, state.Columns, index, hit.row, character);
  if (line == nullptr) line = LastNode(state.Lines);
  if (character == nullptr) {
    const char* next = nullptr;
    if (line != nullptr &&
        FindPosition(state.Layout, state.Lines, state.Columns, index + 1, 0, next) == line &&
        next != nullptr) {
      character = next - 1;
    } else if (const LineRecord* record = LineRecordOf(line)) {
      character = LastByteOf(record);
    } else {
      character = kNoText;
    }
  }
  return TextPosition{0, line, character};
}

} // namespace

void PressView(const ViewContext& v) {
  SetCapture(v.view);
  ClearSelection(v);
}

void ReleaseView(const ViewContext&) { ReleaseCapture(); }

void DragSelect(const ViewContext& v, int x, int y, WPARAM keys) {
  ViewState* state = v.state;
  // The left button alone: with Shift, Ctrl or another button held the move is ignored.
  if (keys != MK_LBUTTON || state == nullptr || state->Lines == nullptr || state->RestorePending)
    return;
  const RECT text = TextRect(v);
  const int direction = x < text.left ? -1 : (x > text.right ? 1 : 0);
  const int top = TopColumn(v.view);
  const TextPosition at = PositionAt(v, *state, x, y);

  Selection& s = state->SelectionRange;
  if (s.anchor.character == nullptr) {
    // The first move of a drag sets both ends; the next move's band draws it.
    s = Selection{};
    s.anchor = at;
    s.end = at;
    v.host->CommandStatesChanged(v.view);
    return;
  }
  const TextPosition old = s.end.line != nullptr ? s.end : s.anchor;
  s.end.line = at.line;
  s.end.character = at.character;
  InvalidateBand(v, old, s.end, top);
  if (direction < 0)
    ScrollStep(v, SB_LINEUP); // one column on towards the end
  else if (direction > 0)
    ScrollStep(v, SB_LINEDOWN);
}

void SelectAll(const ViewContext& v) {
  ViewState* state = v.state;
  if (state == nullptr || state->Lines == nullptr || state->Lines->next == nullptr) return;
  ListNode* first = state->Lines->next;
  ListNode* last = LastNode(state->Lines);
  const LineRecord* firstRecord = LineRecordOf(first);
  const LineRecord* lastRecord = LineRecordOf(last);
  Selection& s = state->SelectionRange;
  s.anchor.line = first;
  s.anchor.character = firstRecord != nullptr ? firstRecord->text : kNoText;
  s.end.line = last;
  s.end.character = lastRecord != nullptr ? LastByteOf(lastRecord) : kNoText;
  v.host->CommandStatesChanged(v.view);
  InvalidateRgn(v.view, nullptr, TRUE);
}

namespace {

// A moveable, shareable, zero-filled global block of `bytes` bytes, locked; null without memory.
HGLOBAL NewClipboardBlock(size_t bytes, void** locked) {
  *locked = nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes);
  if (block == nullptr) return nullptr;
  *locked = GlobalLock(block);
  if (*locked == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}


// Tells programs that read the text as Unicode that it is code page 932, on any system.
void PlaceJapaneseLocale() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(LCID));
  void* bytes = block != nullptr ? GlobalLock(block) : nullptr;
  if (bytes == nullptr) {
    if (block != nullptr) GlobalFree(block);
    return;
  }
  const LCID japanese = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);
  std::memcpy(bytes, &japanese, sizeof japanese);
  GlobalUnlock(block);
  if (SetClipboardData(CF_LOCALE, block) == nullptr) GlobalFree(block);
}


// Whether the text between the ordered positions holds anything. One across lines holds their
// CR LF at least; a single line's is measured.
bool HoldsText(const TextPosition& start, const TextPosition& end, bool notes) {
  if (start.line == nullptr || end.line == nullptr) return false;
  if (start.line != end.line && LineRecordOf(start.line) != nullptr) return true;
  size_t n = 0;
  char* text = ExtractPlainText(start.line, start.character, end.line, end.character, &n, notes);
  FreeBlock(text);
  return text != nullptr && n > 0;
}

// The copied text in one clipboard format, written straight into its block: the plain text is
// placed where the conversion reads it and overwritten as it is converted, so that the block is
// all the memory the rendering takes. Null when there is no text or no memory.
HGLOBAL RenderCopiedText(const TextPosition& start, const TextPosition& end, bool notes,
                         UINT format) {
  const size_t bound = PlainTextBound(start.line, start.character, end.line);
  if (bound == 0) return nullptr;
  const bool wide = format == CF_UNICODETEXT;
  // UTF-16 takes at most a unit a byte: the text goes into the block's upper half.
  void* locked = nullptr;
  HGLOBAL block = NewClipboardBlock(wide ? bound * sizeof(WCHAR) : bound, &locked);
  if (block == nullptr) return nullptr;
  char* bytes = static_cast<char*>(locked);
  char* text = wide ? bytes + bound : bytes;
  unsigned char* written = nullptr; // the legend's lines, copied as written
  const size_t n =
      WritePlainText(text, start.line, start.character, end.line, end.character, notes, &written);
  const size_t made =
      wide ? (CopiedTextToUtf16(text, n, reinterpret_cast<char16_t*>(bytes), notes, written) + 1) *
                 sizeof(WCHAR)
           : CopiedTextToCodePage(text, n, bytes, notes, written) + 1;
  FreeBlock(written);
  GlobalUnlock(block);
  // The block holds exactly the text and its terminator, as readers that take its size expect.
  if (HGLOBAL exact = GlobalReAlloc(block, made, GMEM_MOVEABLE)) block = exact;
  return block;
}

// The formats of the copy that the clipboard still holds without data, rendered now; the
// clipboard is open.
void RenderWaitingFormats(ViewState& state) {
  const auto& c = state.Copied;
  for (const UINT format : {CF_UNICODETEXT, CF_TEXT}) {
    if (!IsClipboardFormatAvailable(format) || GetClipboardData(format) != nullptr) continue;
    HGLOBAL block = RenderCopiedText(c.start, c.end, c.notes != 0, format);
    if (block != nullptr && SetClipboardData(format, block) == nullptr) GlobalFree(block);
  }
}

} // namespace

HGLOBAL MakeClipboardText(ListNode* startLine, const char* startChar, ListNode* endLine,
                          const char* endChar, HGLOBAL* unicode, bool notes) {
  if (unicode != nullptr) *unicode = nullptr;
  const TextPosition start{0, startLine, startChar}, end{0, endLine, endChar};
  if (!HoldsText(start, end, notes)) return nullptr;
  if (unicode != nullptr) *unicode = RenderCopiedText(start, end, notes, CF_UNICODETEXT);
  return RenderCopiedText(start, end, notes, CF_TEXT);
}

void CopySelection(const ViewContext& v) {
  ViewState* state = v.state;
  if (state == nullptr) return;
  TextPosition start = state->SelectionRange.anchor;
  TextPosition end = state->SelectionRange.end;
  if (OrderSelection(state->Lines, state->Columns, state->SelectionRange)) std::swap(start, end);
  const bool notes = state->AozoraNotes != 0;
  const bool text = HoldsText(start, end, notes);
  // Owned by the view: a clipboard opened without an owner may refuse the data, and the view is
  // asked for the text when a program wants it.
  if (!OpenClipboard(v.view)) return;
  if (EmptyClipboard()) {
    // The text is made when a program asks for it, in the format it asks for: a copy of a whole
    // novel costs nothing until then. The Unicode text first: it holds the characters that code
    // page 932 lacks, and the system must not make it from the code-page text.
    state->Copied.start = start;
    state->Copied.end = end;
    state->Copied.notes = notes;
    state->Copied.owner = text ? v.view : nullptr;
    if (text) {
      SetClipboardData(CF_UNICODETEXT, nullptr);
      SetClipboardData(CF_TEXT, nullptr);
      PlaceJapaneseLocale();
    }
  }
  CloseClipboard();
}

void RenderCopiedFormat(const ViewContext& v, UINT format) {
  ViewState* state = v.state;
  if (state == nullptr || state->Copied.owner != v.view) return;
  if (format != CF_TEXT && format != CF_UNICODETEXT) return;
  // The clipboard is open: the program that asked holds it. A copy is whole or not given: the
  // reader is told when there was no memory for it.
  HGLOBAL block =
      RenderCopiedText(state->Copied.start, state->Copied.end, state->Copied.notes != 0, format);
  if (block != nullptr && SetClipboardData(format, block) == nullptr) {
    GlobalFree(block);
    block = nullptr;
  }
  if (block == nullptr) ShowStatusString(v, IDS_COPY_NO_MEMORY);
}

void RenderAllCopiedFormats(ViewState& state) {
  HWND owner = state.Copied.owner;
  if (owner == nullptr) return;
  state.Copied.owner = nullptr; // whatever happens, the lines are not read again
  if (GetClipboardOwner() != owner || !OpenClipboard(owner)) return;
  // Another program may have taken the clipboard between the look and the opening.
  if (GetClipboardOwner() == owner) RenderWaitingFormats(state);
  CloseClipboard();
}

void ForgetCopiedText(ViewState& state) { state.Copied.owner = nullptr; }
