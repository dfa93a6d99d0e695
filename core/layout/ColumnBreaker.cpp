// The column-break rules: kinsoku sets, tab stops, row advance, the column walk and the column
// count of a line.
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/layout/Figures.h"
#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"
#include "core/text/TextLength.h"

namespace {

void BuildTable(KinsokuTable& t, const char* set) {
  t.single.reset();
  t.pair.reset();
  if (!set) return;
  for (const char* s = set; *s; s = NextChar(s)) {
    auto u = reinterpret_cast<const unsigned char*>(s);
    if (IsLeadByte(u[0]))
      t.pair.set(u[0] * 256u + u[1]);
    else
      t.single.set(u[0]);
  }
}

inline bool InTable(const KinsokuTable& t, const char* p) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  return IsLeadByte(u[0]) ? t.pair.test(u[0] * 256u + u[1]) : t.single.test(u[0]);
}

// `top` is the row a column starts at: a run from there has nowhere better to go.
inline bool RunReachesEnd(const KinsokuTable& t, const char* p, int row, int limit, int top = 0) {
  if (row <= top) return false;
  for (const char* q = p; *q && InTable(t, q);) {
    q = NextChar(q);
    if (static_cast<long long>(q - p) + row >= limit) return true;
  }
  return false;
}

inline bool Breaks(const ColumnLayout& l, const char* p, int row, int top = 0) {
  if (RunReachesEnd(l.endTable, p, row, l.rowsInUnits, top)) return true;
  return row >= l.rowsInUnits && !InTable(l.startTable, p);
}

inline int Tab(int w, int row) {
  if (w < 1) w = 1;
  long long ww = w; // w + row must not overflow for any row
  return static_cast<int>(ww * ((ww + row) / ww) - row);
}

inline int Advance(const ColumnLayout& l, const char* p, int row) {
  if (*p == '\t') return row + Tab(l.tabWidth, row);
  return row + (IsLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1);
}

// The rules that keep things whole are rare work beside the walk's every step: kept out of line
// and given the walk's fields by value, so that the step stays small and its state in registers.
#define SENDARA_RARE __attribute__((noinline))

// The note of the walk's line that begins at q, searched from the walk's next note on (q lies
// at or after the walk's place); null where none begins there.
const Note* NoteAt(const ColumnWalk& w, const char* q) {
  if (!w.notes) return nullptr;
  const int32_t offset = static_cast<int32_t>(q - w.line);
  // A gaiji the step stands on has been passed already: look from the note before.
  for (int32_t i = std::max(w.nextNote - 1, 0); i < w.notes->count; ++i) {
    const Note& n = w.notes->items[i];
    if (n.begin == offset) return &n;
    if (n.begin > offset) break;
  }
  return nullptr;
}

// No note begins in [from, to).
inline bool BaseFreeOfNotes(const ColumnWalk& w, const char* from, const char* to) {
  const int32_t a = static_cast<int32_t>(from - w.line), b = static_cast<int32_t>(to - w.line);
  for (int32_t i = std::max(w.nextNote - 1, 0); i < w.notes->count; ++i) {
    const int32_t begin = w.notes->items[i].begin;
    if (begin >= b) return true;
    if (begin >= a) return false;
  }
  return true;
}

// Past the notes that hide at q (not a gaiji, which is a character): they belong to no kinsoku
// set and take no room.
const char* PastHiddenNotes(const ColumnWalk& w, const char* q) {
  for (const Note* n; (n = NoteAt(w, q)) != nullptr && n->kind != NoteKind::Gaiji;)
    q = w.line + n->end;
  return q;
}

// Where the base of the opener begins; the opener itself when it has none. With notes read, a
// gaiji is a character of the base's class of kanji, so a base may end in one
// (疲※［＃…］《ひりゅう》) or hold one.
SENDARA_RARE const char* BaseStartOf(const ColumnWalk& w, const char* opener) {
  const char* line = w.line;
  // A gaiji's note ends in ］: only where one stands before the opener or before the base read
  // from the bytes can a gaiji belong to the base.
  auto closes = [line](const char* c) { return c - line >= 2 && c[-1] == '\x6E' && c[-2] == '\x81'; };
  const int openerAt = static_cast<int>(opener - line);
  if (!w.notes || !closes(opener)) {
    const int base = FindRubyBase(line, openerAt + 2);
    if (base < 0) return opener;
    const bool marked = w.layout->params.notes; // a library text's ｜ (MarkedRubyBase)
    if (!w.notes) return line + (marked ? MarkedRubyBase(line, base, openerAt) : base);
    if (!closes(line + base)) return line + MarkedRubyBase(line, base, openerAt);
  }
  const LineNotes& notes = *w.notes;
  const auto* u = reinterpret_cast<const unsigned char*>(line);
  const int kanji = kClassOther; // 漢
  int at = static_cast<int>(opener - line);
  int baseClass = -1;
  while (at > 0) {
    int from = at - 1;
    int cls = 0;
    bool marker = false;
    const Note* gaiji = nullptr;
    for (int32_t i = 0; i < notes.count && notes.items[i].begin < at; ++i)
      if (notes.items[i].end == at && notes.items[i].kind == NoteKind::Gaiji)
        gaiji = &notes.items[i];
    if (gaiji) {
      from = gaiji->begin;
      cls = kanji;
    } else {
      // The backward rule of FindRubyBase: two bytes where the byte before is a lead byte.
      if (from >= 1 && IsLeadByte(u[from - 1])) --from;
      cls = at - from == 2 ? CharClass(u[from], u[from + 1]) : CharClass(u[from], 0);
      marker = at - from == 2 && IsRubyMarker(line + from);
    }
    if (baseClass < 0) {
      baseClass = cls; // the character before the opener always belongs to the base
    } else if (cls != baseClass || marker) {
      break;
    }
    at = from;
  }
  return line + MarkedRubyBase(line, at, openerAt);
}

// The units of the base from p to the opener, or -1 where it holds a tab, another opener or the
// line's end (a tab's width depends on where it starts), or where stepping whole characters does
// not land on the opener (it is then no 《 of this line). A gaiji is a cell; other notes and
// markers take none. `cells`, where given, is set to the characters it holds (a gaiji one).
int BaseUnits(const ColumnWalk& w, const char* p, const char* opener, int* cells = nullptr) {
  int width = 0;
  int count = 0;
  const char* c = p;
  // Notes are looked for only where one begins before the opener.
  const bool notes = w.notes && !BaseFreeOfNotes(w, p, opener);
  while (c < opener) {
    if (const Note* n = notes ? NoteAt(w, c) : nullptr) {
      if (n->kind == NoteKind::Gaiji) {
        width += 2;
        ++count;
      }
      c = w.line + n->end;
      continue;
    }
    if (IsRubyOpen(c) || !*c || *c == '\t') return -1;
    if (!IsRubyMarker(c)) {
      width += IsLeadByte(static_cast<unsigned char>(*c)) ? 2 : 1;
      ++count;
    }
    c = NextChar(c);
  }
  if (cells) *cells = count;
  return c == opener ? width : -1;
}

// A base that fits in a column is never broken: the column breaks before the base when, begun
// at `row`, it would cross the column end. A base longer than a column breaks as any text, and
// so does one holding a tab.
// `top` is the row a column starts at: the base fits where it fits below it.
SENDARA_RARE bool BaseCrossesEnd(const ColumnWalk& w, const char* p, const char* opener, int row,
                                 int limit, int top) {
  const int width = BaseUnits(w, p, opener);
  return width >= 0 && width <= limit - top && row + width > limit;
}

