// The note reader against references written here: forward references resolved by a plain
// search of the whole line's drawn characters (with faults put in that the comparison must
// catch), ranges paired on long lines as on short ones, brackets paired after the reader turns
// to its table, and the covers' spans against a reading of every note.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Cp932.h"
#include "core/layout/Notes.h"

namespace {

// The reference walk of drawn characters: 《…》 (to its 》 or the line's end) and ｜ left out, a
// ［＃…］ closed by bracket depth left out, ※ and such a note one character.
struct RefUnit {
  size_t begin, end;
};

size_t RefNoteEnd(const std::string& s, size_t p) {
  if (s.compare(p, 4, "\x81\x6D\x81\x94") != 0) return 0;
  int depth = 1;
  for (size_t q = p + 4; q < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[q]);
    const size_t width = ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) && q + 1 < s.size() ? 2 : 1;
    if (s.compare(q, 2, "\x81\x6D") == 0) ++depth;
    if (s.compare(q, 2, "\x81\x6E") == 0 && --depth == 0) return q + 2;
    q += width;
  }
  return 0;
}

std::vector<RefUnit> RefUnits(const std::string& s) {
  std::vector<RefUnit> units;
  for (size_t p = 0; p < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    const size_t width = ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) && p + 1 < s.size() ? 2 : 1;
    if (s.compare(p, 2, "\x81\x73") == 0) { // 《
      const size_t close = s.find("\x81\x74", p);
      p = close == std::string::npos ? s.size() : close + 2;
      continue;
    }
    if (s.compare(p, 2, "\x81\x62") == 0) { // ｜
      p += 2;
      continue;
    }
    if (const size_t e = RefNoteEnd(s, p)) {
      p = e;
      continue;
    }
    if (s.compare(p, 2, "\x81\xA6") == 0)
      if (const size_t e = RefNoteEnd(s, p + 2)) {
        units.push_back({p, e});
        p = e;
        continue;
      }
    units.push_back({p, p + width});
    p += width;
  }
  return units;
}

// A random line of 猫 犬 鳥, ruby, gaiji, 返り点 and forward references whose quotes are copied
// from anywhere before them (or made up, and so often matching nothing), near and far.
struct Generated {
  std::string line;
  std::vector<size_t> forwards;                 // where each forward reference begins
  std::vector<std::vector<std::string>> quotes; // its quote's characters
};

Generated Generate(std::mt19937& rng, int length) {
  const std::string chars[] = {Sjis("猫"), Sjis("犬"), Sjis("鳥")};
  const std::string ruby = Sjis("《ねこ》");
  const std::string gaiji = Sjis("※［＃「木＋靈」、第3水準1-86-29］");
  const std::string kaeriten = Sjis("［＃レ］");
  Generated g;
  std::vector<std::string> drawn; // the plain characters so far
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int i = 0; i < length; ++i) {
    const int what = pick(100);
    if (what < 70) {
      const std::string& c = chars[pick(3)];
      g.line += c;
      drawn.push_back(c);
    } else if (what < 74) {
      g.line += ruby;
    } else if (what < 76) {
      g.line += gaiji;
      drawn.push_back("");
    } else if (what < 84) {
      g.line += kaeriten;
    } else {
      std::vector<std::string> quote;
      const int m = pick(10) == 0 ? 30 + pick(12) : 1 + pick(4);
      if (pick(3) != 0 && static_cast<int>(drawn.size()) >= m) {
        const int far = pick(4) == 0 ? static_cast<int>(drawn.size()) - m : pick(12);
        const int at = std::max(0, static_cast<int>(drawn.size()) - m - far);
        for (int k = 0; k < m; ++k) quote.push_back(drawn[static_cast<size_t>(at + k)]);
      } else {
        for (int k = 0; k < m; ++k) quote.push_back(chars[pick(3)]);
      }
      bool plain = true;
      for (const std::string& q : quote) plain = plain && !q.empty();
      if (!plain) continue;
      g.forwards.push_back(g.line.size());
      g.quotes.push_back(quote);
      g.line += Sjis("［＃「");
      for (const std::string& q : quote) g.line += q;
      g.line += Sjis("」に傍点］");
    }
  }
  return g;
}

