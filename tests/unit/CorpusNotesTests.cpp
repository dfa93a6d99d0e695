// The notes over every line of the real texts: with notes on, no drawn cell starts a closed note
// the reader kept, and the copy of a whole text equals an independent strip of its notes and ruby.
// Skips when the shared corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "AozoraFiles.h"
#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/PlainText.h"

namespace {

// The independent reading: whole Shift_JIS characters, ruby 《…》 and ｜ dropped, every ［＃
// closed by bracket depth on its line dropped but a gaiji (※ with a note right after it).
bool Lead(unsigned char b) { return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
size_t Next(const std::string& s, size_t i) {
  return Lead(s[i]) && i + 1 < s.size() && Trail(s[i + 1]) ? i + 2 : i + 1;
}
bool At(const std::string& s, size_t i, const char* two) {
  return i + 1 < s.size() && s[i] == two[0] && s[i + 1] == two[1];
}

// The end of the note opening at i (［＃), or npos when it never closes.
size_t ClosedNoteEnd(const std::string& s, size_t i) {
  if (!At(s, i, "\x81\x6D") || !At(s, i + 2, "\x81\x94")) return std::string::npos;
  int depth = 0;
  for (size_t j = i; j < s.size(); j = Next(s, j)) {
    if (At(s, j, "\x81\x6D")) ++depth;
    if (At(s, j, "\x81\x6E") && --depth == 0) return j + 2;
  }
  return std::string::npos;
}

// The offsets of the closed notes of a line (gaiji from their ※), outside ruby annotations.
std::vector<size_t> ClosedNotes(const std::string& s) {
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size();) {
    if (At(s, i, "\x81\x73")) { // 《 … 》
      size_t j = i + 2;
      while (j < s.size() && !At(s, j, "\x81\x74")) j = Next(s, j);
      i = j < s.size() ? j + 2 : j;
      continue;
    }
    size_t end = ClosedNoteEnd(s, i);
    if (end == std::string::npos && At(s, i, "\x81\xA6")) {
      end = ClosedNoteEnd(s, i + 2);
      if (end != std::string::npos) {
        at.push_back(i);
        i = end;
        continue;
      }
    }
    if (end != std::string::npos) {
      at.push_back(i);
      i = end;
      continue;
    }
    i = Next(s, i);
  }
  return at;
}

// Ruby and ｜ dropped from [i, end) of s, appended to out.
void StripRuby(const std::string& s, size_t i, size_t end, std::string& out) {
  while (i < end) {
    if (At(s, i, "\x81\x73")) {
      size_t j = i + 2;
      while (j < s.size() && !At(s, j, "\x81\x74")) j = Next(s, j);
      i = j < s.size() ? j + 2 : j;
      continue;
    }
    const size_t n = Next(s, i);
    if (!At(s, i, "\x81\x62")) out.append(s, i, n - i);
    i = n;
  }
}

// The line as copied: the notes at `broken` (closed, but not notes to the reader) stay text.
std::string Strip(const std::string& s, const std::vector<size_t>& broken) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (std::find(broken.begin(), broken.end(), i) != broken.end()) {
      const size_t start = At(s, i, "\x81\xA6") ? i + 2 : i;
      if (start != i) out.append(s, i, 2); // the ※ of a broken gaiji
      const size_t end = ClosedNoteEnd(s, start);
      StripRuby(s, start, end, out);
      i = end;
      continue;
    }
    if (At(s, i, "\x81\x73")) {
      size_t j = i + 2;
      while (j < s.size() && !At(s, j, "\x81\x74")) j = Next(s, j);
      i = j < s.size() ? j + 2 : j;
      continue;
    }
    if (At(s, i, "\x81\x62")) { // ｜
      i += 2;
      continue;
    }
    if (At(s, i, "\x81\xA6")) {
      const size_t end = ClosedNoteEnd(s, i + 2);
      if (end != std::string::npos) { // a gaiji stays whole, for the clipboard's conversions
        out.append(s, i, end - i);
        i = end;
        continue;
      }
    }
    const size_t end = ClosedNoteEnd(s, i);
    if (end != std::string::npos) {
      i = end;
      continue;
    }
    const size_t n = Next(s, i);
    out.append(s, i, n - i);
    i = n;
  }
  return out;
}

// The bases a ｜ marks: from after the ｜ to the 《 of the annotation it begins, where no 《, 》 or
// ｜ stands between them and the base is short enough to keep whole in a column of `room` units
// (a base's units are at most its bytes) and holds no tab.
std::vector<std::pair<size_t, size_t>> MarkedBases(const std::string& s, size_t room) {
  std::vector<std::pair<size_t, size_t>> bases;
  for (size_t i = 0; i < s.size(); i = Next(s, i)) {
    if (!At(s, i, "\x81\x62")) continue;
    size_t j = i + 2;
    while (j < s.size() && !At(s, j, "\x81\x73") && !At(s, j, "\x81\x74") &&
           !At(s, j, "\x81\x62") && s[j] != '\t')
      j = Next(s, j);
    if (j < s.size() && At(s, j, "\x81\x73") && j > i + 2 && j - (i + 2) <= room)
      bases.push_back({i + 2, j});
  }
  return bases;
}