// …, ‥ and ― come in pairs (……, ‥‥, ――) that are never split: the column breaks before the
// first of a pair that would cross the column end. In a longer run the pairs count from its
// start.
inline unsigned PairCode(const char* p) {
  if (p[0] != '\x81') return 0;
  const unsigned second = static_cast<unsigned char>(p[1]);
  return second == 0x63 || second == 0x64 || second == 0x5C ? 0x8100u + second : 0;
}

// `top` is the row a column starts at.
SENDARA_RARE bool PairCrossesEnd(const char* p, int row, int limit, int top, unsigned lastCode,
                                 int run) {
  const unsigned code = PairCode(p);
  if (PairCode(p + 2) != code) return false;
  if (code == lastCode && run % 2 == 1) return false; // the second of a pair
  return limit - top >= 4 && row + 4 > limit;
}

// With notes on, ／＼ and ／″＼ are one mark of two cells (〳〵, 〴〵), never split either.
inline bool IsSlash(const char* p) { return p[0] == '\x81' && p[1] == '\x5E'; }

SENDARA_RARE bool RepeatCrossesEnd(const char* p, int row, int limit, int top) {
  bool voiced = false;
  if (RepeatMarkAt(p, p + strnlen(p, 6), &voiced) == 0) return false;
  return limit - top >= 4 && row + 4 > limit;
}

// The layout is passed apart from the walk, so that a loop over one line (CountColumns) keeps it
// in registers instead of reading it through the walk at every step. `top` is the row a new
// column starts at: 0 but where notes indent the line; `limit` is the column end, the height but
// where a raise from the foot holds.
//
// The rules that keep things whole apply where a column holds something already. Without tabs a
// base's width in units is at most its length in bytes: only a base that begins less than the
// column's room before the opener can cross the column end.
inline __attribute__((always_inline)) bool KeepsWhole(ColumnWalk& w, const ColumnLayout& l,
                                                      const char* p, int top, int limit) {
  if (w.opener && p < w.opener && w.row + (w.opener - p) > limit) {
    if (!w.baseStart) w.baseStart = BaseStartOf(w, w.opener);
    if (p == w.baseStart && BaseCrossesEnd(w, p, w.opener, w.row, limit, top)) return true;
  }
  if (PairCode(p) != 0 && PairCrossesEnd(p, w.row, limit, top, w.pairCode, w.pairRun)) return true;
  return l.params.notes && !w.raw && IsSlash(p) && RepeatCrossesEnd(p, w.row, limit, top);
}

// Ruby spacing (see ColumnWalk). A ruby's units: its bytes at half a ruby cell each, in units of
// half a text cell, as the painter sets them.
inline bool SpacesRuby(const ColumnLayout& l) {
  return l.params.textHalf > 0 && l.params.rubyHalf > 0;
}

// The units a ruby of `bytes` bytes takes.
inline int RubyUnits(const ColumnLayout& l, long bytes) {
  if (bytes < ColumnLayout::kRubyTable) return l.rubyUnits[bytes];
  const long h = l.params.textHalf;
  return static_cast<int>(std::min<long>((bytes * l.params.rubyHalf + h - 1) / h, 1 << 20));
}

// The kana and punctuation a longer ruby may overhang: hiragana, katakana, ー, 、。，．・：；？！
// and the brackets and quotes (not 《 》, which are markup).
bool TakesOverhang(const char* p) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  if (!IsLeadByte(u[0]) || !IsTrailByte(u[1])) return false;
  const unsigned code = u[0] * 256u + u[1];
  if (IsHiraganaCode(code) || IsKatakanaCode(code)) return true;
  if (code == 0x815B || (code >= 0x8141 && code <= 0x8149)) return true;
  return code >= 0x8165 && code <= 0x817A && code != 0x8173 && code != 0x8174;
}

// The rest of ReadOpener, for a ruby longer than the kanji before its opener.
SENDARA_RARE void ReadOpenerBase(ColumnWalk& w);

// The opener's base and the room its ruby needs, read once when the walk finds the opener.
// Inline up to the common answer: a ruby no longer than the kanji before it needs no room.
inline __attribute__((always_inline)) void ReadOpener(ColumnWalk& w) {
  w.spaceBase = false;
  w.baseUnits = -1;
  w.rubyNeed = 0;
  w.rubyClose = nullptr;
  const char* opener = w.opener;
  if (!opener || opener == w.line) return;
  const char* r = opener + 2;
  while (*r && !IsRubyClose(r)) r = NextChar(r);
  w.rubyClose = r;
  w.rubyNeed = RubyUnits(*w.layout, r - (opener + 2));
  // Most bases are kanji: a run of two-byte characters whose lead bytes are 0x88 and up is of
  // the kanji class, and no note begins in it (a note begins with 0x81 or a letter). The three
  // characters before the opener are tested without branches, which a base's varying length
  // would mispredict.
  auto u = reinterpret_cast<const unsigned char*>(w.line);
  const long k = opener - w.line - 1;
  if (k >= 5) {
    auto kanji = [u](long at) -> unsigned {
      const unsigned a = u[at - 1], b = u[at];
      return ((a - 0x88u <= 0x9Fu - 0x88u) | (a - 0xE0u <= 0xFCu - 0xE0u)) &
             ((b - 0x40u <= 0x7Eu - 0x40u) | (b - 0x80u <= 0xFCu - 0x80u));
    };
    const unsigned c0 = kanji(k), c1 = c0 & kanji(k - 2), c2 = c1 & kanji(k - 4);
    if (static_cast<int>(2 * (c0 + c1 + c2)) >= w.rubyNeed) return;
  }
  ReadOpenerBase(w);
}

// Whether a ｜ may stand in the walk's line: its bytes looked for once a walk, sixteen at a time.
bool LineMayHoldMarker(ColumnWalk& w) {
  if (w.markers < 0) {
    w.markers = 0;
    for (const char* q = w.line; (q = FindByteInText(q, '\x62')) != nullptr; ++q)
      if (q > w.line && q[-1] == '\x81') {
        w.markers = 1;
        break;
      }
  }
  return w.markers > 0;
}

