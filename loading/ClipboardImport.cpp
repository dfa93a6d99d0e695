// The clipboard's text opened as a document: read and split on the user-interface thread, its
// batches handed to the receiver at once.
#include "loading/ClipboardImport.h"

#include <cstring>

#include "core/document/List.h"
#include "core/document/LineBatch.h"
#include "core/document/LineSplitter.h"
#include "core/text/Encoding.h"
#include "core/text/TextLength.h"
#include "loading/LineBatcher.h"
#include "resources/resource.h"

namespace {

// Which of the two text formats the clipboard's owner put there: formats enumerate in the order
// they were placed, and the system's synthesized ones after them. 0 when there is neither.
UINT OriginalTextFormat() {
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
    if (format == CF_TEXT || format == CF_UNICODETEXT) return format;
  return 0;
}

// The CF_TEXT bytes up to the first NUL (or the whole block) in a private copy with a spare
// byte, so that the clipboard's own data is never changed. Null when there are none.
char* CopyClipboardBytes(size_t* n) {
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return nullptr;
  const SIZE_T size = GlobalSize(data);
  const char* text = size ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  if (!text) return nullptr;
  const char* nul = FindByte(text, text + size, '\0');
  *n = nul ? static_cast<size_t>(nul - text) : size;
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, *n + 1));
  if (copy) std::memcpy(copy, text, *n);
  GlobalUnlock(data);
  return copy;
}

// The CF_UNICODETEXT up to the first NUL, in UTF-8 with a spare byte. A lone surrogate becomes
// U+FFFD, which, like every character that code page 932 lacks, is shown as 〓.
char* CopyClipboardUnicodeAsUtf8(size_t* n) {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return nullptr;
  const SIZE_T size = GlobalSize(data) / sizeof(WCHAR);
  const WCHAR* text = size ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
  if (!text) return nullptr;
  SIZE_T length = 0;
  while (length < size && text[length]) ++length;
  char* copy = nullptr;
  // Three bytes of UTF-8 at most per UTF-16 unit; the length stays far below INT_MAX in practice,
  // and a text that does not is refused rather than cut.
  if (length <= 0x10000000) {
    const int units = static_cast<int>(length);
    const int bytes =
        units ? WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr) : 0;
    if (units == 0 || bytes > 0) {
      copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bytes) + 1));
      if (copy && bytes &&
          WideCharToMultiByte(CP_UTF8, 0, text, units, copy, bytes, nullptr, nullptr) != bytes) {
        HeapFree(GetProcessHeap(), 0, copy);
        copy = nullptr;
      }
      *n = static_cast<size_t>(bytes);
    }
  }
  GlobalUnlock(data);
  return copy;
}


// Each batch goes to the receiver as soon as it is made: the receiver runs before the hand-over
// returns, so nothing waits and no batch outlives the import.
struct ClipboardBatches final : BatchTaker {
  LineBatcher& lines;
  LoadSink& sink;
  UINT load;
  bool dropped = false; // the receiver refused a batch or ended the load

  ClipboardBatches(LineBatcher& l, LoadSink& s, UINT n) : lines(l), sink(s), load(n) {}

  void TakeBatch(LineBatch* batch) override {
    const Delivery delivery = sink.LinesDelivered(load, batch);
    if (delivery == Delivery::Taken) return;
    // Nothing follows it: the blocks it carries may be freed, its lines with them.
    if (delivery == Delivery::Refused) FreeLineBatch(batch);
    StartCarving(lines.carver, lines.allocate);
    lines.ended = dropped = true;
  }
  bool TakesDueBatch() override { return true; }
};

// The clipboard's text in a private copy (UTF-8 when the owner put Unicode text there), or null.
// Another program, or the system's bridge to other clipboards, may hold the clipboard or not yet
// give its data for a moment after it changed: it is asked again for a short while.
char* CopyClipboardText(size_t* n, bool* utf8) {
  constexpr int kTries = 50;
  constexpr DWORD kPause = 10; // ms
  for (int i = 0; i < kTries; ++i) {
    if (i) Sleep(kPause);
    if (!OpenClipboard(nullptr)) continue;
    // Unicode text is read as UTF-8 is, so that a character outside code page 932 shows as 〓
    // and not as the "?" of the system's own conversion to CF_TEXT.
    *utf8 = OriginalTextFormat() == CF_UNICODETEXT;
    char* copy = *utf8 ? CopyClipboardUnicodeAsUtf8(n) : CopyClipboardBytes(n);
    CloseClipboard();
    if (copy) return copy;
  }
  return nullptr;
}

} // namespace

void ImportClipboardText(LoadSink& sink, UINT load, const LoadHooks& hooks) {
  size_t n = 0;
  bool utf8 = false;
  char* copy = CopyClipboardText(&n, &utf8);
  // The reader must not take an empty document for the clipboard's text.
  if (!copy) {
    sink.Failed(load, IDS_CLIPBOARD_UNREADABLE);
    return;
  }
  LineBatcher lines;
  StartBatcher(lines, hooks.allocate);
  lines.context.utf8Document = utf8;
  ClipboardBatches batches(lines, sink, load);
  bool whole = true;
  SplitBuffer(copy, n, [&](char* begin, char* end) {
    whole = whole && TakeLine(lines, batches, begin, end, n - static_cast<size_t>(end - copy));
  });
  if (whole) FinishBatches(lines, batches);
  DropBatch(lines);
  if (!batches.dropped) {
    if (lines.ranOut)
      sink.Stopped(load);
    else if (whole)
      sink.Done(load);
  }
  HeapFree(GetProcessHeap(), 0, copy);
}