// What the reference and the reader disagree on in one line: a description, empty when they agree.
// Read into `kept` where given, a record other lines were read into before (as the painter's is).
std::string Disagreement(const Generated& g, unsigned mutants, LineNotes* kept = nullptr) {
  const std::vector<RefUnit> units = RefUnits(g.line);
  LineNotes own;
  LineNotes& notes = kept ? *kept : own;
  ReadNotesWith(g.line.c_str(), notes, mutants);
  int32_t at = 0;
  for (size_t f = 0; f < g.forwards.size(); ++f) {
    const size_t begin = g.forwards[f];
    const std::vector<std::string>& quote = g.quotes[f];
    size_t before = 0;
    while (before < units.size() && units[before].end <= begin) ++before;
    long found = -1;
    for (long j = static_cast<long>(before) - static_cast<long>(quote.size()); j >= 0 && found < 0;
         --j) {
      size_t k = 0;
      while (k < quote.size() &&
             g.line.compare(units[static_cast<size_t>(j) + k].begin,
                            units[static_cast<size_t>(j) + k].end -
                                units[static_cast<size_t>(j) + k].begin,
                            quote[k]) == 0 &&
             units[static_cast<size_t>(j) + k].end - units[static_cast<size_t>(j) + k].begin ==
                 quote[k].size())
        ++k;
      if (k == quote.size()) found = j;
    }
    while (at < notes.count && notes.items[at].begin < static_cast<int32_t>(begin)) ++at;
    const bool kept = at < notes.count && notes.items[at].begin == static_cast<int32_t>(begin) &&
                      notes.items[at].kind == NoteKind::Forward;
    const std::string where = "the reference at byte " + std::to_string(begin);
    if (found < 0 && kept) return where + " was kept, matching nothing";
    if (found < 0) continue;
    if (!kept) return where + " was left out";
    const RefUnit& first = units[static_cast<size_t>(found)];
    const RefUnit& last = units[static_cast<size_t>(found) + quote.size() - 1];
    if (notes.items[at].targetBegin != static_cast<int32_t>(first.begin) ||
        notes.items[at].targetEnd != static_cast<int32_t>(last.end))
      return where + " has target " + std::to_string(notes.items[at].targetBegin) + " for " +
             std::to_string(first.begin);
  }
  // The emphasis over each offset: the latest note whose target holds it.
  for (int32_t offset = 0; offset < static_cast<int32_t>(g.line.size()); ++offset) {
    const Note* expected = nullptr;
    for (int32_t i = 0; i < notes.count; ++i)
      if (notes.items[i].effect == NoteEffect::Emphasis && notes.items[i].targetBegin <= offset &&
          offset < notes.items[i].targetEnd)
        expected = &notes.items[i];
    if (NoteOver(notes, NoteCover::Emphasis, offset) != expected)
      return "the emphasis over byte " + std::to_string(offset) + " differs";
  }
  return "";
}

TEST(NoteReaderTest, ForwardReferencesAgreeWithAPlainSearchAndTheFaultsShow) {
  std::mt19937 rng(20270103);
  std::vector<Generated> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(Generate(rng, 20 + static_cast<int>(rng() % 700)));
  for (const Generated& g : lines) {
    const std::string d = Disagreement(g, 0);
    ASSERT_EQ(d, "") << g.line.size() << " bytes";
  }
  // Read one after another into one record, lines of many notes and of few: the room kept from
  // the lines before (the notes' and the spans') holds nothing of theirs.
  // Shortest first, so that the room grows, then as generated.
  std::vector<const Generated*> order;
  for (const Generated& g : lines) order.push_back(&g);
  std::stable_sort(order.begin(), order.end(), [](const Generated* a, const Generated* b) {
    return a->line.size() < b->line.size();
  });
  for (const Generated& g : lines) order.push_back(&g);
  LineNotes kept;
  for (const Generated* g : order) {
    const std::string d = Disagreement(*g, 0, &kept);
    ASSERT_EQ(d, "") << g->line.size() << " bytes, read into a kept record";
  }
  // Each fault the reader could have must change some answer.
  for (unsigned mutant : {kMutantNoRingFallback, kMutantFarFirst, kMutantRingOldest}) {
    bool caught = false;
    for (const Generated& g : lines) caught = caught || !Disagreement(g, mutant).empty();
    EXPECT_TRUE(caught) << "mutant " << mutant << " passed";
  }
}