void ReadOpenerBase(ColumnWalk& w) {
  const ColumnLayout& l = *w.layout;
  const char* opener = w.opener;
  // A ruby no longer than the run of one class before the opener (as FindRubyBase reads it
  // backwards, no ｜ and no symbol, where a note's ］ would be) needs no room, and its base is
  // found only where a rule asks for it. Only a few characters are looked at.
  {
    auto u = reinterpret_cast<const unsigned char*>(w.line);
    long i = opener - w.line - 1;
    int cls = -1;
    long bytes = 0;
    int chars = 0;
    bool ended = i < 0; // the run ends where FindRubyBase ends the base
    while (i >= 0 && bytes < w.rubyNeed) {
      const bool two = i >= 1 && IsLeadByte(u[i - 1]);
      const long from = two ? i - 1 : i;
      // Most bases are kanji: a lead byte from 0x84 on with its trail is of the kanji class.
      const int c = two && u[from] >= 0x84 && IsTrailByte(u[i]) ? kClassOther
                    : two                                      ? CharClass(u[from], u[from + 1])
                                                               : CharClass(u[from], 0);
      if (c == kClassSymbol || c == kClassSpace || (cls >= 0 && c != cls)) {
        ended = cls >= 0; // a change of class, as FindRubyBase reads it; a symbol run is its own
        break;
      }
      cls = c;
      bytes += i - from + 1;
      ++chars;
      i = from - 1;
      ended = i < 0;
    }
    // The base reaches as far at least: with no note in it, its units are its bytes.
    const bool free = !w.notes || BaseFreeOfNotes(w, opener - bytes, opener);
    if (bytes >= w.rubyNeed && free) return;
    // The whole run read, with no note in it nor a gaiji's ］ before it: it is the base, each
    // byte a unit (the run holds no tab, which is a space, nor 《, which is a symbol).
    const char* start = opener - bytes;
    const int openerAt = static_cast<int>(opener - w.line);
    if (ended && free && bytes > 0 &&
        (!w.notes || !(start - w.line >= 2 && start[-1] == '\x6E' && start[-2] == '\x81')) &&
        (!l.params.notes || !LineMayHoldMarker(w) ||
         MarkedRubyBase(w.line, static_cast<int>(start - w.line), openerAt) == start - w.line)) {
      w.baseStart = start;
      if (start < w.next) return;
      w.baseUnits = static_cast<int>(bytes);
      w.baseCells = chars;
      w.spaceBase = true; // bytes < rubyNeed
      return;
    }
  }
  w.baseStart = BaseStartOf(w, opener);
  // A base the walk has passed already (one reaching back into an annotation) is none.
  if (w.baseStart >= opener || w.baseStart < w.next) return;
  w.baseUnits = BaseUnits(w, w.baseStart, opener, &w.baseCells);
  w.spaceBase = w.baseUnits > 0 && w.rubyNeed > w.baseUnits;
}

// Whether the ruby may overhang the character before the base at p, which stands at `row`
// (where the column holds something already): kana or punctuation, no note's end, its ruby
// side free.
bool OverhangsBefore(const ColumnWalk& w, const char* p, int row) {
  const char* c = p;
  if (c - w.line >= 2 && IsRubyMarker(c - 2)) c -= 2;
  if (c - w.line < 2 || w.rubyEnd > row - 2) return false; // its whole cell free
  if (!IsLeadByte(static_cast<unsigned char>(c[-2])) || !TakesOverhang(c - 2)) return false;
  // A note's end: its ］, or the 〕 of an accent run.
  if (w.notes && c[-2] == '\x81' && (c[-1] == '\x6E' || c[-1] == '\x7A')) {
    const int32_t at = static_cast<int32_t>(c - w.line);
    for (int32_t i = 0; i < w.notes->count && w.notes->items[i].begin < at; ++i)
      if (w.notes->items[i].end == at) return false;
  }
  return true;
}

// Whether the ruby may overhang the character after its annotation: kana or punctuation that
// begins no base of its own.
bool OverhangsAfter(const ColumnWalk& w) {
  const char* close = w.rubyClose ? w.rubyClose : SkipRubyAnnotation(w.opener, nullptr);
  if (!*close) return false;
  const char* q = close + 2;
  if (!TakesOverhang(q) || PastHiddenNotes(w, q) != q || NoteAt(w, q)) return false;
  // It begins a base where the run of its class from it, with no marker, ends at a 《.
  auto u = reinterpret_cast<const unsigned char*>(q);
  const int cls = CharClass(u[0], u[1]);
  const char* c = q;
  for (; *c && !IsRubyMarker(c) && !IsRubyOpen(c); c = NextChar(c)) {
    auto v = reinterpret_cast<const unsigned char*>(c);
    if (CharClass(v[0], IsLeadByte(v[0]) ? v[1] : 0) != cls) break;
  }
  return !IsRubyOpen(c);
}

// The units spread over a base of `base` units whose ruby needs `need`, begun at `row`, and what
// the ruby overhangs: before where `before` allows, after where `after` allows and the unit
// after the base lies in the column.
// The units are whole cells, so that the text after the base keeps its place in the cells.
int SpreadUnits(int base, int need, int row, int limit, bool before, bool& after) {
  const int shortBy = need - base - (before ? 1 : 0);
  auto cells = [](int units) { return std::max(0, units + (units & 1)); };
  int extra = cells(shortBy - (after ? 1 : 0));
  if (after && static_cast<long long>(row) + base + extra + 1 > limit) {
    after = false;
    extra = cells(shortBy);
  }
  return extra;
}

// At the start of a base whose ruby is longer: where it begins (a column breaks before it when
// the spaced base, begun here, would cross the column end) and its spacing. Returns whether a
// column begins before p; `broke` is what the other rules decided.
SENDARA_RARE bool BeginSpacedBase(ColumnWalk& w, const char* p, bool broke, int top, int limit) {
  w.spaceBase = false;
  const int base = w.baseUnits;
  if (base > limit - top) return broke; // broken as any text: no room is made
  bool after = OverhangsAfter(w);
  const bool afterOk = after;
  int row = broke ? top : w.row;
  bool before = row > top && OverhangsBefore(w, p, row);
  int extra = SpreadUnits(base, w.rubyNeed, row, limit, before, after);
  if (!w.measuring && row > top && static_cast<long long>(row) + base + extra > limit) {
    broke = true;
    row = top;
    before = false;
    after = afterOk;
    extra = SpreadUnits(base, w.rubyNeed, row, limit, before, after);
  }
  if (!w.measuring) extra = std::min(extra, limit - top - base);
  w.spacedEnd = w.opener;
  w.padTotal = extra;
  w.padCells = std::max(w.baseCells, 1);
  w.padCell = 0;
  w.padGiven = 0;
  w.spanFrom = row;
  w.spanBefore = before ? 1 : 0;
  w.spanAfter = after ? 1 : 0;
  return broke;
}

// The units before the next character of the spaced base: 1:2:1 spreads the total over the
// gaps before, between and after its characters.
inline int PadBefore(ColumnWalk& w) {
  const long long n = w.padCells;
  const int k = std::min(w.padCell, w.padCells - 1);
  const int upTo = static_cast<int>((w.padTotal * (1LL + 2 * k) + n) / (2 * n));
  const int pad = std::max(0, upTo - w.padGiven);
  w.padGiven += pad;
  ++w.padCell;
  return pad;
}

// An annotation's rows, once the walk has reached it at p (its 《).
SENDARA_RARE void FinishAnnotation(ColumnWalk& w, const char* p) {
  w.baseSpan = 0;
  if (p == w.spacedEnd) {
    w.at = w.row;
    w.row += std::max(0, w.padTotal - w.padGiven); // the space after the base
    w.spacedEnd = nullptr;
    w.baseSpan = w.baseUnits + w.padTotal;
    if (w.columnStart <= w.baseStart) {
      w.baseAt = w.spanFrom;
      w.rubyFrom = w.spanFrom - w.spanBefore;
      w.rubyTo = w.row + w.spanAfter;
      w.rubyEnd = w.rubyTo;
      return;
    }
  } else if (w.counting) {
    // No longer than its base: it takes the base's side, which is all a count needs to know.
    w.rubyEnd = std::max(w.rubyEnd, w.row);
    return;
  } else if (p == w.opener) {
    if (!w.baseStart) w.baseStart = BaseStartOf(w, p);
    if (w.baseUnits < 0 && w.baseStart < p) w.baseUnits = BaseUnits(w, w.baseStart, p);
    w.baseSpan = std::max(w.baseUnits, 0);
    if (w.baseUnits >= 0 && w.baseStart < p && w.columnStart <= w.baseStart) {
      w.baseAt = w.rubyFrom = w.row - w.baseUnits;
      w.rubyTo = w.row;
      w.rubyEnd = std::max(w.rubyEnd, w.rubyTo);
      return;
    }
  }
  w.baseAt = -1; // begun in an earlier column: its ruby runs on to this column's top
  w.rubyFrom = 0;
  w.rubyTo = w.row;
  w.rubyEnd = std::max(w.rubyEnd, w.row);
}

