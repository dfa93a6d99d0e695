// The plain text of a selection. One walk per line, stepping whole Shift_JIS characters: runs of
// characters that are not markup are copied in one piece, annotations and markers are left out.
#include "core/document/List.h"
#include "core/layout/PlainText.h"

#include <cstring>
#include <functional>

#include "core/text/Encoding.h"
#include "core/text/TextLength.h"
#include "core/layout/Gaiji.h"
#include "core/layout/Notes.h"
#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"

namespace {

bool After(const char* a, const char* b) noexcept { return std::greater<const char*>()(a, b); }

// Where the copy of a line begins for a start position p. A start inside a two-byte character
// (the drag leaves ends on a column's last byte) begins at the next character, as the painter
// highlights it; a position outside the text is held to its ends.
const char* StartInLine(const char* text, const char* p) noexcept {
  if (p == nullptr || std::less<const char*>()(p, text)) return text;
  const char* q = text;
  while (*q != '\0' && std::less<const char*>()(q, p)) q = NextChar(q);
  return q;
}

} // namespace

namespace {

// The characters of [text, stop) up to and including the one at `end`, markup left out; `stop`
// null is the terminator. Returns the terminator it wrote.
char* AppendRun(char* output, const char* text, const char* stop, const char* end) noexcept {
  auto p = reinterpret_cast<const unsigned char*>(text);
  auto run = p; // the characters from here to p are copied as one piece
  auto flush = [&](const unsigned char* to) {
    const size_t n = static_cast<size_t>(to - run);
    std::memcpy(output, run, n);
    output += n;
  };
  auto limit = reinterpret_cast<const unsigned char*>(stop);
  // A character is taken when its first byte lies at or before the end.
  while (*p != 0 && !(end != nullptr && After(reinterpret_cast<const char*>(p), end)) &&
         !(limit != nullptr && p >= limit)) {
    const unsigned char b = p[0];
    const char* hidden = b == 0x81 ? HiddenMarkupEnd(reinterpret_cast<const char*>(p)) : nullptr;
    if (hidden != nullptr && hidden != reinterpret_cast<const char*>(p)) { // 《…》 or ｜
      flush(p);
      p = reinterpret_cast<const unsigned char*>(hidden);
      run = p;
    } else if (IsLeadByte(b) && IsTrailByte(p[1])) {
      p += 2;
    } else {
      p += 1;
    }
  }
  flush(p);
  *output = '\0';
  return output;
}

// The same with the line's notes left out but for its gaiji and accent runs, which stay as they
// stand for the clipboard's conversions, or become 〓 (a run without its brackets) with `geta`: `from` lies in `line`, whose notes are read
// whole, since a note may refer to text before the copy's start.
char* AppendNotedText(char* output, const char* line, const char* from, const char* end,
                      bool geta) noexcept {
  LineNotes notes;
  ReadNotes(line, notes);
  const char* p = from;
  for (int32_t i = 0; i < notes.count; ++i) {
    const Note& n = notes.items[i];
    const char* begin = line + n.begin;
    if (line + n.end <= p) continue;
    if (begin >= p) output = AppendRun(output, p, begin, end);
    if (end != nullptr && After(begin, end)) return output;
    if ((n.kind == NoteKind::Gaiji || (n.effect == NoteEffect::Accent && !geta)) && begin >= p) {
      if (geta) {
        *output++ = '\x81'; // 〓, two bytes for the note's eight or more, an accent's two or three
        *output++ = '\xAC';
      } else {
        const size_t length = static_cast<size_t>(n.end - n.begin);
        std::memcpy(output, begin, length);
        output += length;
      }
      *output = '\0';
    }
    p = line + n.end;
  }
  return AppendRun(output, p, nullptr, end);
}

} // namespace

char* AppendLineText(char* output, const char* text, const char* end) noexcept {
  return AppendRun(output, text, nullptr, end);
}

namespace {

// The characters of [from, …) up to and including the one at `end` (null: the terminator), as
// they stand: the legend's lines, drawn as written.
char* AppendWritten(char* output, const char* from, const char* end) noexcept {
  const char* p = from;
  while (*p != '\0' && !(end != nullptr && After(p, end))) p = NextChar(p);
  const size_t n = static_cast<size_t>(p - from);
  std::memcpy(output, from, n);
  output[n] = '\0';
  return output + n;
}

// Whether a line with notes on stands as written.
bool Written(const LineRecord* record, bool notes) noexcept {
  return notes && (UnpackBlockState(record->block).flags & kBlockLegend);
}

} // namespace

char* AppendDrawnText(char* output, const char* line, const char* from, const char* end, bool notes,
                      bool geta) noexcept {
  if (!notes || (!MayHoldNotes(line) && !MayHoldAccents(line))) return AppendRun(output, from, nullptr, end);
  return AppendNotedText(output, line, from, end, geta);
}

char* ExtractLineText(char* output, const char* text, const char* end) noexcept {
  if (text == nullptr) return output;
  if (output == nullptr) {
    output = static_cast<char*>(AllocBlock(TextLength(text) + 1));
    if (output == nullptr) return nullptr;
  }
  AppendLineText(output, text, end);
  return output;
}

