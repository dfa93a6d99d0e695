// Test helper: a whole text cut into its lines at CR LF, LF and a lone CR, NUL bytes dropped,
// as the layout tests and the layout benchmark read the real texts; and single line records as
// the loader makes them.
#pragma once
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"

inline std::vector<std::string> SplitLines(const std::string& all) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else if (c != '\0') {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

// A line record holding a copy of text, from the lists' heap; the line list's owner frees it.
inline LineRecord* Record(const std::string& text) {
  auto r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  r->text = static_cast<char*>(AllocBlock(text.size() + 1));
  std::memcpy(r->text, text.c_str(), text.size() + 1);
  return r;
}

// The lines of the file at `path`, cut as SplitLines cuts them.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return SplitLines(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// A line list of these lines, each opening in the block the line before it leaves, as the loader
// appends them.
inline LineList* NotedLineList(const std::vector<std::string>& lines) {
  LineList* list = NewLineList();
  const LineRecord* previous = nullptr;
  for (const std::string& line : lines) {
    LineRecord* r = Record(line);
    r->block = OpeningBlockAfter(previous);
    AppendNode(list, r);
    previous = r;
  }
  return list;
}

inline const char* TextOf(const ListNode* node) {
  return static_cast<const LineRecord*>(node->payload)->text;
}

// A line list of `count` copies of the Shift_JIS line `text`, carved as the loader carves them:
// every line shares the first one's record (SameAsLineBefore).
inline LineList* RepeatedLines(const std::string& text, int count) {
  LineCarver carver;
  StartCarving(carver);
  LineBatch* batch = NewLineBatch(count);
  for (int i = 0; i < count; ++i) {
    std::string bytes = text + "\n";
    CarveLine(carver, *batch, &bytes[0], &bytes[0] + text.size(), ENCODING_SHIFT_JIS, nullptr, 0);
    SameAsLineBefore(carver, *batch);
  }
  LineList* lines = NewLineList();
  int32_t appended = 0;
  AppendLineBatch(lines, batch, &appended);
  return lines;
}