// Left ruby. The next left ruby note from index i on whose target the walk has not passed (the
// walk stands at `at`): a forward note or a range's end that names its ruby.
void FindLeftNote(ColumnWalk& w, int32_t i, const char* at) {
  w.leftNote = nullptr;
  w.leftTarget = nullptr;
  for (; i < w.notes->count; ++i) {
    const Note& n = w.notes->items[i];
    if (n.effect != NoteEffect::LeftRuby || n.textBegin < 0 || n.textEnd <= n.textBegin ||
        (n.kind != NoteKind::Forward && n.kind != NoteKind::RangeEnd) || n.targetBegin < 0 ||
        n.targetEnd <= n.targetBegin || w.line + n.targetBegin < at)
      continue;
    w.leftNote = &n;
    w.leftTarget = w.line + n.targetBegin;
    return;
  }
}

// The units of a left ruby's target from p to `end`, its characters in `cells`; markup takes
// none, a gaiji a cell. -1 where it holds a tab or the line's end, or is longer than `most`.
int TargetUnits(const ColumnWalk& w, const char* p, const char* end, int most, int* cells) {
  int width = 0, count = 0;
  for (const char* c = p; c < end;) {
    if (!*c || *c == '\t' || width > most) return -1;
    if (const Note* n = NoteAt(w, c)) {
      if (n->kind == NoteKind::Gaiji) {
        width += 2;
        ++count;
      }
      c = w.line + n->end;
    } else if (IsRubyOpen(c)) {
      c = SkipRubyAnnotation(c, nullptr);
      if (*c) c += 2;
    } else if (IsRubyMarker(c)) {
      c += 2;
    } else {
      width += IsLeadByte(static_cast<unsigned char>(*c)) ? 2 : 1;
      ++count;
      c = NextChar(c);
    }
  }
  *cells = count;
  return width;
}

// At the first placed item of a left ruby's target: where it begins, and where its ruby is
// longer, its spacing in whole cells, spread 1:2:1 as a right ruby's base is (a right ruby's
// base begun here too takes the larger of the two). Returns whether a column begins before p.
SENDARA_RARE bool BeginLeftTarget(ColumnWalk& w, const char* p, bool broke, int top, int limit) {
  const Note& n = *w.leftNote;
  w.leftOf = &n;
  w.leftBegun = p;
  w.leftTarget = nullptr;
  w.leftTargetEnd = w.line + n.targetEnd;
  w.leftSpaced = false;
  int cells = 0;
  const int units = TargetUnits(w, p, w.leftTargetEnd, limit - top, &cells);
  const int need = RubyUnits(*w.layout, n.textEnd - n.textBegin);
  int row = !broke ? w.row : w.footRow >= 0 ? w.footRow : top; // where the walk will place p
  if (units >= 0 && need > units) {
    int extra = need - units;
    extra += extra & 1;
    const bool sharing = w.spacedEnd && w.padCell == 0 && w.baseStart == p;
    const bool sameBase = sharing && (w.leftTargetEnd == w.spacedEnd ||
                                      (w.rubyClose && *w.rubyClose && w.leftTargetEnd == w.rubyClose + 2));
    if (sameBase) {
      extra = std::max(extra, w.padTotal);
      if (!w.measuring && row > top && static_cast<long long>(row) + units + extra > limit) {
        broke = true;
        row = top;
        w.spanBefore = 0;
      }
      if (!w.measuring) extra = std::min(extra, limit - top - units);
      w.padTotal = std::max(w.padTotal, extra);
      w.spanFrom = row;
    } else if (!w.spacedEnd) {
      if (!w.measuring && row > top && static_cast<long long>(row) + units + extra > limit) {
        broke = true;
        row = top;
      }
      if (!w.measuring) extra = std::min(extra, limit - top - units);
      bool spaced = true;
      if (w.opener == w.leftTargetEnd) {
        // Ending at its right ruby's 《, which ends the spacing as a spaced base's does.
        if (!w.baseStart) w.baseStart = BaseStartOf(w, w.opener);
        spaced = w.baseStart == p;
        w.baseUnits = units;
      } else {
        w.leftSpaced = true;
      }
      if (spaced) {
        w.spacedEnd = w.opener == w.leftTargetEnd ? w.opener : w.leftTargetEnd;
        w.padTotal = extra;
        w.padCells = std::max(cells, 1);
        w.padCell = 0;
        w.padGiven = 0;
        w.spanFrom = row;
        w.spanBefore = w.spanAfter = 0;
      }
    }
  }
  w.leftStart = row;
  return broke;
}

// At the first item at or after a left ruby's target end: the space after the target, and the
// rows its ruby takes, centred on the target, which the column's side keeps.
SENDARA_RARE void ReachLeftEnd(ColumnWalk& w, const char* p) {
  if (w.leftSpaced && w.spacedEnd) {
    w.row += std::max(0, w.padTotal - w.padGiven);
    w.spacedEnd = nullptr;
  }
  w.leftSpaced = false;
  w.leftTargetEnd = nullptr;
  const Note& n = *w.leftOf;
  w.leftEnded = &n;
  const int need = RubyUnits(*w.layout, n.textEnd - n.textBegin);
  int from = 0, to = w.row;
  w.leftFrom = w.leftTo = 0;
  if (w.leftStart >= 0) {
    // The target's room where the ruby fits in it; else the ruby centred on it, in the column.
    from = w.leftStart;
    to = w.row;
    if (need > to - from) {
      from = std::max(0, std::min(from + (to - from - need) / 2, w.layout->rowsInUnits - need));
      to = from + need;
    }
    w.leftFrom = from;
    w.leftTo = to;
  }
  if (w.sideTo <= w.sideFrom) {
    w.sideFrom = from;
    w.sideTo = to;
  } else {
    w.sideFrom = std::min(w.sideFrom, from);
    w.sideTo = std::max(w.sideTo, to);
  }
  FindLeftNote(w, static_cast<int32_t>(&n - w.notes->items) + 1, p);
}

// In a column after one with left ruby, a right ruby's base at p begins below the rows those
// rubies take where its ruby would meet them. Returns the row it begins at; where it stands at
// its column's top (`begun`) it moves only where it then fits above the column end, and its
// spacing, begun at p, moves with it.
SENDARA_RARE int ClearOfLeft(ColumnWalk& w, const char* p, bool begun, int limit) {
  if (!w.opener || p >= w.opener || w.row >= w.clearTo) return w.row;
  if (!w.baseStart) w.baseStart = BaseStartOf(w, w.opener);
  if (p != w.baseStart) return w.row;
  const int base = BaseUnits(w, p, w.opener);
  if (base < 0) return w.row;
  const bool spacing = w.spacedEnd == w.opener && w.padCell == 0;
  const int span = std::max(base + (spacing ? w.padTotal : 0), w.rubyNeed) +
                   (w.rubyNeed > base ? 1 : 0);
  if (w.row + span <= w.clearFrom) return w.row;
  if (!begun) return w.clearTo;
  if (w.clearTo + span > limit) return w.row;
  const int by = w.clearTo - w.row;
  if (spacing) {
    w.spanFrom += by;
    w.spanBefore = 0;
  }
  if (w.leftBegun == p && w.leftTargetEnd) w.leftStart += by;
  return w.clearTo;
}