// The lines of the legend near the head: from the line 【テキスト中に現れる記号について】 right
// after a line of hyphens, before any line holding ［＃, to the next line of hyphens.
std::vector<bool> LegendLines(const std::vector<std::string>& lines) {
  std::vector<bool> legend(lines.size(), false);
  auto rule = [](const std::string& l) {
    return l.size() >= 10 && l.find_first_not_of('-') == std::string::npos;
  };
  const std::string title =
      "\x81\x79\x83\x65\x83\x4C\x83\x58\x83\x67\x92\x86\x82\xC9\x8C\xBB"
      "\x82\xEA\x82\xE9\x8B\x4C\x8D\x86\x82\xC9\x82\xC2\x82\xA2\x82\xC4\x81\x7A";
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1].find("\x81\x6D\x81\x94") != std::string::npos) break;
    if (!rule(lines[i - 1]) || lines[i] != title) continue;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      legend[j] = true;
      if (rule(lines[j])) break;
    }
    break;
  }
  return legend;
}

TEST(CorpusNotesTest, DrawnCellsAndCopiesOfEveryText) {
  const std::vector<std::string> files = AozoraFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus texts in " << AozoraDir();
  LayoutParams params{40, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
  params.notes = true;
  params.pageStep = 20;
  const ColumnLayout layout = MakeLayout(params);
  long notesSeen = 0, brokenSeen = 0, legendLines = 0, markedBases = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::string> lines = SplitLines(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    LineList* list = NewLineList();
    ColumnMap* map = NewColumnMap();
    const LineRecord* previous = nullptr;
    for (const std::string& line : lines) {
      LineRecord* r = Record(line);
      r->block = OpeningBlockAfter(previous);
      AppendNode(list, r);
      previous = r;
    }
    RecountAllColumns(layout, list, map, list);
    const std::vector<bool> legend = LegendLines(lines);
    std::string expected;
    size_t index = 0;
    for (ListNode* node = list->next; node; node = node->next, ++index) {
      const LineRecord* r = LineRecordOf(node);
      const std::string text = r->text;
      if (legend[index]) { // as written
        ++legendLines;
        expected += text;
        if (node->next) expected += "\r\n";
        continue;
      }
      // Every closed note the reader keeps is hidden: no placed cell starts at one.
      LineNotes notes;
      ReadNotes(r->text, notes);
      std::vector<size_t> kept;
      for (int32_t i = 0; i < notes.count; ++i) // an accent run's 〔…〕 is no ［＃ note
        if (notes.items[i].effect != NoteEffect::Accent) kept.push_back(notes.items[i].begin);
      const std::vector<size_t> closed = ClosedNotes(text);
      notesSeen += static_cast<long>(closed.size());
      std::vector<size_t> broken;
      for (size_t at : closed)
        if (std::find(kept.begin(), kept.end(), at) == kept.end()) broken.push_back(at);
      EXPECT_EQ(closed.size(), kept.size() + broken.size()) << "the reader and the strip agree";
      brokenSeen += static_cast<long>(broken.size());
      // A base the library marks with ｜ is one base across changes of class (｜滔々《…》):
      // kept whole, no column begins inside it.
      const auto marked = MarkedBases(text, static_cast<size_t>(params.rowsInUnits));
      markedBases += static_cast<long>(marked.size());
      ColumnWalk w;
      LineNotes walkNotes;
      StartLineWalk(w, layout, r->text, r->block, walkNotes);
      while (StepColumnWalk(w)) {
        if (!w.placed) continue;
        const size_t at = static_cast<size_t>(w.item - r->text);
        if (w.broke) {
          for (const auto& b : marked)
            EXPECT_FALSE(at > b.first && at < b.second)
                << "a column begun inside the base " << text.substr(b.first, b.second - b.first);
        }
        if (std::find(kept.begin(), kept.end(), at) != kept.end()) {
          EXPECT_EQ(w.kind, WalkItem::Gaiji) << "a kept note drawn at byte " << at;
        } else if (At(text, at, "\x81\x6D") && At(text, at + 2, "\x81\x94")) {
          EXPECT_TRUE(ClosedNoteEnd(text, at) == std::string::npos ||
                      std::find(closed.begin(), closed.end(), at) == closed.end() ||
                      std::find(broken.begin(), broken.end(), at) != broken.end())
              << "［＃ drawn outside a broken note at byte " << at;
        }
      }
      expected += Strip(text, broken);
      if (node->next) expected += "\r\n";
    }
    ListNode* last = LastNode(list);
    size_t length = 0;
    char* copy =
        ExtractPlainText(list->next, LineRecordOf(list->next)->text, last, nullptr, &length, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy, length), expected);
    FreeBlock(copy);
    FreeLineList(list);
    FreeColumnMap(map);
  }
  std::printf("closed notes %ld, broken %ld, legend lines %ld, marked bases %ld\n", notesSeen,
              brokenSeen, legendLines, markedBases);
  EXPECT_GT(legendLines, 0) << "the texts' legends were read as written";
  EXPECT_GT(markedBases, 0);
  // The reader keeps nearly every note of real texts: a broken note is a rare fault of a text.
  EXPECT_LT(brokenSeen * 100, notesSeen);
}

} // namespace
