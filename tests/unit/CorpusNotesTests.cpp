// The notes over every line of the real texts: with notes on, no drawn cell starts a closed note
// the reader kept, and the copy of a whole text equals an independent strip of its notes and ruby.
// Skips when the shared corpus is absent.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The copy as the clipboard's Unicode text gets it, written from the library's rules alone: a
// gaiji as the character its code names (JIS X 0213 plane-row-cell through the C library's
// EUC-JISX0213 decoder, or U+), 〓 where it names none; an accent run 〔…〕 composed by the
// library's table of marks, its brackets left out; ／＼ and ／″＼ as 〳〵 and 〴〵; every other
// character through the C library's CP932 decoder.
class UnicodeStrip {
public:
  UnicodeStrip()
      : cp932_(iconv_open("UTF-32LE", "CP932")), jis_(iconv_open("UTF-32LE", "EUC-JISX0213")) {}
  ~UnicodeStrip() {
    if (cp932_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cp932_);
    if (jis_ != reinterpret_cast<iconv_t>(-1)) iconv_close(jis_);
  }
  bool Ready() const {
    return cp932_ != reinterpret_cast<iconv_t>(-1) && jis_ != reinterpret_cast<iconv_t>(-1);
  }
  UnicodeStrip(const UnicodeStrip&) = delete;
  UnicodeStrip& operator=(const UnicodeStrip&) = delete;