// A new column begins at p: the left rubies of the one before become what its ruby keeps clear
// of.
inline void BeginColumn(ColumnWalk& w, const char* p) {
  w.columnStart = p;
  w.clearFrom = w.sideFrom;
  w.clearTo = w.sideTo;
  w.sideFrom = w.sideTo = 0;
  w.rubyEnd = w.clearTo > w.clearFrom ? w.clearTo : -1;
  if (w.leftTargetEnd && w.leftBegun < p) w.leftStart = -1;
}

// The line-end rule at an opening bracket p (a member of the end set), with the column holding
// something already: the bracket, with the end-set characters directly after it, never ends a
// column. Nor does it stay behind when what follows it moves whole to the next column (a ruby
// base, a pair, a repeat mark): the run goes with it, where both fit in a column. Hidden notes
// and markers between them are nothing of either.
SENDARA_RARE bool OpeningBreaks(ColumnWalk& w, const ColumnLayout& l, const char* p, int top,
                                int limit) {
  int width = 0;
  const char* q = p;
  for (;;) {
    q = PastHiddenNotes(w, q);
    if (!*q || !InTable(l.endTable, q)) break;
    width += IsLeadByte(static_cast<unsigned char>(*q)) ? 2 : 1;
    if (w.row + width >= limit) return true;
    q = NextChar(q);
  }
  while (!w.raw && IsRubyMarker(q)) q = PastHiddenNotes(w, q + 2);
  const int at = w.row + width;
  const int below = top + width; // the run at the next column's top
  if (w.opener && q < w.opener && at + (w.opener - q) + w.rubyNeed > limit) {
    if (!w.baseStart) w.baseStart = BaseStartOf(w, w.opener);
    if (q == w.baseStart && w.spaceBase) {
      // The spaced base, its ruby overhanging the bracket before it.
      const int base = w.baseUnits;
      bool after = OverhangsAfter(w);
      const int extra = SpreadUnits(base, w.rubyNeed, at, limit, true, after);
      if (base + extra <= limit - below && at + base + extra > limit) return true;
    } else if (q == w.baseStart && BaseCrossesEnd(w, q, w.opener, at, limit, below)) {
      return true;
    }
  }
  if (PairCode(q) != 0 && PairCrossesEnd(q, at, limit, below, 0, 0)) return true;
  return l.params.notes && !w.raw && IsSlash(q) && RepeatCrossesEnd(q, at, limit, below);
}

// The break test of the walk at p. (BreaksBefore is the test without the walk's look-ahead.)
inline __attribute__((always_inline)) bool WalkBreaks(ColumnWalk& w, const ColumnLayout& l,
                                                      const char* p, int top, int limit) {
  if (w.row > top && InTable(l.endTable, p) && OpeningBreaks(w, l, p, top, limit)) return true;
  return w.row >= limit && !InTable(l.startTable, p);
}

// A break at an annotation or a marker that only markup follows would begin a column holding
// nothing: the line ends in the column it fills.
SENDARA_RARE bool OnlyMarkupFollows(const ColumnWalk& w, const char* p) {
  for (const char* q = p; *q;) {
    if (IsRubyOpen(q)) {
      q = SkipRubyAnnotation(q, nullptr);
      if (*q) q += 2;
    } else if (IsRubyMarker(q)) {
      q += 2;
    } else {
      const char* past = PastHiddenNotes(w, q);
      if (past == q) return false;
      q = past;
    }
  }
  return true;
}

// SkipRubyAnnotation, the annotation's end known where the walk read its opener already.
inline const char* SkipAnnotation(ColumnWalk& w, const char* p) {
  if (p == w.opener && w.rubyClose) {
    w.ruby = p + 2;
    return w.rubyClose;
  }
  return SkipRubyAnnotation(p, &w.ruby);
}

// What the rules remember of a placed character.
inline __attribute__((always_inline)) void NotePlaced(ColumnWalk& w, const char* q) {
  const unsigned code = PairCode(q);
  if (code != 0 || w.pairCode != 0) {
    w.pairRun = code != 0 && code == w.pairCode ? w.pairRun + 1 : 1;
    w.pairCode = code;
  }
}

// The next opener, once the walk has passed the one it knew.
inline __attribute__((always_inline)) void PassOpener(ColumnWalk& w) {
  if (w.opener && w.next > w.opener) {
    w.opener = FindRubyOpenBytes(w.next);
    w.baseStart = nullptr;
    if (SpacesRuby(*w.layout)) ReadOpener(w);
  }
}

// Steps the characters from w.next on that no rule acts on (see ruledTable), while each begins
// above the column end and before `stop` (null: none) and the base start a rule may keep whole.
// Each takes a row per byte, so the row keeps its distance from the byte position: the run's
// length is bounded before it starts, and no character of it breaks.
inline __attribute__((always_inline)) void RunUnruled(ColumnWalk& w, const ColumnLayout& l,
                                                      const char* stop) {
  const char* p = w.next;
  const int limit = l.rowsInUnits;
  long room = limit - w.row;
  if (room <= 0) return;
  if (stop && stop - p < room) room = stop - p;
  if (w.spacedEnd) return; // each character of a spaced base steps alone
  if (w.opener) {
    const char* bound = w.opener;
    if (w.spaceBase && w.baseStart >= p) bound = w.baseStart;
    // KeepsWhole's test: a base beginning in the run could cross the column end.
    if (w.row + (w.opener - p) > limit) {
      if (!w.baseStart) w.baseStart = BaseStartOf(w, w.opener);
      if (w.baseStart >= p) bound = w.baseStart;
    }
    if (bound - p < room) room = bound - p;
  }
  auto u = reinterpret_cast<const unsigned char*>(p);
  const auto* from = u;
  while (room > 0) {
    const unsigned a = u[0];
    if (IsLeadByte(static_cast<unsigned char>(a))) {
      if (l.ruledTable.pair.test(a << 8 | u[1])) break;
      u += 2;
      room -= 2;
    } else {
      if (l.ruledTable.single.test(a)) break;
      ++u;
      --room;
    }
  }
  if (u == from) return;
  w.row += static_cast<int>(u - from);
  w.next = reinterpret_cast<const char*>(u);
  if (w.pairCode != 0) { // as NotePlaced after a character of no pair
    w.pairCode = 0;
    w.pairRun = 1;
  }
  PassOpener(w); // an opener inside a character, stepped over
}