std::string Describe(const std::string& line, int32_t shift) {
  LineNotes notes;
  ReadNotes(line.c_str(), notes);
  std::string s;
  for (int32_t i = 0; i < notes.count; ++i) {
    const Note& n = notes.items[i];
    s += std::to_string(static_cast<int>(n.kind)) + " " +
         std::to_string(static_cast<int>(n.effect)) + " " + std::to_string(n.begin + shift) + "-" +
         std::to_string(n.end + shift) + " > " +
         std::to_string(n.targetBegin < 0 ? -1 : n.targetBegin + shift) + " pair " +
         std::to_string(n.pair) + "\n";
  }
  return s;
}

// A long line of closed ranges pairs as each of its pieces does alone, though the reader pairs it
// by its stacks of suffixes and not by looking back from each end.
TEST(NoteReaderTest, ManyRangesPairAsTheirPiecesDo) {
  const std::string pieces[] = {
      Sjis("［＃傍点］猫［＃傍点終わり］"),
      Sjis("［＃白丸傍点］犬［＃傍点終わり］"),
      Sjis("［＃太字］［＃傍点］猫［＃傍点終わり］鳥［＃太字終わり］"),
      Sjis("［＃左にルビ付き］猫［＃左に「ね」のルビ付き終わり］"),
      Sjis("［＃中見出し］章［＃中見出し終わり］"),
      Sjis("［＃傍点］猫［＃丸傍点終わり］"),
      Sjis("［＃注］犬［＃終わり］"),
      Sjis("猫［＃「猫」に傍点］"),
  };
  std::mt19937 rng(7);
  std::string line, expected;
  int32_t base = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string& piece = pieces[rng() % 8];
    std::string d = Describe(piece, static_cast<int32_t>(line.size()));
    // Pair indices count in the whole line's notes.
    LineNotes alone;
    ReadNotes(piece.c_str(), alone);
    std::string shifted;
    size_t from = 0;
    for (int32_t k = 0; k < alone.count; ++k) {
      const size_t to = d.find('\n', from);
      std::string row = d.substr(from, to - from);
      const size_t p = row.rfind("pair ");
      const int32_t pair = alone.items[k].pair;
      row = row.substr(0, p) + "pair " + std::to_string(pair < 0 ? -1 : pair + base);
      shifted += row + "\n";
      from = to + 1;
    }
    expected += shifted;
    base += alone.count;
    line += piece;
  }
  EXPECT_EQ(Describe(line, 0), expected);
}

// After the unclosed ［＃ have cost the reader its budget, the notes it finds are those a search
// from each ［ finds: closed ones, nested brackets, notes in quotes.
TEST(NoteReaderTest, BracketsPairedByTheTableAsBySearching) {
  std::string open;
  for (int i = 0; i < 3000; ++i) open += Sjis("［＃");
  const std::string tail = Sjis("猫［＃「猫」に傍点］［＃傍点］犬［＃傍点終わり］［＃「［＃注］犬」"
                                "の注］※［＃「木＋靈」、第3水準1-86-29］");
  const std::string line = open + tail;
  EXPECT_EQ(Describe(line, 0), Describe(tail, static_cast<int32_t>(open.size())));
  LineNotes notes;
  ReadNotes(line.c_str(), notes);
  ASSERT_EQ(notes.count, 5);
  EXPECT_EQ(notes.items[4].kind, NoteKind::Gaiji);
  // A ］ closes the innermost open ［: the last of the unclosed runs is closed by it.
  const std::string closing = open + Sjis("猫］");
  ReadNotes(closing.c_str(), notes);
  ASSERT_EQ(notes.count, 1);
  EXPECT_EQ(notes.items[0].begin, static_cast<int32_t>(open.size() - 4));
}

} // namespace