size_t PlainTextBound(ListNode* startLine, const char* startChar, ListNode* endLine) noexcept {
  if (startLine == nullptr || endLine == nullptr) return 0;
  const LineRecord* first = LineRecordOf(startLine);
  if (startLine == endLine) {
    const char* from = first != nullptr ? StartInLine(first->text, startChar) : startChar;
    return TextLength(from != nullptr ? from : "") + 1;
  }
  // Every line's text and its CR LF, and the terminator. A start on the list's head (a point
  // before the first column) is no line: nothing precedes the first.
  size_t size = 1;
  for (const ListNode* node = first != nullptr ? startLine : startLine->next; node != nullptr;
       node = node->next) {
    const LineRecord* record = LineRecordOf(node);
    size += (record != nullptr ? TextLength(record->text) : 0) + 2;
    if (node == endLine) break;
  }
  return size;
}

size_t WritePlainText(char* output, ListNode* startLine, const char* startChar, ListNode* endLine,
                      const char* endChar, bool notes, unsigned char** writtenLines) noexcept {
  if (writtenLines != nullptr) *writtenLines = nullptr;
  const LineRecord* first = LineRecordOf(startLine);
  const char* from = first != nullptr ? StartInLine(first->text, startChar) : startChar;
  char* out = output;
  // The lines that stand as written (the legend), marked for the clipboard's conversions.
  size_t lines = 0;
  bool written = false;
  for (const ListNode* node = first != nullptr ? startLine : startLine->next; node != nullptr;
       node = node->next) {
    const LineRecord* record = LineRecordOf(node);
    written = written || (record != nullptr && Written(record, notes));
    ++lines;
    if (node == endLine) break;
  }
  unsigned char* marks = nullptr;
  if (written && writtenLines != nullptr) {
    marks = static_cast<unsigned char*>(AllocBlock(lines));
    *writtenLines = marks;
  }
  if (startLine == endLine) {
    if (from == nullptr) from = "";
    if (first != nullptr && Written(first, notes)) {
      out = AppendWritten(output, from, endChar);
      if (marks != nullptr) marks[0] = 1;
    } else if (first != nullptr) {
      out = AppendDrawnText(output, first->text, from, endChar, notes, false);
    } else {
      out = AppendLineText(output, from, endChar);
    }
    return static_cast<size_t>(out - output);
  }
  size_t line = 0;
  for (const ListNode* node = first != nullptr ? startLine : startLine->next; node != nullptr;
       node = node->next, ++line) {
    const LineRecord* record = LineRecordOf(node);
    if (record != nullptr && Written(record, notes)) {
      if (marks != nullptr) marks[line] = 1;
      out = AppendWritten(out, node == startLine ? from : record->text,
                          node == endLine ? endChar : nullptr);
    } else if (record != nullptr) {
      if (node == endLine)
        out = AppendDrawnText(out, record->text, record->text, endChar, notes, false);
      else
        out = AppendDrawnText(out, record->text, node == startLine ? from : record->text, nullptr,
                              notes, false);
    }
    if (node == endLine) break;
    *out++ = '\r';
    *out++ = '\n';
  }
  *out = '\0';
  return static_cast<size_t>(out - output);
}

char* ExtractPlainText(ListNode* startLine, const char* startChar, ListNode* endLine,
                       const char* endChar, size_t* length, bool notes,
                       unsigned char** writtenLines) noexcept {
  if (writtenLines != nullptr) *writtenLines = nullptr;
  if (length != nullptr) *length = 0;
  const size_t size = PlainTextBound(startLine, startChar, endLine);
  if (size == 0) return nullptr;
  char* buffer = static_cast<char*>(AllocBlock(size));
  if (buffer == nullptr) return nullptr;
  const size_t n =
      WritePlainText(buffer, startLine, startChar, endLine, endChar, notes, writtenLines);
  if (length != nullptr) *length = n;
  return buffer;
}