inline __attribute__((always_inline)) bool PlainStep(ColumnWalk& w, const ColumnLayout& l,
                                                     int top = 0) {
  const char* p = w.next;
  if (!p || !*p) return false;
  const int limit = l.rowsInUnits;
  w.broke = WalkBreaks(w, l, p, top, limit);
  if (w.broke && !w.raw && (IsRubyOpen(p) || IsRubyMarker(p)) && OnlyMarkupFollows(w, p))
    w.broke = false;
  if (w.spaceBase && p == w.baseStart && !IsRubyOpen(p) && !IsRubyMarker(p))
    w.broke = BeginSpacedBase(w, p, w.broke, top, limit);
  if (!w.broke && w.row > top) w.broke = KeepsWhole(w, l, p, top, limit);
  if (w.broke) {
    w.row = top;
    BeginColumn(w, p);
  }
  const char* q = p;
  w.ruby = nullptr;
  if (!w.raw && IsRubyOpen(p)) q = SkipAnnotation(w, p);
  w.placed = !w.ruby && (w.raw || !IsRubyMarker(q));
  if (w.placed && w.spacedEnd && p < w.spacedEnd) w.row += PadBefore(w);
  w.at = w.row;
  if (w.placed) {
    w.row = Advance(l, q, w.row);
    NotePlaced(w, q);
  } else if (w.ruby && SpacesRuby(l)) {
    if (w.counting && p != w.spacedEnd) {
      w.baseSpan = 0; // FinishAnnotation's answer to a count
      w.rubyEnd = std::max(w.rubyEnd, w.row);
    } else {
      FinishAnnotation(w, p);
    }
  }
  w.item = q;
  w.next = NextChar(q);
  PassOpener(w);
  return true;
}

// The walk with notes. Notes hide; a gaiji and a 縦中横 take one cell; 字下げ starts each column
// lower; 地付き and 字上げ pad the row so that the rest of the line ends at the foot.

enum : uint8_t {
  kHasHeading = 1,
  kHasTcy = 2,
  kHeadingBlock = 4,
  kHasVoicedRepeat = 8,
  kHasFigure = 16
};

// Units of a count of cells, kept so that at least one cell of the column remains.
int CellUnits(const ColumnLayout& l, int cells) {
  return std::max(0, std::min(2 * cells, l.rowsInUnits - 2));
}

// 縦中横 takes one to four half-width characters or two full-width digits.
bool FitsOneCell(const char* p, const char* end) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  const long n = end - p;
  if (n == 4 && u[0] == 0x82 && u[2] == 0x82 && u[1] >= 0x4F && u[1] <= 0x58 && u[3] >= 0x4F &&
      u[3] <= 0x58)
    return true; // ０..９ twice
  if (n < 1 || n > 4) return false;
  for (long i = 0; i < n; ++i)
    if (u[i] < 0x21 || u[i] == 0x7F || u[i] == 0xA0 || IsLeadByte(u[i]) || u[i] >= 0xE0)
      return false;
  return true;
}

// The end of the 縦中横 whose target begins at offset `at`, or null.
const char* TcyAt(const ColumnWalk& w, int32_t at) {
  const Note* note = NoteOver(*w.notes, NoteCover::TateChuYoko, at);
  if (!note || note->targetBegin != at) return nullptr;
  return FitsOneCell(w.line + note->targetBegin, w.line + note->targetEnd)
             ? w.line + note->targetEnd
             : nullptr;
}

bool InHeading(const ColumnWalk& w, int32_t at) {
  if (w.lineFlags & kHeadingBlock) return true;
  return (w.lineFlags & kHasHeading) && NoteOver(*w.notes, NoteCover::Heading, at) != nullptr;
}

// The ／″ of a voiced repeat mark ／″＼ at p: one cell, as the ／ of ／＼ is, so that the mark
// takes two.
bool OpensVoicedRepeat(const char* p) {
  bool voiced = false;
  return RepeatMarkAt(p, p + strnlen(p, 6), &voiced) == 6;
}

bool NotedStep(ColumnWalk& w);

// A note that may be a picture's: hidden, standing alone.
inline bool MayPlacePicture(const Note& n) {
  return n.kind == NoteKind::Line && n.effect == NoteEffect::None;
}

int FigureColumns(const ColumnLayout& l, const FigureNote& f) {
  return LayoutFigureBox(l, f).columns;
}

// The next column of a figure whose first the walk placed: a whole column of its own.
bool FigurePart(ColumnWalk& w) {
  --w.partsLeft;
  ++w.part;
  w.ruby = nullptr;
  w.kind = WalkItem::Figure;
  w.item = w.line + w.note->begin;
  w.broke = true;
  w.placed = true;
  w.bold = false;
  w.at = 0;
  w.row = w.layout->rowsInUnits;
  if (w.partsLeft == 0) w.footRow = w.top; // the text after it begins a new column
  w.sideFrom = w.sideTo = w.clearFrom = w.clearTo = 0;
  return true;
}

// The units the rest of the line takes from the walk's place on, unbroken; bound + 1 where it
// takes more, which is all a caller needs to know: the measure stops there, so that a line of
// many 地付き notes costs each of them a column's measure, not the rest of the line. A measure
// that reaches the line's end tells `restEmpty` where the last of the line to take room ends:
// nothing after it takes any, whatever the state of the walk there.
int RestUnits(const ColumnWalk& w, int bound, const char*& restEmpty) {
  if (w.restEmpty && w.next >= w.restEmpty) return 0;
  ColumnWalk m = w;
  m.measuring = true;
  m.footRow = -1;
  const int from = m.row;
  const char* roomEnd = m.next;
  for (int row = m.row; NotedStep(m); row = m.row) {
    if (m.row != row) roomEnd = m.next;
    if (m.row - from > bound) return bound + 1;
  }
  restEmpty = roomEnd;
  return m.row - from;
}

// The rest of the line from the walk's place ends `raise` cells above the foot: pads the row, or
// where the rest does not fit in what is left of the column, begins it in the next column. A
// rest longer than a column ends each of its columns there, its last one padded to it.
void AlignFoot(ColumnWalk& w, int raise) {
  if (w.measuring) return;
  w.foot = w.layout->rowsInUnits;
  w.footColumns = false;
  const int limit = std::max(w.layout->rowsInUnits - CellUnits(*w.layout, raise), w.top + 2);
  // Longer than the room below the nearer of the row and the top, its length matters no more.
  const int width = RestUnits(w, limit - std::min(w.row, w.top), w.restEmpty);
  if (width <= 0) return;
  if (w.row + width <= limit) {
    w.row = std::max(w.row, limit - width);
  } else if (w.top + width <= limit) {
    w.footRow = limit - width;
  } else {
    w.foot = limit;
    w.footColumns = true;
  }
}

