// The plain text of a selection. One walk per line, stepping whole Shift_JIS characters: runs of
// characters that are not markup are copied in one piece, annotations and markers are left out.
#include "interaction/PlainText.h"

#include <cstring>
#include <functional>

#include "layout/Ruby.h"
#include "layout/SjisChar.h"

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

char* AppendLineText(char* output, const char* text, const char* end) noexcept {
  auto p = reinterpret_cast<const unsigned char*>(text);
  auto run = p; // the characters from here to p are copied as one piece
  auto flush = [&](const unsigned char* to) {
    const size_t n = static_cast<size_t>(to - run);
    std::memcpy(output, run, n);
    output += n;
  };
  // A character is taken when its first byte lies at or before the end.
  while (*p != 0 && !(end != nullptr && After(reinterpret_cast<const char*>(p), end))) {
    const unsigned char b = p[0];
    if (b == 0x81 && (p[1] == 0x73 || p[1] == 0x62)) { // 《 or ｜
      flush(p);
      const char* c = reinterpret_cast<const char*>(p);
      if (p[1] == 0x73)
        c = NextChar(SkipRubyAnnotation(c, nullptr)); // past 》, or at the end
      else
        c += 2;
      p = reinterpret_cast<const unsigned char*>(c);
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

char* ExtractLineText(char* output, const char* text, const char* end) noexcept {
  if (text == nullptr) return output;
  if (output == nullptr) {
    output = static_cast<char*>(AllocBlock(std::strlen(text) + 1));
    if (output == nullptr) return nullptr;
  }
  AppendLineText(output, text, end);
  return output;
}

char* ExtractPlainText(ListNode* startLine, const char* startChar, ListNode* endLine,
                       const char* endChar, size_t* length) noexcept {
  if (length != nullptr) *length = 0;
  if (startLine == nullptr || endLine == nullptr) return nullptr;

  const LineRecord* first = LineRecordOf(startLine);
  const char* from = first != nullptr ? StartInLine(first->text, startChar) : startChar;

  if (startLine == endLine) {
    if (from == nullptr) from = "";
    char* text = ExtractLineText(nullptr, from, endChar);
    if (text != nullptr && length != nullptr) *length = std::strlen(text);
    return text;
  }

  // One pass sizes the buffer: every line's text and its CR LF, and the terminator. A start on
  // the list's head (a point before the first column) is no line: nothing precedes the first.
  const bool startIsLine = first != nullptr;
  size_t size = 1;
  for (const ListNode* node = startIsLine ? startLine : startLine->next; node != nullptr;
       node = node->next) {
    const LineRecord* record = LineRecordOf(node);
    size += (record != nullptr ? std::strlen(record->text) : 0) + 2;
    if (node == endLine) break;
  }
  char* buffer = static_cast<char*>(AllocBlock(size));
  if (buffer == nullptr) return nullptr;

  char* out = buffer;
  for (const ListNode* node = startIsLine ? startLine : startLine->next; node != nullptr;
       node = node->next) {
    const LineRecord* record = LineRecordOf(node);
    if (record != nullptr) {
      if (node == endLine)
        out = AppendLineText(out, record->text, endChar);
      else
        out = AppendLineText(out, node == startLine ? from : record->text, nullptr);
    }
    if (node == endLine) break;
    *out++ = '\r';
    *out++ = '\n';
  }
  *out = '\0';
  if (length != nullptr) *length = static_cast<size_t>(out - buffer);
  return buffer;
}