namespace {

constexpr char kNoteOpen[] = "\x81\x6D\x81\x94"; // ［＃

// The next character; a NUL inside the text is a character of its own here.
const char* Step(const char* p) noexcept { return *p != '\0' ? NextChar(p) : p + 1; }

bool HoldsNoteOpen(const char* p, const char* end) noexcept {
  for (; p + 4 <= end; p = Step(p))
    if (std::memcmp(p, kNoteOpen, 4) == 0) return true;
  return false;
}

// True when an accent run's 〔 stands in [p, end) as a character.
bool HoldsRunOpen(const char* p, const char* end) noexcept {
  for (; p + 2 <= end; p = Step(p))
    if (p[0] == '\x81' && p[1] == '\x6B') return true;
  return false;
}

// Walks the copied text a line at a time, a character at a time, handing `sink` each character as
// stored (Text), each gaiji note's character (Gaiji) and each repeat mark (Repeat). The notes of a
// line are those its note reader finds (a line without ［＃ is not read); any other note passes
// as it stands, a gaiji or repeat mark quoted inside it included. Without `notesOn`, and on the
// lines `writtenLines` marks (the legend, one byte a line of the copy), every character passes as
// it stands.
template <class Sink>
void WalkCopiedText(const char* text, size_t n, bool notesOn, const unsigned char* writtenLines,
                    Sink& sink) noexcept {
  const char* const end = text + n;
  LineNotes notes;
  size_t lineIndex = 0;
  for (const char* line = text; line < end; ++lineIndex) {
    // A line that stands as written holds no note and no repeat mark.
    const bool readNotes = notesOn && !(writtenLines != nullptr && writtenLines[lineIndex]);
    const char* stop = line;
    while (stop < end && *stop != '\r' && *stop != '\n') stop = Step(stop);
    if (stop > end) stop = end;
    notes.count = 0;
    // The note reader takes a terminated line; a copy of this one, only when it may hold notes.
    char* copy = nullptr;
    if (readNotes && (HoldsNoteOpen(line, stop) || HoldsRunOpen(line, stop))) {
      const size_t length = static_cast<size_t>(stop - line);
      copy = static_cast<char*>(AllocBlock(length + 1));
      if (copy != nullptr) {
        std::memcpy(copy, line, length);
        ReadNotes(copy, notes);
      }
    }
    int next = 0; // the next note to look at, in text order
    for (const char* p = line; p < stop;) {
      const int offset = static_cast<int>(p - line);
      while (next < notes.count && notes.items[next].begin < offset) ++next;
      if (next < notes.count && notes.items[next].begin == offset) {
        const Note& note = notes.items[next];
        if (note.kind == NoteKind::Gaiji) {
          sink.Gaiji(GaijiOfUnit(copy, note));
        } else if (note.effect != NoteEffect::Accent) { // an accent run's brackets are left out
          for (const char* q = p; q < line + note.end;) {
            const char* r = Step(q);
            sink.Text(q, static_cast<int>(r - q));
            q = r;
          }
        }
        p = line + note.end;
        continue;
      }
      bool voiced = false;
      if (const int mark = readNotes ? RepeatMarkAt(p, stop, &voiced) : 0) {
        sink.Repeat(p, mark, voiced);
        p += mark;
        continue;
      }
      const char* q = Step(p);
      if (q > stop) q = stop;
      sink.Text(p, static_cast<int>(q - p));
      p = q;
    }
    FreeBlock(copy);
    // The line's end as it stands.
    size_t ends = 0; // line ends passed: empty lines pass here, not as lines of the loop
    for (line = stop; line < end && (*line == '\r' || *line == '\n'); ++line) {
      sink.Text(line, 1);
      if (*line == '\n' || line + 1 >= end || line[1] != '\n') ++ends;
    }
    if (ends > 1) lineIndex += ends - 1;
  }
}

constexpr char16_t kGeta16 = 0x3013;
constexpr char16_t kNoCharacter = 0x30FB; // ・, as Windows decodes what code page 932 lacks

struct Utf16Sink {
  char16_t* out;
  void Put(char32_t c) noexcept {
    if (c >= 0x10000) {
      *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(c);
    }
  }
  void Text(const char* p, int) noexcept {
    int length = 0;
    const char32_t c = UnicodeOfCp932(p, &length);
    Put(c != 0 || *p == 0 ? c : kNoCharacter);
  }
  void Gaiji(const GaijiChar& g) noexcept {
    if (g.count == 0) Put(kGeta16);
    for (int i = 0; i < g.count && i < 2; ++i) Put(g.cp[i]);
  }
  void Repeat(const char*, int, bool voiced) noexcept {
    Put(voiced ? 0x3034 : 0x3033); // 〴 or 〳
    Put(0x3035);                   // 〵
  }
};

struct CodePageSink {
  char* out;
  void Text(const char* p, int n) noexcept {
    std::memcpy(out, p, static_cast<size_t>(n));
    out += n;
  }
  void Gaiji(const GaijiChar& g) noexcept {
    const unsigned code = g.count == 1 ? Cp932OfUnicode(g.cp[0]) : 0;
    if (code >= 0x100) *out++ = static_cast<char>(code >> 8);
    if (code != 0) {
      *out++ = static_cast<char>(code & 0xFF);
    } else {
      *out++ = static_cast<char>(kGetaMark[0]);
      *out++ = static_cast<char>(kGetaMark[1]);
    }
  }
  void Repeat(const char* p, int n, bool) noexcept { Text(p, n); }
};

} // namespace

size_t CopiedTextToUtf16(const char* text, size_t n, char16_t* output, bool notes,
                         const unsigned char* writtenLines) noexcept {
  Utf16Sink sink{output};
  if (text != nullptr) WalkCopiedText(text, n, notes, writtenLines, sink);
  *sink.out = 0;
  return static_cast<size_t>(sink.out - output);
}

size_t CopiedTextToCodePage(const char* text, size_t n, char* output, bool notes,
                            const unsigned char* writtenLines) noexcept {
  CodePageSink sink{output};
  if (text != nullptr) WalkCopiedText(text, n, notes, writtenLines, sink);
  *sink.out = 0;
  return static_cast<size_t>(sink.out - output);
}