bool NotedStep(ColumnWalk& w) {
  w.leftEnded = nullptr;
  if (w.partsLeft > 0) return FigurePart(w);
  const char* p = w.next;
  if (!p || !*p) return false;
  // Over a raised rest of several columns each new column measures what is left.
  ColumnWalk before;
  if (w.footColumns && !w.measuring) before = w;
  const LineNotes& notes = *w.notes;
  const int32_t offset = static_cast<int32_t>(p - w.line);
  while (w.nextNote < notes.count && notes.items[w.nextNote].begin < offset) ++w.nextNote;
  const Note* note = w.nextNote < notes.count && notes.items[w.nextNote].begin == offset
                         ? &notes.items[w.nextNote]
                         : nullptr;
  if (w.leftTargetEnd && p >= w.leftTargetEnd && !IsRubyOpen(p)) ReachLeftEnd(w, p);
  w.ruby = nullptr;
  w.item = p;
  w.at = w.row;
  w.note = note;
  FigureNote figure;
  const bool picture = note && (w.lineFlags & kHasFigure) && MayPlacePicture(*note) &&
                       ReadFigureNote(w.line, note->begin, note->end, &figure);
  if (picture && !IsInlinePicture(figure)) {
    // A figure: its first column, begun anew unless nothing stands in this one yet.
    ++w.nextNote;
    w.kind = WalkItem::Figure;
    w.ruby = nullptr;
    w.bold = false;
    w.placed = true;
    w.broke = !w.measuring && (w.row > w.top || w.footRow >= 0);
    if (w.broke) BeginColumn(w, p);
    w.footRow = -1;
    w.part = 0;
    w.partsLeft = w.measuring ? 0 : FigureColumns(*w.layout, figure) - 1;
    w.at = 0;
    w.row = w.layout->rowsInUnits;
    if (w.partsLeft == 0 && !w.measuring) w.footRow = w.top;
    w.next = w.line + note->end;
    PassOpener(w);
    return true;
  }
  if (note && note->kind != NoteKind::Gaiji && !picture) {
    // Markup sits with the character before it: it never begins a column.
    ++w.nextNote;
    w.broke = false;
    w.placed = false;
    w.kind = WalkItem::Note;
    w.bold = false;
    w.next = w.line + note->end;
    PassOpener(w);
    if (note->effect == NoteEffect::Foot && note->kind == NoteKind::Line)
      AlignFoot(w, note->number);
    w.at = w.row;
    return true;
  }
  const char* q = p;
  const char* next = nullptr;
  int units = 0;
  w.kind = WalkItem::Text;
  if (note) { // a gaiji, or a small picture in one cell as a gaiji
    ++w.nextNote;
    w.kind = picture ? WalkItem::Picture : WalkItem::Gaiji;
    next = w.line + note->end;
    units = 2;
  } else if (IsRubyOpen(p)) {
    q = SkipAnnotation(w, p);
  } else if ((w.lineFlags & kHasTcy) && (next = TcyAt(w, offset)) != nullptr) {
    w.kind = WalkItem::Tcy;
    units = 2;
  } else if ((w.lineFlags & kHasVoicedRepeat) && OpensVoicedRepeat(p)) {
    next = p + 4;
    units = 2;
  }
  w.placed = !w.ruby && !IsRubyMarker(q);
  if (w.measuring) {
    w.broke = false;
    if (w.spaceBase && p == w.baseStart && w.placed) BeginSpacedBase(w, p, false, w.top, w.foot);
    if (w.leftTarget && w.placed && p >= w.leftTarget) BeginLeftTarget(w, p, false, w.top, w.foot);
  } else if (w.placed && w.footRow >= 0) {
    w.broke = true;
  } else if (w.kind == WalkItem::Picture) {
    // Its ［ is markup, in no kinsoku set: the cell breaks only where it would cross the end.
    w.broke = w.row > w.top && w.row + units > w.layout->rowsInUnits;
  } else {
    const ColumnLayout& l = *w.layout;
    if (w.clearTo > w.clearFrom && w.placed) w.row = ClearOfLeft(w, p, false, w.foot);
    w.broke = WalkBreaks(w, l, p, w.top, w.foot);
    if (w.broke && !w.placed && OnlyMarkupFollows(w, p)) w.broke = false;
    if (w.spaceBase && p == w.baseStart && w.placed && !w.leftSpaced)
      w.broke = BeginSpacedBase(w, p, w.broke, w.top, w.foot);
    // As the plain step does; a 縦中横 is one cell, which nothing keeps whole, and a gaiji may
    // begin a ruby base.
    if (!w.broke && w.kind != WalkItem::Tcy && w.row > w.top)
      w.broke = KeepsWhole(w, l, p, w.top, w.foot);
  }
  if (!w.measuring && w.leftTarget && w.placed && p >= w.leftTarget)
    w.broke = BeginLeftTarget(w, p, w.broke, w.top, w.foot);
  if (w.broke) {
    w.row = w.footRow >= 0 && w.placed ? w.footRow : w.top;
    if (w.placed) w.footRow = -1;
    if (w.footColumns && w.placed && !w.measuring) {
      const int width = RestUnits(before, w.foot - w.top, w.restEmpty);
      if (w.top + width <= w.foot) w.row = std::max(w.row, w.foot - width);
    }
    BeginColumn(w, p);
    if (w.clearTo > w.clearFrom && w.placed && !w.measuring) w.row = ClearOfLeft(w, p, true, w.foot);
  }
  if (w.placed && w.spacedEnd && p < w.spacedEnd) w.row += PadBefore(w);
  w.at = w.row;
  if (w.placed) {
    w.row = units ? w.row + units : Advance(*w.layout, q, w.row);
    NotePlaced(w, w.kind == WalkItem::Text ? q : p);
  } else if (w.ruby && SpacesRuby(*w.layout)) {
    FinishAnnotation(w, p);
    if (w.leftTargetEnd && p >= w.leftTargetEnd) ReachLeftEnd(w, p);
  }
  w.item = w.kind == WalkItem::Text ? q : p;
  w.bold = InHeading(w, offset);
  w.next = next ? next : NextChar(q);
  PassOpener(w);
  return true;
}

inline bool Step(ColumnWalk& w, const ColumnLayout& l) {
  if (w.notes) return NotedStep(w);
  return PlainStep(w, l);
}

} // namespace

void BuildColumnLayout(ColumnLayout& layout, const LayoutParams& params) noexcept {
  layout.params = params;
  BuildTable(layout.startTable, params.startSet);
  BuildTable(layout.endTable, params.endSet);
  KinsokuTable& ruled = layout.ruledTable;
  ruled = layout.endTable;
  ruled.single.set(0);
  ruled.single.set('\t');
  for (unsigned lead = 0; lead < 256; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0; trail < 256; ++trail)
      if (!IsTrailByte(static_cast<unsigned char>(trail))) ruled.pair.set(lead << 8 | trail);
  }
  for (unsigned code : {0x8173u, 0x8162u, 0x8163u, 0x8164u, 0x815Cu}) // 《 ｜ … ‥ ―
    ruled.pair.set(code);
  if (params.notes) ruled.pair.set(0x815Eu); // ／, which may open a repeat mark
  // A height below 2 units would break before a line's first character, a tab width below 1
  // would divide by zero.
  layout.rowsInUnits = params.rowsInUnits < 2 ? 2 : params.rowsInUnits;
  // A tab at least as wide as the column fills the column wherever it starts, so every width
  // from the column height up breaks alike; the height is used for them, which keeps rows far
  // from overflowing and a tab's drawn run within one column.
  layout.tabWidth = params.tabWidth < 1 ? 1 : std::min(params.tabWidth, layout.rowsInUnits);
  layout.params.pageStep = std::max(params.pageStep, 0);
  layout.params.textHalf = std::max(params.textHalf, 0);
  layout.params.rubyHalf = std::max(params.rubyHalf, 0);
  for (int bytes = 0; bytes < ColumnLayout::kRubyTable; ++bytes) {
    const long h = std::max(layout.params.textHalf, 1);
    layout.rubyUnits[bytes] = static_cast<int16_t>(
        std::min<long>((bytes * static_cast<long>(layout.params.rubyHalf) + h - 1) / h, 30000));
  }
}

FigureBox LayoutFigureBox(const ColumnLayout& l, const FigureNote& f) noexcept {
  const int cell = l.params.cellPixels > 0 ? l.params.cellPixels : kPictureBaseCell;
  const int pitch = l.params.pitchPixels > 0 ? l.params.pitchPixels : cell + cell / 2;
  return FigureBoxOf(f, cell, pitch, l.rowsInUnits * cell / 2);
}

