// Mouse selection and copy. The selection is two text positions in the ViewState; every change
// repaints only the band of columns between the old and the new end, and the copy puts the
// plain text between them on the clipboard.
#include "interaction/Selection.h"

#include <cstring>
#include <utility>

#include "core/layout/PlainText.h"
#include "core/layout/PositionMap.h"
#include "render/Geometry.h"
#include "resources/resource.h"

namespace {

// The endpoint character of a point on a line without a record, or with no line at all.
const char kNoText[] = "";

// The last byte of a line's text, or its start when it is empty.
const char* LastByteOf(const LineRecord* record) {
  const size_t n = std::strlen(record->text);
  return n > 0 ? record->text + n - 1 : record->text;
}

// The text position under a client point; below the end of a column, the column's last byte;
// beyond the last column, the last line's last byte.
TextPosition PositionAt(const ViewContext& v, const ViewState& state, int x, int y) {
  HitResult hit{};
  HitTest(v, x, y, &hit);
  const int index = TopColumn(v.view) + hit.columnOffset;
  const char* character = nullptr;
  ListNode* line = FindPosition(state.Layout, state.Lines, index, hit.row, character);
  if (line == nullptr) line = LastNode(state.Lines);
  if (character == nullptr) {
    const char* next = nullptr;
    if (line != nullptr && FindPosition(state.Layout, state.Lines, index + 1, 0, next) == line &&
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

} // namespace

HGLOBAL MakeClipboardText(ListNode* startLine, const char* startChar, ListNode* endLine,
                          const char* endChar, HGLOBAL* unicode, bool notes) {
  if (unicode != nullptr) *unicode = nullptr;
  size_t n = 0;
  unsigned char* written = nullptr; // the legend's lines, copied as written
  char* text = ExtractPlainText(startLine, startChar, endLine, endChar, &n, notes, &written);
  if (text == nullptr || n < 1) {
    FreeBlock(text);
    FreeBlock(written);
    return nullptr;
  }
  // Both forms take at most n units and the terminator.
  void* bytes = nullptr;
  HGLOBAL block = NewClipboardBlock(n + 1, &bytes);
  if (block != nullptr) {
    CopiedTextToCodePage(text, n, static_cast<char*>(bytes), notes, written);
    GlobalUnlock(block);
  }
  void* units = nullptr;
  HGLOBAL wide = unicode != nullptr ? NewClipboardBlock((n + 1) * sizeof(WCHAR), &units) : nullptr;
  if (wide != nullptr) {
    CopiedTextToUtf16(text, n, static_cast<char16_t*>(units), notes, written);
    GlobalUnlock(wide);
    *unicode = wide;
  }
  FreeBlock(text);
  FreeBlock(written);
  return block;
}

namespace {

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

} // namespace

void CopySelection(const ViewContext& v) {
  ViewState* state = v.state;
  if (state == nullptr) return;
  TextPosition start = state->SelectionRange.anchor;
  TextPosition end = state->SelectionRange.end;
  if (OrderSelection(state->Lines, state->SelectionRange)) std::swap(start, end);
  HGLOBAL unicode = nullptr;
  HGLOBAL block = MakeClipboardText(start.line, start.character, end.line, end.character, &unicode,
                                    state->AozoraNotes != 0);
  auto release = [&] {
    if (block != nullptr) GlobalFree(block);
    if (unicode != nullptr) GlobalFree(unicode);
  };
  // Owned by the view: a clipboard opened without an owner may refuse the data.
  if (!OpenClipboard(v.view)) {
    release();
    return;
  }
  if (!EmptyClipboard()) {
    release();
  } else {
    // The Unicode text first: it holds the characters that code page 932 lacks, and the system
    // must not make it from the code-page text.
    if (unicode != nullptr && SetClipboardData(CF_UNICODETEXT, unicode) == nullptr)
      GlobalFree(unicode);
    if (block != nullptr) {
      if (SetClipboardData(CF_TEXT, block) == nullptr)
        GlobalFree(block);
      else
        PlaceJapaneseLocale();
    }
  }
  CloseClipboard();
}