  // The bytes as code page 932 decodes them, ・ for a character it lacks.
  void Text(const std::string& bytes, std::u32string& out) {
    for (size_t i = 0; i < bytes.size();) {
      const size_t n = Next(bytes, i);
      const std::u32string c = Decode(cp932_, bytes.substr(i, n - i));
      out += c.empty() ? std::u32string(1, U'\u30FB') : c;
      i = n;
    }
  }
  // A written line of the legend, or a line with notes on: its notes stripped (but those at
  // `broken`, which stay text), its ruby and ｜ dropped, gaiji, accent runs and repeat marks as
  // their characters.
  void Line(const std::string& s, const std::vector<size_t>& broken, bool written,
            std::u32string& out) {
    if (written) {
      Text(s, out);
      return;
    }
    for (size_t i = 0; i < s.size();) {
      const bool isBroken = std::find(broken.begin(), broken.end(), i) != broken.end();
      if (isBroken) { // as text, its ruby and ｜ dropped
        const size_t start = At(s, i, "\x81\xA6") ? i + 2 : i;
        if (start != i) Text(s.substr(i, 2), out);
        const size_t end = ClosedNoteEnd(s, start);
        std::string text;
        StripRuby(s, start, end, text);
        Text(text, out);
        i = end;
        continue;
      }
      if (At(s, i, "\x81\x73")) { // 《…》
        size_t j = i + 2;
        while (j < s.size() && !At(s, j, "\x81\x74")) j = Next(s, j);
        i = j < s.size() ? j + 2 : j;
        continue;
      }
      if (At(s, i, "\x81\x62")) { // ｜
        i += 2;
        continue;
      }
      if (At(s, i, "\x81\xA6")) { // ※ and a closed note: a gaiji
        const size_t end = ClosedNoteEnd(s, i + 2);
        if (end != std::string::npos) {
          out += Gaiji(s.substr(i + 6, end - 2 - (i + 6)));
          i = end;
          continue;
        }
      }
      const size_t end = ClosedNoteEnd(s, i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
      if (At(s, i, "\x81\x6B")) { // 〔: an accent run where a letter of it composes
        // Its pieces between the notes in it, which stay notes (hidden, or text where broken).
        std::vector<std::pair<size_t, size_t>> pieces;
        size_t j = i + 2, piece = j;
        while (j < s.size() && !At(s, j, "\x81\x6C") && !At(s, j, "\x81\x6B") &&
               !At(s, j, "\x81\x73")) {
          const size_t gaijiEnd = At(s, j, "\x81\xA6") ? ClosedNoteEnd(s, j + 2) : std::string::npos;
          const size_t noteEnd = gaijiEnd != std::string::npos ? gaijiEnd : ClosedNoteEnd(s, j);
          if (noteEnd == std::string::npos) {
            j = Next(s, j);
            continue;
          }
          pieces.push_back({piece, j});
          pieces.push_back({j, noteEnd}); // a note: odd places
          j = piece = noteEnd;
        }
        pieces.push_back({piece, j});
        std::u32string run;
        bool any = false;
        for (size_t k = 0; k < pieces.size(); ++k) {
          const std::string part = s.substr(pieces[k].first, pieces[k].second - pieces[k].first);
          if (k % 2 == 0)
            any |= Compose(part, run);
          else
            Line(part, std::find(broken.begin(), broken.end(), pieces[k].first) != broken.end()
                           ? std::vector<size_t>{0}
                           : std::vector<size_t>{},
                 false, run);
        }
        if (j < s.size() && At(s, j, "\x81\x6C") && any) {
          out += run;
          i = j + 2;
          continue;
        }
      }
      if (At(s, i, "\x81\x5E")) { // ／＼ and ／″＼
        if (At(s, i + 2, "\x81\x5F")) {
          out += U"\u3033\u3035";
          i += 4;
          continue;
        }
        if (At(s, i + 2, "\x81\x8D") && At(s, i + 4, "\x81\x5F")) {
          out += U"\u3034\u3035";
          i += 6;
          continue;
        }
      }
      const size_t n = Next(s, i);
      Text(s.substr(i, n - i), out);
      i = n;
    }
  }

private:
  static std::u32string Decode(iconv_t cd, const std::string& bytes) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = bytes;
    char32_t buffer[8];
    char* from = &in[0];
    size_t left = in.size();
    char* to = reinterpret_cast<char*>(buffer);
    size_t room = sizeof buffer;
    if (iconv(cd, &from, &left, &to, &room) == static_cast<size_t>(-1) || left != 0) return {};
    return std::u32string(buffer, (sizeof buffer - room) / sizeof(char32_t));
  }
  // The character a gaiji note's body names: the first field after its description that is a
  // code (第3水準1-86-29, 第4水準2-13-28, 1-2-22, U+5F45); 〓 where none is.
  std::u32string Gaiji(const std::string& body) {
    // The description runs to the first 、 outside its 「」.
    size_t field = 0;
    for (int depth = 0; field < body.size(); field = Next(body, field)) {
      if (At(body, field, "\x81\x75")) ++depth;
      if (At(body, field, "\x81\x76") && depth > 0) --depth;
      if (depth == 0 && At(body, field, "\x81\x41")) break;
    }
    while (At(body, field, "\x81\x41")) { // 、
      field += 2;
      size_t end = field;
      while (end < body.size() && !At(body, end, "\x81\x41")) end = Next(body, end);
      std::string f = body.substr(field, end - field);
      const size_t level = f.find("\x90\x85\x8F\x80"); // 第N水準 before the plane
      if (f.compare(0, 2, "\x91\xE6") == 0 && level != std::string::npos) f = f.substr(level + 4);
      int plane = 0, row = 0, cell = 0;
      unsigned cp = 0;
      char tail = 0;
      if ((f.compare(0, 2, "U+") == 0 || f.compare(0, 2, "u+") == 0) &&
          std::sscanf(f.c_str() + 2, "%x%c", &cp, &tail) == 1 && cp > 0 && cp <= 0x10FFFF)
        return std::u32string(1, static_cast<char32_t>(cp));
      if (std::sscanf(f.c_str(), "%d-%d-%d%c", &plane, &row, &cell, &tail) == 3 &&
          (plane == 1 || plane == 2) && row >= 1 && row <= 94 && cell >= 1 && cell <= 94) {
        std::string bytes;
        if (plane == 2) bytes += '\x8F';
        bytes += static_cast<char>(0xA0 + row);
        bytes += static_cast<char>(0xA0 + cell);
        const std::u32string c = Decode(jis_, bytes);
        return c.empty() ? U"\u3013" : c;
      }
      field = end;
    }
    return U"\u3013";
  }
  // The run's letters with their marks composed by the library's table, appended; false when none
  // composes.
  bool Compose(const std::string& run, std::u32string& out) {
    struct Spelled {
      const char* spelling;
      char32_t cp;
    };
    static const Spelled kTable[] = {
        {"AE&", U'\u00C6'}, {"ae&", U'\u00E6'}, {"OE&", U'\u0152'}, {"oe&", U'\u0153'},
        {"s&", U'\u00DF'},  {"!@", U'\u00A1'},  {"?@", U'\u00BF'},
        {"A`", U'\u00C0'},  {"E`", U'\u00C8'},  {"I`", U'\u00CC'},  {"O`", U'\u00D2'},
        {"U`", U'\u00D9'},  {"a`", U'\u00E0'},  {"e`", U'\u00E8'},  {"i`", U'\u00EC'},
        {"o`", U'\u00F2'},  {"u`", U'\u00F9'},  {"A'", U'\u00C1'},  {"E'", U'\u00C9'},
        {"I'", U'\u00CD'},  {"O'", U'\u00D3'},  {"U'", U'\u00DA'},  {"Y'", U'\u00DD'},
        {"a'", U'\u00E1'},  {"e'", U'\u00E9'},  {"i'", U'\u00ED'},  {"o'", U'\u00F3'},
        {"u'", U'\u00FA'},  {"y'", U'\u00FD'},  {"A^", U'\u00C2'},  {"E^", U'\u00CA'},
        {"I^", U'\u00CE'},  {"O^", U'\u00D4'},  {"U^", U'\u00DB'},  {"a^", U'\u00E2'},
        {"e^", U'\u00EA'},  {"i^", U'\u00EE'},  {"o^", U'\u00F4'},  {"u^", U'\u00FB'},
        {"A:", U'\u00C4'},  {"E:", U'\u00CB'},  {"I:", U'\u00CF'},  {"O:", U'\u00D6'},
        {"U:", U'\u00DC'},  {"Y:", U'\u0178'},  {"a:", U'\u00E4'},  {"e:", U'\u00EB'},
        {"i:", U'\u00EF'},  {"o:", U'\u00F6'},  {"u:", U'\u00FC'},  {"y:", U'\u00FF'},
        {"A~", U'\u00C3'},  {"N~", U'\u00D1'},  {"O~", U'\u00D5'},  {"a~", U'\u00E3'},
        {"n~", U'\u00F1'},  {"o~", U'\u00F5'},  {"A&", U'\u00C5'},  {"a&", U'\u00E5'},
        {"C,", U'\u00C7'},  {"c,", U'\u00E7'},  {"O/", U'\u00D8'},  {"o/", U'\u00F8'},
        {"A_", U'\u0100'},  {"E_", U'\u0112'},  {"I_", U'\u012A'},  {"O_", U'\u014C'},
        {"U_", U'\u016A'},  {"a_", U'\u0101'},  {"e_", U'\u0113'},  {"i_", U'\u012B'},
        {"o_", U'\u014D'},  {"u_", U'\u016B'},
    };
    std::u32string composed;
    bool any = false;
    for (size_t i = 0; i < run.size();) {
      const Spelled* hit = nullptr;
      for (const Spelled& t : kTable) // the ligatures come first: AE& is Æ, not A and E&
        if (run.compare(i, std::strlen(t.spelling), t.spelling) == 0) {
          hit = &t;
          break;
        }
      if (hit) {
        composed += hit->cp;
        i += std::strlen(hit->spelling);
        any = true;
        continue;
      }
      const size_t n = Next(run, i);
      Text(run.substr(i, n - i), composed);
      i = n;
    }
    out += composed;
    return any;
  }