bool InKinsokuSet(const char* set, const char* p) noexcept {
  if (!set) return false;
  auto up = reinterpret_cast<const unsigned char*>(p);
  bool lead = IsLeadByte(up[0]);
  for (const char* s = set; *s; s = NextChar(s)) {
    auto us = reinterpret_cast<const unsigned char*>(s);
    if (IsLeadByte(us[0])) {
      // up[1] and us[1] exist: their first bytes are lead bytes, not terminators.
      if (lead && us[0] == up[0] && us[1] == up[1]) return true;
    } else if (!lead && us[0] == up[0]) {
      return true;
    }
  }
  return false;
}

bool OpeningRunReachesEnd(const char* set, const char* p, int row, int limit) noexcept {
  if (row == 0) return false;
  for (const char* q = p; *q && InKinsokuSet(set, q);) {
    q = NextChar(q);
    if (static_cast<long long>(q - p) + row >= limit) return true;
  }
  return false;
}

bool BreaksBefore(const ColumnLayout& layout, const char* p, int row) noexcept {
  return Breaks(layout, p, row);
}

int TabAdvance(int w, int row) noexcept { return Tab(w, row); }

int AdvanceRow(const ColumnLayout& layout, const char* p, int row) noexcept {
  return Advance(layout, p, row);
}

void StartColumnWalk(ColumnWalk& w, const ColumnLayout& layout, const char* line) noexcept {
  w.layout = &layout;
  w.next = line;
  w.item = line;
  w.ruby = nullptr;
  w.row = 0;
  w.broke = false;
  w.placed = false;
  w.kind = WalkItem::Text;
  w.bold = false;
  w.at = 0;
  w.note = nullptr;
  w.notes = nullptr;
  w.line = line;
  w.nextNote = 0;
  w.top = 0;
  w.footRow = -1;
  w.foot = layout.rowsInUnits;
  w.footColumns = false;
  w.measuring = false;
  w.restEmpty = nullptr;
  w.raw = false;
  w.lineFlags = 0;
  w.part = 0;
  w.partsLeft = 0;
  w.opener = line ? FindRubyOpenBytes(line) : nullptr;
  w.baseStart = nullptr;
  w.pairCode = 0;
  w.pairRun = 0;
  w.baseAt = -2;
  w.rubyFrom = w.rubyTo = w.baseSpan = 0;
  w.baseUnits = -1;
  w.rubyNeed = 0;
  w.spaceBase = false;
  w.columnStart = line;
  w.spacedEnd = nullptr;
  w.padTotal = w.padCells = w.padCell = w.padGiven = 0;
  w.spanFrom = w.spanBefore = w.spanAfter = 0;
  w.rubyEnd = -1;
  w.counting = false;
  w.markers = -1;
  w.rubyClose = nullptr;
  w.baseCells = 0;
  w.leftNote = nullptr;
  w.leftTarget = w.leftTargetEnd = nullptr;
  w.leftOf = w.leftEnded = nullptr;
  w.leftBegun = nullptr;
  w.leftStart = -1;
  w.leftSpaced = false;
  w.leftFrom = w.leftTo = 0;
  w.sideFrom = w.sideTo = w.clearFrom = w.clearTo = 0;
  if (SpacesRuby(layout)) ReadOpener(w);
}

void StartLineWalk(ColumnWalk& w, const ColumnLayout& layout, const char* line, uint32_t block,
                   LineNotes& notes) noexcept {
  StartColumnWalk(w, layout, line);
  if (!layout.params.notes || !line) return;
  block = LineBlockState(block, line) & kBlockLayoutBits; // after a block's end note: outside it
  if (UnpackBlockState(block).flags & kBlockLegend) { // the legend stands as written
    w.raw = true;
    w.opener = nullptr; // no ruby: nothing the start read of the first opener stands
    w.baseStart = nullptr;
    ReadOpener(w);
    return;
  }
  ReadNotes(line, notes);
  const bool voiced = FindVoicedRepeat(line) != nullptr;
  if (!block && !voiced && notes.count == 0) return; // walked as without notes
  w.notes = &notes;
  if (SpacesRuby(layout)) {
    ReadOpener(w); // the base through the notes
    FindLeftNote(w, 0, line);
  }
  if (voiced) w.lineFlags |= kHasVoicedRepeat;
  const BlockState b = UnpackBlockState(block);
  int first = b.indent;
  int wrap = b.wrapIndent;
  for (int32_t i = 0; i < notes.count; ++i) {
    const Note& n = notes.items[i];
    if (n.effect == NoteEffect::Heading) w.lineFlags |= kHasHeading;
    if (n.effect == NoteEffect::TateChuYoko) w.lineFlags |= kHasTcy;
    FigureNote figure;
    if (!(w.lineFlags & kHasFigure) && MayPlacePicture(n) &&
        ReadFigureNote(line, n.begin, n.end, &figure))
      w.lineFlags |= kHasFigure;
  }
  // A 字下げ at the head of the line is its own, over the block's.
  if (notes.count && notes.items[0].begin == 0 && notes.items[0].kind == NoteKind::Line &&
      notes.items[0].effect == NoteEffect::Indent) {
    first = notes.items[0].number;
    wrap = notes.items[0].second;
  }
  if (b.flags & kBlockHeadingMask) w.lineFlags |= kHeadingBlock;
  w.row = w.at = CellUnits(layout, first);
  w.top = CellUnits(layout, wrap);
  if (b.flags & kBlockFoot) AlignFoot(w, b.raise);
}

bool StepColumnWalk(ColumnWalk& w) noexcept { return Step(w, *w.layout); }

int CountColumns(const ColumnLayout& layout, const char* line, uint32_t block) noexcept {
  if (!line || !*line) return 1;
  int columns = 1;
  ColumnWalk w;
  LineNotes notes;
  StartLineWalk(w, layout, line, block, notes);
  w.counting = true;
  if (w.notes) {
    const char* voiced = (w.lineFlags & kHasVoicedRepeat) ? FindVoicedRepeat(line) : nullptr;
    for (;;) {
      // Between notes and voiced repeat marks, with nothing pending, a character steps as in the
      // plain walk: the text between the notes of a long paragraph is counted as fast as text
      // without them.
      // Left ruby is the noted step's: its target, its column and the column after it.
      if (!(w.lineFlags & kHasTcy) && w.footRow < 0 && !w.footColumns && w.partsLeft == 0 &&
          !w.leftTargetEnd && w.sideTo <= w.sideFrom && w.clearTo <= w.clearFrom) {
        const char* stop =
            w.nextNote < notes.count ? line + notes.items[w.nextNote].begin : nullptr;
        if (voiced && voiced < w.next) voiced = FindVoicedRepeat(w.next);
        if (voiced && (!stop || voiced < stop)) stop = voiced;
        if (w.leftTarget && (!stop || w.leftTarget < stop)) stop = w.leftTarget;
        for (;;) {
          RunUnruled(w, layout, stop);
          if ((stop && w.next >= stop) || !PlainStep(w, layout, w.top)) break;
          if (w.broke) ++columns;
        }
      }
      if (!NotedStep(w)) break;
      if (w.broke) ++columns;
    }
    return columns + TrailingColumns(w);
  }
  for (;;) {
    RunUnruled(w, layout, nullptr);
    if (!PlainStep(w, layout)) break;
    if (w.broke) ++columns;
  }
  return columns;
}

uint32_t OpeningBlockAfter(const LineRecord* previous) noexcept {
  return previous ? NextBlockState(previous->block, previous->text) : 0;
}