  iconv_t cp932_;
  iconv_t jis_;
};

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
    const std::vector<std::string> lines = ReadLines(path);
    LineList* list = NotedLineList(lines);
    ColumnMap* map = NewColumnMap();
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

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The whole text's copy with the notes on, as the clipboard's Unicode text gets it, equals the
// strip above of every line: the legend as written; notes, ruby and ｜ out; gaiji, accent runs
// and repeat marks as their characters. Which closed notes are broken (text after all: a quote
// that matches nothing) the note reader tells; the first test holds the rest of them hidden.
TEST(CorpusNotesTest, TheUnicodeCopyOfEveryTextIsAnIndependentStrip) {
  const std::vector<std::string> files = AozoraFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus texts in " << AozoraDir();
  UnicodeStrip strip;
  if (!strip.Ready()) GTEST_SKIP() << "the C library has no CP932 or EUC-JISX0213 decoder";
  long gaiji = 0, runs = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<std::string> lines = ReadLines(path);
    LineList* list = NotedLineList(lines);
    const std::vector<bool> legend = LegendLines(lines);
    std::u32string expected;
    std::vector<size_t> starts; // where each line begins in `expected`
    for (size_t index = 0; index < lines.size(); ++index) {
      const std::string& text = lines[index];
      std::vector<size_t> broken;
      if (!legend[index]) {
        LineNotes notes;
        ReadNotes(text.c_str(), notes);
        std::vector<size_t> kept;
        for (int32_t i = 0; i < notes.count; ++i)
          if (notes.items[i].effect != NoteEffect::Accent) kept.push_back(notes.items[i].begin);
          else if (notes.items[i].kind == NoteKind::Gaiji) ++runs;
        for (size_t at : ClosedNotes(text)) {
          if (std::find(kept.begin(), kept.end(), at) == kept.end()) broken.push_back(at);
          else if (At(text, at, "\x81\xA6")) ++gaiji;
        }
      }
      starts.push_back(expected.size());
      strip.Line(text, broken, legend[index], expected);
      if (index + 1 < lines.size()) expected += U"\r\n";
    }
    ListNode* last = LastNode(list);
    size_t length = 0;
    unsigned char* written = nullptr;
    char* copy = ExtractPlainText(list->next, LineRecordOf(list->next)->text, last, nullptr, &length,
                                  true, &written);
    ASSERT_NE(copy, nullptr);
    std::vector<char16_t> wide(length + 1);
    const size_t units = CopiedTextToUtf16(copy, length, wide.data(), true, written);
    FreeBlock(copy);
    FreeBlock(written);
    FreeLineList(list);
    std::u32string got;
    for (size_t i = 0; i < units; ++i) {
      const char16_t u = wide[i];
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
        got += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
        ++i;
      } else {
        got += u;
      }
    }
    if (got == expected) continue;
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    const size_t line = static_cast<size_t>(
        std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
    ADD_FAILURE() << "the copy differs from the strip on line " << line << " at character "
                  << at - starts[line - 1] << ": U+" << std::hex
                  << (at < got.size() ? static_cast<unsigned>(got[at]) : 0u) << " where U+"
                  << (at < expected.size() ? static_cast<unsigned>(expected[at]) : 0u) << "\n  copy:  "
                  << Utf8(got.substr(starts[line - 1], at + 40 - starts[line - 1])) << "\n  strip: "
                  << Utf8(expected.substr(starts[line - 1], at + 40 - starts[line - 1]));
  }
  std::printf("gaiji %ld, composed accent letters %ld\n", gaiji, runs);
  EXPECT_GT(gaiji, 0);
  EXPECT_GT(runs, 0);
}

} // namespace
