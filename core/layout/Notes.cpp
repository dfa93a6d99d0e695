// The note reader: finds ［＃…］ by bracket depth, stepping whole characters, classifies each note
// by the library's list of notes, pairs ranges, resolves forward references on the text as drawn
// and follows the blocks from line to line.
#include "core/layout/Notes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/document/List.h"
#include "core/layout/Figures.h"
#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"
#include "core/text/TextLength.h"

namespace {

// A Shift_JIS word of whole characters; matching its bytes at a character boundary matches
// its characters.
struct Word {
  const char* bytes;
  int length;
};
template <size_t N> constexpr Word W(const char (&s)[N]) {
  return Word{s, static_cast<int>(N - 1)};
}

constexpr Word kOpen = W("\x81\x6D");                                       // ［
constexpr Word kClose = W("\x81\x6E");                                      // ］
constexpr Word kNoteOpen = W("\x81\x6D\x81\x94");                           // ［＃
constexpr Word kGaijiMark = W("\x81\xA6");                                  // ※
constexpr Word kQuoteOpen = W("\x81\x75");                                  // 「
constexpr Word kQuoteClose = W("\x81\x76");                                 // 」
constexpr Word kComma = W("\x81\x41");                                      // 、
constexpr Word kFrom = W("\x82\xB1\x82\xB1\x82\xA9\x82\xE7");               // ここから
constexpr Word kHere = W("\x82\xB1\x82\xB1\x82\xC5");                       // ここで
constexpr Word kEnd = W("\x8F\x49\x82\xED\x82\xE8");                        // 終わり
constexpr Word kIndent = W("\x8E\x9A\x89\xBA\x82\xB0");                     // 字下げ
constexpr Word kFromTop = W("\x93\x56\x82\xA9\x82\xE7");                    // 天から
constexpr Word kTopNewLine = W("\x89\xFC\x8D\x73\x93\x56\x95\x74\x82\xAB"); // 改行天付き
constexpr Word kWrapping = W("\x90\xDC\x82\xE8\x95\xD4\x82\xB5\x82\xC4");   // 折り返して
constexpr Word kAtFoot = W("\x92\x6E\x95\x74\x82\xAB");                     // 地付き
constexpr Word kFromFoot = W("\x92\x6E\x82\xA9\x82\xE7");                   // 地から
constexpr Word kRaise = W("\x8E\x9A\x8F\xE3\x82\xB0");                      // 字上げ
constexpr Word kSameLine = W("\x93\xAF\x8D\x73");                           // 同行
constexpr Word kWindow = W("\x91\x8B");                                     // 窓
constexpr Word kHeadingWord = W("\x8C\xA9\x8F\x6F\x82\xB5");                // 見出し
constexpr Word kTcy = W("\x8F\x63\x92\x86\x89\xA1");                        // 縦中横
constexpr Word kLeftOf = W("\x82\xCC\x8D\xB6\x82\xC9");                     // の左に
constexpr Word kLeft = W("\x8D\xB6\x82\xC9");                               // 左に
constexpr Word kRubySuffix = W("\x82\xCC\x83\x8B\x83\x72");                 // のルビ
constexpr Word kOriginal = W("\x82\xCD\x92\xEA\x96\x7B\x82\xC5\x82\xCD");   // は底本では
constexpr Word kInRuby = W("\x83\x8B\x83\x72\x82\xCC");                     // ルビの
constexpr Word kSic = W("\x82\xCD\x83\x7D\x83\x7D");                        // はママ
constexpr Word kNoteSuffix = W("\x82\xCC\x92\x8D\x8B\x4C");                 // の注記
constexpr Word kWa = W("\x82\xCD");                                         // は
constexpr Word kNi = W("\x82\xC9");                                         // に

// The range form of a left ruby: ［＃左にルビ付き］X［＃左に「Y」のルビ付き終わり］.
constexpr Word kLeftRubyRange =
    W("\x8D\xB6\x82\xC9\x83\x8B\x83\x72\x95\x74\x82\xAB"); // 左にルビ付き
constexpr Word kRubyRangeSuffix = W("\x82\xCC\x83\x8B\x83\x72\x95\x74\x82\xAB"); // のルビ付き

constexpr Word kPageBreaks[] = {
    W("\x89\xFC\x83\x79\x81\x5B\x83\x57"), // 改ページ
    W("\x89\xFC\x92\x9A"),                 // 改丁
    W("\x89\xFC\x8C\xA9\x8A\x4A\x82\xAB"), // 改見開き
    W("\x89\xFC\x92\x69"),                 // 改段
};
// Levels 1 to 3.
constexpr Word kHeadingLevels[] = {W("\x91\xE5"), W("\x92\x86"), W("\x8F\xAC")}; // 大 中 小
// In NoteMark order.
constexpr Word kMarks[] = {
    W("\x96\x54\x93\x5F"),                         // 傍点
    W("\x94\x92\x83\x53\x83\x7D\x96\x54\x93\x5F"), // 白ゴマ傍点
    W("\x8A\xDB\x96\x54\x93\x5F"),                 // 丸傍点
    W("\x94\x92\x8A\xDB\x96\x54\x93\x5F"),         // 白丸傍点
    W("\x8D\x95\x8E\x4F\x8A\x70\x96\x54\x93\x5F"), // 黒三角傍点
    W("\x94\x92\x8E\x4F\x8A\x70\x96\x54\x93\x5F"), // 白三角傍点
    W("\x93\xF1\x8F\x64\x8A\xDB\x96\x54\x93\x5F"), // 二重丸傍点
    W("\x8E\xD6\x82\xCC\x96\xDA\x96\x54\x93\x5F"), // 蛇の目傍点
    W("\x82\xCE\x82\xC2\x96\x54\x93\x5F"),         // ばつ傍点
};
// In NoteLine order.
constexpr Word kLines[] = {
    W("\x96\x54\x90\xFC"),                 // 傍線
    W("\x93\xF1\x8F\x64\x96\x54\x90\xFC"), // 二重傍線
    W("\x8D\xBD\x90\xFC"),                 // 鎖線
    W("\x94\x6A\x90\xFC"),                 // 破線
    W("\x94\x67\x90\xFC"),                 // 波線
};
// Ranges without a layout of their own yet: never closed, they are broken like the others.
constexpr Word kParenOpen = W("\x81\x69");               // （
constexpr Word kParenClose = W("\x81\x6A");              // ）
constexpr Word kWarichu = W("\x8A\x84\x82\xE8\x92\x8D"); // 割り注
constexpr Word kOtherRanges[] = {
    W("\x91\xBE\x8E\x9A"),                                 // 太字
    W("\x8E\xCE\x91\xCC"),                                 // 斜体
    W("\x89\xA1\x91\x67\x82\xDD"),                         // 横組み
    W("\x8F\xE3\x95\x74\x82\xAB\x8F\xAC\x95\xB6\x8E\x9A"), // 上付き小文字
    W("\x89\xBA\x95\x74\x82\xAB\x8F\xAC\x95\xB6\x8E\x9A"), // 下付き小文字
};
constexpr Word kSteps = W("\x92\x69\x8A\x4B"); // 段階
constexpr Word kSizes[] = {
    W("\x91\xE5\x82\xAB\x82\xC8\x95\xB6\x8E\x9A"), // 大きな文字
    W("\x8F\xAC\x82\xB3\x82\xC8\x95\xB6\x8E\x9A"), // 小さな文字
};
// 返り点: 一 二 三 四 上 中 下 甲 乙 丙 丁 天 地 人 レ.
constexpr Word kKaeriten[] = {W("\x88\xEA"), W("\x93\xF1"), W("\x8E\x4F"), W("\x8E\x6C"),
                              W("\x8F\xE3"), W("\x92\x86"), W("\x89\xBA"), W("\x8D\x62"),
                              W("\x89\xB3"), W("\x95\xB8"), W("\x92\x9A"), W("\x93\x56"),
                              W("\x92\x6E"), W("\x90\x6C"), W("\x83\x8C")};
// Kanji numerals 一 to 九, then 十.
constexpr Word kKanjiDigits[] = {W("\x88\xEA"), W("\x93\xF1"), W("\x8E\x4F"),
                                 W("\x8E\x6C"), W("\x8C\xDC"), W("\x98\x5A"),
                                 W("\x8E\xB5"), W("\x94\xAA"), W("\x8B\xE3")};
constexpr Word kTen = W("\x8F\x5C");

// True when a NUL-terminated text begins with the n bytes of `word`, which holds no NUL: a text
// that ends sooner differs at its terminator. Inline, since the count asks it of every line.
bool BeginsWith(const char* text, const char* word, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i)
    if (text[i] != word[i]) return false;
  return true;
}

// Every word is at least one two-byte character: its first two bytes turn most places away
// before the rest is compared.
bool StartsWith(const char* p, const char* end, Word w) {
  if (end - p < w.length || p[0] != w.bytes[0] || p[1] != w.bytes[1]) return false;
  for (int i = 2; i < w.length; ++i) // words are short: compared here, without a call
    if (p[i] != w.bytes[i]) return false;
  return true;
}

bool Take(const char*& p, const char* end, Word w) {
  if (!StartsWith(p, end, w)) return false;
  p += w.length;
  return true;
}

bool Is(const char* p, const char* end, Word w) {
  return end - p == w.length && StartsWith(p, end, w);
}

// Where `w` begins when [p, end) ends with it at a character boundary; null otherwise.
const char* SuffixAt(const char* p, const char* end, Word w) {
  // The bytes first: most bodies end otherwise, and then no boundary need be stepped to.
  if (end - p < w.length || end[-1] != w.bytes[w.length - 1] || end[-2] != w.bytes[w.length - 2])
    return nullptr;
  const char* q = p;
  while (end - q > w.length) q = NextChar(q);
  return end - q == w.length && StartsWith(q, end, w) ? q : nullptr;
}

template <size_t N> int TakeOneOf(const char*& p, const char* end, const Word (&words)[N]) {
  // The longest match wins, so that 二重傍線 is not read as 二重 and a rest.
  int best = -1;
  for (size_t i = 0; i < N; ++i)
    if (StartsWith(p, end, words[i]) && (best < 0 || words[i].length > words[best].length))
      best = static_cast<int>(i);
  if (best >= 0) p += words[best].length;
  return best;
}

template <size_t N> int WhichIs(const char* p, const char* end, const Word (&words)[N]) {
  const char* q = p;
  int i = TakeOneOf(q, end, words);
  return i >= 0 && q == end ? i : -1;
}

int Capped(int n) { return n > kMaxNoteCells ? kMaxNoteCells : n; }

// Full-width or ASCII digits, or kanji numerals up to 九十九; false when there is no number.
bool TakeNumber(const char*& p, const char* end, int& n) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  n = 0;
  bool any = false;
  for (;;) {
    if (p < end && *p >= '0' && *p <= '9') {
      n = Capped(n * 10 + (*p - '0'));
      ++p;
    } else if (end - p >= 2 && u[0] == 0x82 && u[1] >= 0x4F && u[1] <= 0x58) { // ０..９
      n = Capped(n * 10 + (u[1] - 0x4F));
      p += 2;
    } else {
      break;
    }
    any = true;
    u = reinterpret_cast<const unsigned char*>(p);
  }
  if (any) return true;
  int pending = 0;
  for (;;) {
    int d = TakeOneOf(p, end, kKanjiDigits);
    if (d >= 0) {
      pending = d + 1;
    } else if (Take(p, end, kTen)) {
      n += (pending ? pending : 1) * 10;
      pending = 0;
    } else {
      break;
    }
    any = true;
  }
  n = Capped(n + pending);
  return any;
}

// N字下げ, 天からN字下げ, 改行天付き and 折り返してM字下げ, joined by 、; a 罫囲み among them (a box
// drawn around the block, which takes no room here) is passed over, but alone it is no indent.
bool ParseIndent(const char* p, const char* end, int& first, int& wrap) {
  static constexpr Word kRuledBox = W("\x8C\x72\x88\xCD\x82\xDD"); // 罫囲み
  first = wrap = 0;
  bool wrapSet = false;
  bool indent = false;
  for (;;) {
    int n = 0;
    if (Take(p, end, kRuledBox)) {
      if (p == end) return indent;
      if (!Take(p, end, kComma)) return false;
      continue;
    }
    indent = true;
    if (Take(p, end, kTopNewLine)) {
      first = 0;
    } else if (Take(p, end, kWrapping)) {
      if (!TakeNumber(p, end, n) || !Take(p, end, kIndent)) return false;
      wrap = n;
      wrapSet = true;
    } else {
      Take(p, end, kFromTop);
      if (!TakeNumber(p, end, n) || !Take(p, end, kIndent)) return false;
      first = n;
      if (!wrapSet) wrap = n;
    }
    if (p == end) return true;
    if (!Take(p, end, kComma)) return false;
  }
}

// 地付き (0) or 地からN字上げ (N).
bool ParseFoot(const char* p, const char* end, int& raise) {
  raise = 0;
  if (Is(p, end, kAtFoot)) return true;
  return Take(p, end, kFromFoot) && TakeNumber(p, end, raise) && Take(p, end, kRaise) && p == end;
}

// [同行|窓]{大,中,小}見出し: the level, or 0.
int ParseHeading(const char* p, const char* end, uint8_t& flags) {
  if (Take(p, end, kSameLine))
    flags |= kNoteSameLine;
  else if (Take(p, end, kWindow))
    flags |= kNoteWindow;
  int level = TakeOneOf(p, end, kHeadingLevels);
  return level >= 0 && Is(p, end, kHeadingWord) ? level + 1 : 0;
}

// After a ［ at depth 1: the byte after the matching ］ within [p, end), or null.
const char* MatchClose(const char* p, const char* end) {
  int depth = 1;
  while (p < end && *p) {
    if (StartsWith(p, end, kOpen)) {
      ++depth;
    } else if (StartsWith(p, end, kClose) && --depth == 0) {
      return p + 2;
    }
    p = NextChar(p);
  }
  return nullptr;
}

// At 「: the matching 」 (by 「」 depth) within [p, end), or null.
const char* MatchQuote(const char* p, const char* end) {
  int depth = 0;
  while (p < end && *p) {
    if (StartsWith(p, end, kQuoteOpen)) {
      ++depth;
    } else if (StartsWith(p, end, kQuoteClose) && --depth == 0) {
      return p;
    }
    p = NextChar(p);
  }
  return nullptr;
}

// The first ［＃ from `from` on by its bytes, perhaps inside a character; null when there is none.
// Keyed on the byte 0x6D of ［, which is rare in Japanese text where 0x81 is everywhere.
const char* FindNoteOpenBytes(const char* from) {
  for (const char* q = from; (q = FindByteInText(q, '\x6D')) != nullptr; ++q)
    if (q > from && q[-1] == '\x81' && q[1] == '\x81' && q[2] == '\x94') return q - 1;
  return nullptr;
}

// A note that starts at p and closes before `end`: its end, or null.
const char* NoteAt(const char* p, const char* end) {
  return StartsWith(p, end, kNoteOpen) ? MatchClose(p + 4, end) : nullptr;
}

// The emphasis or side-line word of a whole rest: sets effect and number.
bool ParseMark(const char* p, const char* end, Note& n) {
  int i = WhichIs(p, end, kMarks);
  if (i >= 0) {
    n.effect = NoteEffect::Emphasis;
    n.number = static_cast<int16_t>(i);
    return true;
  }
  i = WhichIs(p, end, kLines);
  if (i >= 0) {
    n.effect = NoteEffect::Sideline;
    n.number = static_cast<int16_t>(i);
    return true;
  }
  return false;
}

void SetRange(int32_t& b, int32_t& e, const char* line, const char* from, const char* to) {
  b = static_cast<int32_t>(from - line);
  e = static_cast<int32_t>(to - line);
}

// Reads a second 「Y」 at p into the note's text range; p moves past it.
bool TakeSecondQuote(const char*& p, const char* end, const char* line, Note& n) {
  if (!StartsWith(p, end, kQuoteOpen)) return false;
  const char* close = MatchQuote(p, end);
  if (!close) return false;
  SetRange(n.textBegin, n.textEnd, line, p + 2, close);
  p = close + 2;
  return true;
}

// What follows the quote of a forward reference.
void ClassifyForward(const char* p, const char* end, const char* line, Note& n) {
  const char* q = p;
  int level = 0;
  if (Take(q, end, kWa)) {
    if ((level = ParseHeading(q, end, n.flags)) > 0) {
      n.effect = NoteEffect::Heading;
      n.number = static_cast<int16_t>(level);
    } else if (Is(q, end, kTcy)) {
      n.effect = NoteEffect::TateChuYoko;
    }
  }
  if (n.effect != NoteEffect::None) return;
  n.flags = 0;
  q = p;
  if (Take(q, end, kNi) && ParseMark(q, end, n)) return;
  q = p;
  if (Take(q, end, kLeftOf)) {
    if (ParseMark(q, end, n)) {
      n.flags |= kNoteLeft;
      return;
    }
    if (TakeSecondQuote(q, end, line, n) && Is(q, end, kRubySuffix)) {
      n.effect = NoteEffect::LeftRuby;
      return;
    }
  }
  q = p;
  if (Is(q, end, kSic)) {
    n.effect = NoteEffect::Editorial;
  } else if (Take(q, end, kOriginal) && TakeSecondQuote(q, end, line, n) && q == end) {
    n.effect = NoteEffect::Editorial;
  } else if (Take(q, end, kNi) && TakeSecondQuote(q, end, line, n) && Is(q, end, kNoteSuffix)) {
    n.effect = NoteEffect::Editorial;
  }
  if (n.effect == NoteEffect::None) n.textBegin = n.textEnd = -1;
}

// 字下げ, 地付き or 字上げ, or a heading: what a line note and a block's start both can be. False
// when the body is none of them.
bool ClassifyShape(const char* p, const char* end, Note& n) {
  int a = 0, b = 0;
  if (ParseIndent(p, end, a, b)) {
    n.effect = NoteEffect::Indent;
    n.number = static_cast<int16_t>(a);
    n.second = static_cast<int16_t>(b);
  } else if (ParseFoot(p, end, a)) {
    n.effect = NoteEffect::Foot;
    n.number = static_cast<int16_t>(a);
  } else if ((a = ParseHeading(p, end, n.flags)) > 0) {
    n.effect = NoteEffect::Heading;
    n.number = static_cast<int16_t>(a);
  } else {
    return false;
  }
  return true;
}

// A body that names no quote and no block.
void ClassifyCommand(const char* line, const char* p, const char* end, Note& n) {
  if (WhichIs(p, end, kPageBreaks) >= 0) {
    n.effect = NoteEffect::PageBreak;
    return;
  }
  if (ClassifyShape(p, end, n)) return;
  if (Is(p, end, kTcy)) {
    n.effect = NoteEffect::TateChuYoko;
  } else if (Is(p, end, kWarichu)) {
    n.effect = NoteEffect::Warichu;
  } else if (end - p > 4 && StartsWith(p, end, kParenOpen) && SuffixAt(p, end, kParenClose)) {
    n.effect = NoteEffect::Okurigana; // （X）: X beside the character before
    n.textBegin = static_cast<int32_t>(p + 2 - line);
    n.textEnd = static_cast<int32_t>(end - 2 - line);
  } else if (Is(p, end, kLeftRubyRange)) {
    n.effect = NoteEffect::LeftRuby; // a range's start: its end names the ruby
  } else {
    n.flags = 0;
    const char* q = p;
    if (Take(q, end, kLeft) && ParseMark(q, end, n)) {
      n.flags |= kNoteLeft;
    } else if (!ParseMark(p, end, n)) {
      const char* r = p;
      while (r < end && TakeOneOf(r, end, kKaeriten) >= 0) {
      }
      if (r == end && r > p) n.effect = NoteEffect::Kaeriten;
    }
  }
}

void ClassifyBlock(const char* p, const char* end, Note& n, bool start) {
  if (Is(p, end, kWarichu)) { // ここから割り注 … ここで割り注終わり: each line a 割り注
    n.effect = NoteEffect::Warichu;
    return;
  }
  if (start) {
    ClassifyShape(p, end, n);
    return;
  }
  if (Is(p, end, kIndent)) {
    n.effect = NoteEffect::Indent;
  } else if (Is(p, end, kAtFoot) || Is(p, end, kRaise)) {
    n.effect = NoteEffect::Foot;
  } else if (SuffixAt(p, end, kHeadingWord)) {
    n.effect = NoteEffect::Heading;
  }
}

// Fields after a gaiji's description: the first that is a character code.
void ClassifyGaiji(const char* p, const char* end, const char* line, Note& n) {
  n.effect = NoteEffect::Gaiji;
  const char* field = nullptr;
  if (StartsWith(p, end, kQuoteOpen)) {
    const char* close = MatchQuote(p, end);
    if (close) {
      SetRange(n.quoteBegin, n.quoteEnd, line, p + 2, close);
      field = close + 2;
    }
  }
  if (!field) { // a description without quotes runs to the first 、
    field = p;
    while (field < end && !StartsWith(field, end, kComma)) field = NextChar(field);
    SetRange(n.quoteBegin, n.quoteEnd, line, p, field);
  }
  while (Take(field, end, kComma)) {
    const char* f = field;
    while (f < end && !StartsWith(f, end, kComma)) f = NextChar(f);
    // 第3水準1-86-29, U+5F45, or plane-row-cell 1-2-22 (a page-line 123-4 has one hyphen).
    int hyphens = 0;
    for (const char* c = field; c < f; ++c) hyphens += *c == '-';
    const bool code = StartsWith(field, f, W("\x91\xE6")) || StartsWith(field, f, W("U+")) ||
                      StartsWith(field, f, W("u+")) ||
                      (hyphens == 2 && *field >= '0' && *field <= '9');
    if (code) {
      SetRange(n.textBegin, n.textEnd, line, field, f);
      return;
    }
    field = f;
  }
}

Note Blank(const char* line, const char* begin, const char* end) {
  Note n{};
  SetRange(n.begin, n.end, line, begin, end);
  n.targetBegin = n.targetEnd = n.quoteBegin = n.quoteEnd = n.textBegin = n.textEnd = -1;
  n.pair = -1;
  n.state = NoteState::Open;
  return n;
}

// A figure's note without a picture's file: a body (入る after it allowed) that ends with 挿絵,
// 写真 or の図, or is 図.
bool NamesFigure(const char* p, const char* end) {
  static constexpr Word kEnter = W("\x93\xFC\x82\xE9");           // 入る
  static constexpr Word kFigureWords[] = {W("\x91\x7D\x8A\x47"),  // 挿絵
                                          W("\x8E\xCA\x90\x5E"),  // 写真
                                          W("\x82\xCC\x90\x7D")}; // の図
  if (const char* enter = SuffixAt(p, end, kEnter)) end = enter;
  if (Is(p, end, W("\x90\x7D"))) return true; // 図
  for (const Word& w : kFigureWords)
    if (SuffixAt(p, end, w)) return true;
  return false;
}

// Classifies the note [begin, end) of `line`.
Note Classify(const char* line, const char* begin, const char* end, bool gaiji) {
  Note n = Blank(line, gaiji ? begin - 2 : begin, end);
  const char* p = begin + 4;
  const char* e = end - 2;
  if (gaiji) {
    n.kind = NoteKind::Gaiji;
    ClassifyGaiji(p, e, line, n);
    return n;
  }
  // A picture's note is hidden wherever it stands: its quote is a caption, not a target. So is
  // a figure's note that names no picture.
  FigureNote figure;
  if (ReadFigureNote(line, n.begin, n.end, &figure) || NamesFigure(p, e)) {
    n.kind = NoteKind::Line;
    return n;
  }
  const char* q = p;
  const bool inRuby = Take(q, e, kInRuby);
  if (StartsWith(q, e, kQuoteOpen)) {
    if (const char* close = MatchQuote(q, e)) {
      SetRange(n.quoteBegin, n.quoteEnd, line, q + 2, close);
      // A reference into a ruby text has no target in the drawn text: it only hides.
      n.kind = inRuby ? NoteKind::Line : NoteKind::Forward;
      ClassifyForward(close + 2, e, line, n);
      if (inRuby) n.effect = NoteEffect::Editorial;
      return n;
    }
  }
  if (Take(q = p, e, kFrom)) {
    n.kind = NoteKind::BlockStart;
    ClassifyBlock(q, e, n, true);
  } else if (Take(q = p, e, kHere) && SuffixAt(q, e, kEnd)) {
    n.kind = NoteKind::BlockEnd;
    ClassifyBlock(q, SuffixAt(q, e, kEnd), n, false);
  } else if (SuffixAt(p, e, kEnd) && Is(p, SuffixAt(p, e, kEnd), kIndent)) {
    n.kind = NoteKind::BlockEnd; // a bare 字下げ終わり ends the indent block
    n.effect = NoteEffect::Indent;
  } else if (const char* stem = SuffixAt(p, e, kEnd)) {
    n.kind = NoteKind::RangeEnd;
    // 左に「Y」のルビ付き終わり closes 左にルビ付き with the ruby Y; without a Y it closes nothing.
    q = p;
    if (Take(q, stem, kLeft) && TakeSecondQuote(q, stem, line, n) &&
        Is(q, stem, kRubyRangeSuffix)) {
      n.effect = NoteEffect::LeftRuby;
    } else {
      n.textBegin = n.textEnd = -1;
      ClassifyCommand(line, p, stem, n);
      if (n.effect == NoteEffect::LeftRuby) n.effect = NoteEffect::None;
    }
  } else {
    n.kind = NoteKind::Line;
    ClassifyCommand(line, p, e, n);
  }
  return n;
}

bool NamesRange(const char* body, const char* bodyEnd, const Note& n) {
  switch (n.effect) {
  case NoteEffect::Heading:
  case NoteEffect::TateChuYoko:
  case NoteEffect::Emphasis:
  case NoteEffect::Sideline:
  case NoteEffect::LeftRuby:
  case NoteEffect::Warichu:
    return true;
  default: {
    // Only the range words themselves: a note that explains sizes in a sentence
    // (［＃アラビア数字はすべて下付き小文字］) is a line note.
    if (WhichIs(body, bodyEnd, kOtherRanges) >= 0) return true;
    const char* p = body;
    int steps = 0;
    return TakeNumber(p, bodyEnd, steps) && Take(p, bodyEnd, kSteps) &&
           WhichIs(p, bodyEnd, kSizes) >= 0;
  }
  }
}

bool Push(LineNotes& notes, const Note& n) {
  if (notes.count == notes.capacity) {
    const int32_t capacity = notes.capacity * 2;
    auto grown = static_cast<Note*>(AllocBlock(sizeof(Note) * static_cast<size_t>(capacity)));
    if (!grown) return false;
    std::memcpy(grown, notes.items, sizeof(Note) * static_cast<size_t>(notes.count));
    if (notes.items != notes.local) FreeBlock(notes.items);
    notes.items = grown;
    notes.capacity = capacity;
  }
  notes.items[notes.count++] = n;
  return true;
}

// Room for `want` notes in all, where memory allows (Push grows it further when it must).
void Reserve(LineNotes& notes, int64_t want) {
  if (want <= notes.capacity || want > INT32_MAX / 2) return;
  auto room = static_cast<Note*>(AllocBlock(sizeof(Note) * static_cast<size_t>(want)));
  if (!room) return;
  std::memcpy(room, notes.items, sizeof(Note) * static_cast<size_t>(notes.count));
  if (notes.items != notes.local) FreeBlock(notes.items);
  notes.items = room;
  notes.capacity = static_cast<int32_t>(want);
}

// The ］ that closes each ［ of a line. A plain search from a ［ costs the note's length, which
// is nothing for notes that close; but a line of unclosed ［＃ would be searched to its end from
// each of them. Once the plain searches have cost twice the line's length, one walk pairs every
// bracket of the line by depth and each search becomes a look-up.
struct Brackets {
  const char* line;
  const char* lineEnd;
  int32_t* opens;  // the offsets of the line's ［ in order
  int32_t* closes; // for each, the offset just after its ］, or -1
  int32_t count;
  int64_t budget; // bytes the plain searches may still scan
  bool built;

  Brackets(const char* l, const char* e)
      : line(l), lineEnd(e), opens(nullptr), closes(nullptr), count(0), budget(2 * (e - l) + 4096),
        built(false) {}
  ~Brackets() { FreeBlock(opens); }
  Brackets(const Brackets&) = delete;
  Brackets& operator=(const Brackets&) = delete;
};

// Pairs every ［ of the line with its ］ by depth, stepping whole characters from the line's
// start, as a search from each ［ would. False when memory is short.
bool BuildBrackets(Brackets& b) {
  int32_t n = 0;
  for (const char* p = b.line; p < b.lineEnd; p = NextChar(p)) n += StartsWith(p, b.lineEnd, kOpen);
  auto block =
      static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * 3 * (static_cast<size_t>(n) + 1)));
  if (!block) return false;
  b.opens = block;
  b.closes = block + n + 1;
  int32_t* open = b.closes + n + 1; // the unclosed ［ so far, innermost last
  int32_t depth = 0;
  for (const char* p = b.line; p < b.lineEnd; p = NextChar(p)) {
    const auto at = static_cast<int32_t>(p - b.line);
    if (StartsWith(p, b.lineEnd, kOpen)) {
      b.opens[b.count] = at;
      b.closes[b.count] = -1;
      open[depth++] = b.count++;
    } else if (depth > 0 && StartsWith(p, b.lineEnd, kClose)) {
      b.closes[open[--depth]] = at + 2;
    }
  }
  b.built = true;
  return true;
}

// A note that starts at p and closes before `end`: its end, or null.
const char* NoteAt(Brackets& b, const char* p, const char* end) {
  if (!StartsWith(p, end, kNoteOpen)) return nullptr;
  if (b.built) {
    const auto at = static_cast<int32_t>(p - b.line);
    const int32_t* f = std::lower_bound(b.opens, b.opens + b.count, at);
    if (f != b.opens + b.count && *f == at) {
      const int32_t close = b.closes[f - b.opens];
      return close >= 0 && b.line + close <= end ? b.line + close : nullptr;
    }
  }
  const char* close = MatchClose(p + 4, end);
  b.budget -= (close ? close : end) - p;
  if (b.budget < 0 && !b.built && !BuildBrackets(b)) b.budget = INT64_MAX; // short of memory
  return close;
}

// A character as drawn: its bytes in the line (a gaiji's are its ※ and note).
struct Unit {
  const char* begin;
  const char* end;
};

// One step over the drawn characters of [p, end): moves p past an annotation, a marker, a note or
// a character; true for a character, given in `unit` (a gaiji with its note).
bool StepUnit(Brackets& b, const char*& p, const char* end, Unit& unit) {
  if (IsRubyOpen(p)) {
    const char* q = p + 2;
    while (q < end && *q && !IsRubyClose(q)) q = NextChar(q);
    p = q < end && *q ? q + 2 : q;
    return false;
  }
  if (IsRubyMarker(p)) {
    p += 2;
    return false;
  }
  if (const char* e = NoteAt(b, p, end)) {
    p = e;
    return false;
  }
  const char* next = NextChar(p);
  if (StartsWith(p, end, kGaijiMark))
    if (const char* e = NoteAt(b, p + 2, end)) next = e;
  unit = Unit{p, next};
  p = next;
  return true;
}

// The drawn characters of [p, end): annotations, markers and notes left out, a gaiji one unit.
// With no room (`units` null), only counts them.
int32_t CollectUnits(Brackets& b, const char* p, const char* end, Unit* units) {
  int32_t n = 0;
  Unit unit;
  while (p < end && *p) {
    if (!StepUnit(b, p, end, unit)) continue;
    if (units) units[n] = unit;
    ++n;
  }
  return n;
}

bool SameUnit(const Unit& a, const Unit& b) {
  const auto n = a.end - a.begin;
  return n == b.end - b.begin && SameBytes(a.begin, b.begin, static_cast<size_t>(n));
}

bool SameUnits(const Unit* a, const Unit* b, int32_t m) {
  for (int32_t k = 0; k < m; ++k)
    if (!SameUnit(a[k], b[k])) return false;
  return true;
}

// Hashes of drawn characters and of runs of them, modulo two primes below 2^30 (so that each
// product fits 64 bits, on every target), packed in one word. A run's hash is polynomial in its
// characters; equal hashes are confirmed by comparing the characters.
constexpr uint64_t kPrime1 = 1000000007u;
constexpr uint64_t kPrime2 = 998244353u;
constexpr uint64_t kBase1 = 131071u;
constexpr uint64_t kBase2 = 524287u;

struct Hash {
  uint64_t a;
  uint64_t b;
  uint64_t Key() const { return a << 32 | b; }
};

Hash UnitHash(const Unit& u) {
  uint32_t h = 2166136261u; // FNV-1a of the bytes
  for (const char* p = u.begin; p < u.end; ++p)
    h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return Hash{h % kPrime1 + 1, (h ^ 0x5bd1e995u) % kPrime2 + 1};
}

// h * base + x, for each prime.
Hash Extend(Hash h, Hash x) {
  return Hash{(h.a * kBase1 + x.a) % kPrime1, (h.b * kBase2 + x.b) % kPrime2};
}

Hash RunHash(const Unit* units, int32_t m) {
  Hash h{0, 0};
  for (int32_t k = 0; k < m; ++k) h = Extend(h, UnitHash(units[k]));
  return h;
}

constexpr int32_t kNoIndex = -1;

// A window of m drawn characters of the line: its hash and where it starts.
struct Window {
  uint64_t key;
  int32_t at;
};

bool WindowBefore(const Window& x, const Window& y) {
  return x.key != y.key ? x.key < y.key : x.at < y.at;
}

// A forward reference left to the whole line's characters.
struct Pending {
  int32_t note;
  int32_t m;      // its quote's characters
  int32_t quote;  // where they are kept
  int32_t before; // the line's characters wholly before the note
  uint64_t key;
};

bool ShorterQuote(const Pending& x, const Pending& y) {
  return x.m != y.m ? x.m < y.m : x.note < y.note;
}

// Resolves the references in `pending` to the nearest occurrence of each quote that ends before
// its note, on the drawn characters of the whole line: for each length of quote, every window of
// that many characters is hashed, the windows are sorted by hash and position, and a quote's
// nearest occurrence is a binary search followed by a comparison of the characters. The lengths
// of the quotes differ in at most the square root of twice the line's characters, so this stays
// near linear even when every note of the line is such a reference. A reference that matches
// nothing (or all of them, when memory is short) is broken.
void ResolveFar(const char* line, const char* lineEnd, Brackets& b, Note* items, Pending* pending,
                int32_t count, unsigned mutants) {
  const int32_t total = CollectUnits(b, line, lineEnd, nullptr);
  int32_t quoted = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Note& n = items[pending[i].note];
    pending[i].m = CollectUnits(b, line + n.quoteBegin, line + n.quoteEnd, nullptr);
    pending[i].quote = quoted;
    quoted += pending[i].m;
  }
  auto units = static_cast<Unit*>(
      AllocBlock(sizeof(Unit) * (static_cast<size_t>(total) + static_cast<size_t>(quoted) + 1)));
  auto windows =
      static_cast<Window*>(AllocBlock(sizeof(Window) * (static_cast<size_t>(total) + 1)));
  auto hashes = static_cast<Hash*>(AllocBlock(sizeof(Hash) * (static_cast<size_t>(total) + 1)));
  if (!units || !windows || !hashes) {
    for (int32_t i = 0; i < count; ++i) items[pending[i].note].state = NoteState::Broken;
    FreeBlock(units);
    FreeBlock(windows);
    FreeBlock(hashes);
    return;
  }
  CollectUnits(b, line, lineEnd, units);
  Unit* quotes = units + total;
  int32_t before = 0;
  for (int32_t i = 0; i < count; ++i) { // in the notes' order, so `before` only grows
    Pending& r = pending[i];
    const Note& n = items[r.note];
    CollectUnits(b, line + n.quoteBegin, line + n.quoteEnd, quotes + r.quote);
    r.key = RunHash(quotes + r.quote, r.m).Key();
    while (before < total && units[before].end <= line + n.begin) ++before;
    r.before = before;
  }
  for (int32_t k = 0; k < total; ++k) hashes[k] = UnitHash(units[k]);
  std::sort(pending, pending + count, ShorterQuote);
  for (int32_t i = 0; i < count;) {
    const int32_t m = pending[i].m;
    int32_t windowCount = 0;
    if (m > 0 && m <= total) {
      Hash top{1, 1}; // base^(m-1), to take the oldest character out of the window
      for (int32_t k = 1; k < m; ++k)
        top = Hash{top.a * kBase1 % kPrime1, top.b * kBase2 % kPrime2};
      Hash h = RunHash(units, m);
      for (int32_t at = 0;; ++at) {
        windows[windowCount++] = Window{h.Key(), at};
        if (at + m >= total) break;
        const Hash out = hashes[at];
        h = Hash{(h.a + kPrime1 - out.a * top.a % kPrime1) % kPrime1,
                 (h.b + kPrime2 - out.b * top.b % kPrime2) % kPrime2};
        h = Extend(h, hashes[at + m]);
      }
      std::sort(windows, windows + windowCount, WindowBefore);
    }
    for (; i < count && pending[i].m == m; ++i) {
      const Pending& r = pending[i];
      Note& n = items[r.note];
      const Unit* quote = quotes + r.quote;
      int32_t found = kNoIndex;
      if (mutants & kMutantFarFirst) {
        const Window* w =
            std::lower_bound(windows, windows + windowCount, Window{r.key, 0}, WindowBefore);
        for (; w < windows + windowCount && w->key == r.key && w->at + m <= r.before; ++w)
          if (SameUnits(units + w->at, quote, m)) {
            found = w->at;
            break;
          }
      } else if (r.before >= m) {
        const Window* w = std::upper_bound(windows, windows + windowCount,
                                           Window{r.key, r.before - m}, WindowBefore);
        while (w > windows && (w - 1)->key == r.key) {
          --w;
          if (SameUnits(units + w->at, quote, m)) {
            found = w->at;
            break;
          }
        }
      }
      if (m == 0 || found == kNoIndex) {
        n.state = NoteState::Broken;
      } else {
        SetRange(n.targetBegin, n.targetEnd, line, units[found].begin, units[found + m - 1].end);
      }
    }
  }
  FreeBlock(units);
  FreeBlock(windows);
  FreeBlock(hashes);
}

// The drawn characters of a forward reference's quote that a ring of the latest ones resolves;
// a longer quote is resolved from the whole line.
constexpr int kRingQuote = 32;
constexpr int kRing = 256; // a power of two

// The last 《 in [from, end) at a character boundary, `from` being one; null when there is none.
const char* LastRubyOpen(const char* from, const char* end) {
  for (ptrdiff_t i = end - from - 2; i >= 0; --i) {
    const char* q = from + i;
    if (q[1] == '\x73' && q[0] == '\x81' && AtCharBoundary(from, q)) return q;
  }
  return nullptr;
}

// Where the annotation holding p ends (past its 》, or at the line's end), or null where p lies
// outside annotations; `from` (<= p) is a character boundary outside them. An annotation holding
// p ends at the first 》 after its 《, as does one begun in it: the last 《 before p tells.
const char* AnnotationHolding(const char* from, const char* p) {
  const char* open = LastRubyOpen(from, p);
  if (!open) return nullptr;
  const char* after = NextChar(SkipRubyAnnotation(open, nullptr));
  return after > p ? after : nullptr;
}

// A character boundary outside every annotation at or before x and not before `floor`, which is
// one.
const char* BoundaryOutside(const char* floor, const char* x) {
  const char* r = x;
  while (r > floor && IsLeadByte(static_cast<unsigned char>(r[-1]))) --r;
  r = x - ((x - r) & 1); // the lead-range bytes after r pair up
  // An annotation holding r ends at the first 》 after its 《, as does one begun in it: the last
  // 《 before r tells.
  while (const char* o = LastRubyOpen(floor, r)) {
    if (NextChar(SkipRubyAnnotation(o, nullptr)) <= r) break;
    r = o;
  }
  return r;
}

enum class Near { Found, Broken, Unknown };

// Resolves forward reference i from the drawn characters just before its note, kept in a ring:
// walks from a boundary outside annotations a little before the note, and from further back while
// nothing matches, up to the note before it. A match found in what was walked is the nearest.
// The walks double, so a note costs at most four times the text since the note before it.
Near ResolveNear(const char* line, const char* lineEnd, Brackets& b, Note* items, int32_t i,
                 unsigned mutants) {
  Note& n = items[i];
  const char* qb = line + n.quoteBegin;
  const char* qe = line + n.quoteEnd;
  const int32_t m = CollectUnits(b, qb, qe, nullptr);
  if (m == 0) return Near::Broken;
  if (m > kRingQuote) return Near::Unknown;
  Unit quote[kRingQuote];
  CollectUnits(b, qb, qe, quote);
  const char* floor = line + (i > 0 ? items[i - 1].end : 0);
  const char* stop = line + n.begin;
  for (ptrdiff_t reach = 4 * (qe - qb) + 64;; reach *= 2) {
    const char* from = stop - floor <= reach ? floor : BoundaryOutside(floor, stop - reach);
    Unit ring[kRing];
    int64_t total = 0; // characters walked; the latest is ring[(total - 1) % kRing]
    Unit unit;
    // As CollectUnits steps; no note begins between the note before and this one.
    for (const char* p = from; p < stop && *p;)
      if (StepUnit(b, p, lineEnd, unit)) ring[total++ & (kRing - 1)] = unit;
    const int64_t low = total > kRing ? total - kRing : 0;
    const bool oldest = mutants & kMutantRingOldest;
    for (int64_t j = oldest ? low : total - m; oldest ? j <= total - m : j >= low;
         j += oldest ? 1 : -1) {
      int k = 0;
      while (k < m && SameUnit(ring[(j + k) & (kRing - 1)], quote[k])) ++k;
      if (k == m) {
        SetRange(n.targetBegin, n.targetEnd, line, ring[j & (kRing - 1)].begin,
                 ring[(j + m - 1) & (kRing - 1)].end);
        return Near::Found;
      }
    }
    if (low > 0) return Near::Unknown;
    if (from == floor) return floor == line ? Near::Broken : Near::Unknown;
  }
}

// Whether p is where a character begins outside every annotation, given that `from` (<= p) is
// one.
bool OutsideAnnotations(const char* from, const char* p) {
  return AtCharBoundary(from, p) && !AnnotationHolding(from, p);
}

// The quick case of the resolution: a quote without markup whose bytes end right where its note
// begins, or where the annotation before the note begins (X《…》［＃「X」…］), starting at a
// character boundary after the note before it (or the line's start). The nearest occurrence is
// then this one.
bool ResolveAdjacent(const char* line, Note* items, int32_t i) {
  Note& n = items[i];
  const char* qb = line + n.quoteBegin;
  const char* qe = line + n.quoteEnd;
  const int32_t length = n.quoteEnd - n.quoteBegin;
  const char* floor = line + (i > 0 ? items[i - 1].end : 0);
  if (length <= 0) return false;
  for (const char* p = qb; p < qe; p = NextChar(p))
    if (IsRubyOpen(p) || IsRubyMarker(p) || IsRubyClose(p) || StartsWith(p, qe, kOpen) ||
        StartsWith(p, qe, kGaijiMark))
      return false;
  const char* targetEnd = line + n.begin;
  if (targetEnd - floor >= 4 && IsRubyClose(targetEnd - 2)) {
    targetEnd = LastRubyOpen(floor, targetEnd - 2);
    if (!targetEnd) return false;
  }
  const char* start = targetEnd - length;
  if (start < floor || !SameBytes(start, qb, static_cast<size_t>(length))) return false;
  // The quote's characters step from start to targetEnd, so both are boundaries outside any
  // annotation; and what stands between the target and the note must be one annotation.
  if (!OutsideAnnotations(floor, start)) return false;
  if (targetEnd != line + n.begin && SkipRubyAnnotation(targetEnd, nullptr) != line + n.begin - 2)
    return false;
  SetRange(n.targetBegin, n.targetEnd, line, start, targetEnd);
  return true;
}

// The steps of ReadNotes, in order.

// Finds and classifies the notes as a walk of the characters would, an annotation as one item,
// but looking only where the bytes of ［＃ stand. p is where a character begins outside
// annotations: the end of the last note, or of a ［ that closes nothing.
// What the notes found hold, counted as they are found: the pairing reads no note for it.
struct NoteTally {
  bool forward;   // a forward reference
  int64_t starts; // notes that may start a range (MayStartRange)
  int64_t ends;   // range ends
};

bool MayStartRange(const Note& s);

void FindNotes(const char* line, Brackets& b, LineNotes& notes, NoteTally& tally) {
  tally = NoteTally{false, 0, 0};
  bool reserved = false;
  const char* p = line;
  for (const char* note = FindNoteOpenBytes(line); note;) {
    if (!AtCharBoundary(p, note)) {
      note = FindNoteOpenBytes(note + 1);
      continue;
    }
    // An annotation hides the notes in it.
    if (const char* after = AnnotationHolding(p, note)) {
      p = after;
      note = FindNoteOpenBytes(p);
      continue;
    }
    const char* end = NoteAt(b, note, b.lineEnd);
    if (!end) {
      p = note + 2;
      note = FindNoteOpenBytes(p);
      continue;
    }
    // A ※ right before the note, walked as a character of its own, makes it a gaiji.
    const bool gaiji =
        note - p >= 2 && StartsWith(note - 2, note, kGaijiMark) && AtCharBoundary(p, note - 2);
    if (notes.count == notes.capacity && !reserved) {
      // Room for as many notes more as the rest holds ［＃ by bytes, taken at once: growing by
      // doubling would copy and fault in the list again and again on a line of many notes.
      int64_t opens = notes.count;
      for (const char* q = note; q; q = FindNoteOpenBytes(q + 4)) ++opens;
      Reserve(notes, opens);
      reserved = true;
    }
    if (!Push(notes, Classify(line, note, end, gaiji))) break;
    const Note& added = notes.items[notes.count - 1];
    tally.forward = tally.forward || added.kind == NoteKind::Forward;
    tally.starts += MayStartRange(added);
    tally.ends += added.kind == NoteKind::RangeEnd;
    p = end;
    note = FindNoteOpenBytes(p);
  }
}

// A note that may start a range: one that names no quote, no block and no page break.
bool MayStartRange(const Note& s) {
  return s.kind == NoteKind::Line && s.state == NoteState::Open &&
         s.effect != NoteEffect::PageBreak;
}

// What a range end closes: its stem (the body before 終わり), or 左にルビ付き for a left ruby's
// end, which names its ruby. An empty word closes nothing.
Word ClosedWord(const char* line, const Note& n) {
  if (n.effect == NoteEffect::LeftRuby) return kLeftRubyRange;
  const char* stem = line + n.begin + 4;
  const char* stemEnd = SuffixAt(stem, line + n.end - 2, kEnd);
  return Word{stem, stemEnd ? static_cast<int>(stemEnd - stem) : 0};
}

// Whether start s takes end e, whose word is w.
bool Closes(const char* line, const Note& s, const Note& e, Word w) {
  return MayStartRange(s) &&
         (s.effect == NoteEffect::LeftRuby) == (e.effect == NoteEffect::LeftRuby) &&
         SuffixAt(line + s.begin + 4, line + s.end - 2, w) != nullptr;
}

void Join(const char* line, Note* items, int32_t j, int32_t i) {
  Note& s = items[j];
  Note& n = items[i];
  s.kind = NoteKind::RangeStart;
  SetRange(s.targetBegin, s.targetEnd, line, line + s.end, line + n.begin);
  if (n.effect == NoteEffect::LeftRuby) {
    s.textBegin = n.textBegin;
    s.textEnd = n.textEnd;
  }
  n.targetBegin = s.targetBegin;
  n.targetEnd = s.targetEnd;
  n.effect = s.effect;
  n.number = s.number;
  n.flags = s.flags;
  s.state = n.state = NoteState::Paired;
  s.pair = i;
  n.pair = j;
}

// One suffix of a possible start's body, or an end's word, for the pairing by stacks.
struct Suffix {
  uint64_t key; // the hash of its bytes, with its length and whether it is a left ruby's
  int32_t note;
  int32_t group; // suffixes of equal keys share a group and a stack
  int32_t below; // the entry under it on its group's stack
  bool end;
};

// The hash of bytes [p, e) read from the end, extended by the bytes before it: `h` is that of
// [e, after), so each character boundary's suffix costs only its own bytes.
Hash ExtendBack(Hash h, const char* p, const char* e) {
  while (e > p) {
    --e;
    const uint64_t x = static_cast<unsigned char>(*e) + 1u;
    h = Extend(h, Hash{x, x});
  }
  return h;
}

uint64_t SuffixKey(Hash h, ptrdiff_t length, bool leftRuby) {
  return (h.Key() ^ static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull) << 1 | leftRuby;
}

bool SuffixBefore(const Suffix* entries, int32_t x, int32_t y) {
  return entries[x].key != entries[y].key ? entries[x].key < entries[y].key : x < y;
}

// The pairing of PairRanges for lines with many starts and ends: every suffix of a possible
// start's body (at a character boundary) is pushed on a stack of its own hash as the start is
// passed, and an end takes the top of its word's stack that is still open. Each entry is pushed
// and dropped once. False when memory is short.
bool PairByStacks(const char* line, Note* items, int32_t count) {
  int64_t entryCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Note& n = items[i];
    if (MayStartRange(n)) entryCount += n.end - n.begin - 5; // at most a suffix a byte
    if (n.kind == NoteKind::RangeEnd) ++entryCount;
  }
  auto entries = static_cast<Suffix*>(AllocBlock(sizeof(Suffix) * static_cast<size_t>(entryCount)));
  auto order = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * static_cast<size_t>(entryCount)));
  auto bounds = static_cast<const char**>(
      AllocBlock(sizeof(const char*) * static_cast<size_t>(entryCount + 1)));
  if (!entries || !order || !bounds) {
    FreeBlock(entries);
    FreeBlock(order);
    FreeBlock(bounds);
    return false;
  }
  int32_t e = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Note& n = items[i];
    if (n.kind == NoteKind::RangeEnd) {
      const Word w = ClosedWord(line, n);
      if (w.length == 0) continue;
      const Hash h = ExtendBack(Hash{0, 0}, w.bytes, w.bytes + w.length);
      entries[e++] =
          Suffix{SuffixKey(h, w.length, n.effect == NoteEffect::LeftRuby), i, 0, -1, true};
    } else if (MayStartRange(n)) {
      const char* body = line + n.begin + 4;
      const char* bodyEnd = line + n.end - 2;
      int32_t boundaries = 0;
      for (const char* p = body; p < bodyEnd; p = NextChar(p)) bounds[boundaries++] = p;
      Hash h{0, 0};
      const char* after = bodyEnd;
      for (int32_t k = boundaries - 1; k >= 0; --k) { // shortest suffix first
        h = ExtendBack(h, bounds[k], after);
        after = bounds[k];
        entries[e++] = Suffix{SuffixKey(h, bodyEnd - bounds[k], n.effect == NoteEffect::LeftRuby),
                              i, 0, -1, false};
      }
    }
  }
  for (int32_t k = 0; k < e; ++k) order[k] = k;
  std::sort(order, order + e,
            [entries](int32_t x, int32_t y) { return SuffixBefore(entries, x, y); });
  int32_t groups = 0;
  for (int32_t k = 0; k < e; ++k) {
    if (k > 0 && entries[order[k]].key != entries[order[k - 1]].key) ++groups;
    entries[order[k]].group = groups;
  }
  // The stacks' tops, one per group, in the block `order` no longer needs.
  int32_t* top = order;
  for (int32_t g = 0; g <= groups && g < e; ++g) top[g] = -1;
  for (int32_t k = 0; k < e; ++k) { // in the notes' order
    Suffix& x = entries[k];
    if (!x.end) {
      x.below = top[x.group];
      top[x.group] = k;
      continue;
    }
    Note& n = items[x.note];
    const Word w = ClosedWord(line, n);
    int32_t* link = &top[x.group];
    while (*link >= 0) {
      Suffix& y = entries[*link];
      if (!MayStartRange(items[y.note])) { // paired since: dropped for good
        *link = y.below;
        continue;
      }
      if (Closes(line, items[y.note], n, w)) {
        *link = y.below;
        Join(line, items, y.note, x.note);
        break;
      }
      link = &y.below; // equal hashes of unequal bytes
    }
  }
  FreeBlock(entries);
  FreeBlock(order);
  FreeBlock(bounds);
  return true;
}

// Pairs each range end with the nearest open start whose body ends with the end's stem; a left
// ruby's end with the nearest open 左にルビ付き, and only with it. An end that finds no start
// closes nothing: it is hidden, as an unknown note is. A start that names a range and was never
// closed is broken. Returns whether the line holds forward references.
bool PairRanges(const char* line, LineNotes& notes, const NoteTally& tally) {
  Note* items = notes.items;
  const bool forward = tally.forward;
  const int64_t starts = tally.starts, ends = tally.ends;
  // No range at all (a line of forward references): nothing to pair, nothing left open.
  if (starts == 0 && ends == 0) return forward;
  // Few ends and starts: each end looks back over the notes before it.
  if (starts * ends > 4096 && PairByStacks(line, items, notes.count)) {
  } else if (ends > 0) {
    for (int32_t i = 0; i < notes.count; ++i) {
      const Note& n = items[i];
      if (n.kind != NoteKind::RangeEnd) continue;
      const Word w = ClosedWord(line, n);
      if (w.length == 0) continue;
      for (int32_t j = i - 1; j >= 0; --j)
        if (Closes(line, items[j], n, w)) {
          Join(line, items, j, i);
          break;
        }
    }
  }
  for (int32_t i = 0; i < notes.count; ++i) {
    Note& n = items[i];
    if (n.kind == NoteKind::RangeEnd && n.state != NoteState::Paired) {
      n.kind = NoteKind::Line;
      n.effect = NoteEffect::None;
      n.textBegin = n.textEnd = -1;
    }
    if (n.kind == NoteKind::Line && NamesRange(line + n.begin + 4, line + n.end - 2, n))
      n.state = NoteState::Broken;
  }
  return forward;
}

// Resolves each forward reference to the nearest occurrence of its quote before it, as drawn:
// right before the note, from a ring of the characters just before it, or else from the whole
// line (ResolveFar). One that matches nothing is broken.
void ResolveForward(const char* line, Brackets& b, LineNotes& notes, unsigned mutants) {
  Note* items = notes.items;
  int32_t far = 0;
  for (int32_t i = 0; i < notes.count; ++i) {
    Note& n = items[i];
    if (n.kind != NoteKind::Forward || ResolveAdjacent(line, items, i)) continue;
    const Near near = ResolveNear(line, b.lineEnd, b, items, i, mutants);
    if (near == Near::Broken || (near == Near::Unknown && (mutants & kMutantNoRingFallback)))
      n.state = NoteState::Broken;
    else if (near == Near::Unknown)
      ++far;
  }
  if (far == 0) return;
  auto pending = static_cast<Pending*>(AllocBlock(sizeof(Pending) * static_cast<size_t>(far)));
  int32_t k = 0;
  for (int32_t i = 0; i < notes.count; ++i) {
    Note& n = items[i];
    if (n.kind != NoteKind::Forward || n.targetBegin >= 0 || n.state == NoteState::Broken) continue;
    if (pending)
      pending[k++] = Pending{i, 0, 0, 0, 0};
    else
      n.state = NoteState::Broken;
  }
  if (pending) ResolveFar(line, b.lineEnd, b, items, pending, k, mutants);
  FreeBlock(pending);
}

bool SpellsAccent(const char* p, const char* end);

// A reference whose quote 「〔X〕」 matched nothing quotes X, a part of an accent run, in the
// run's spelling (〔Quid … amicitiae&［＃「〔amicitiae&〕」は底本では…］ inimica〕): it is read again
// with X for its quote. True when there is one.
bool RequoteAccentParts(const char* line, LineNotes& notes) {
  bool any = false;
  for (int32_t i = 0; i < notes.count; ++i) {
    Note& n = notes.items[i];
    if (n.kind != NoteKind::Forward || n.state != NoteState::Broken ||
        n.quoteEnd - n.quoteBegin <= 4 || !SameBytes(line + n.quoteBegin, "\x81\x6B", 2) ||
        !SameBytes(line + n.quoteEnd - 2, "\x81\x6C", 2) ||
        !SpellsAccent(line + n.quoteBegin + 2, line + n.quoteEnd - 2))
      continue;
    n.quoteBegin += 2;
    n.quoteEnd -= 2;
    n.targetBegin = n.targetEnd = -1;
    n.state = NoteState::Open;
    any = true;
  }
  return any;
}

// Leaves out the broken notes, keeping each range's pair index on its notes' new places.
void CompactNotes(LineNotes& notes) {
  Note* items = notes.items;
  int32_t kept = 0;
  for (int32_t i = 0; i < notes.count; ++i) {
    if (items[i].state == NoteState::Broken) continue;
    if (kept == i) { // unmoved: its pair, and any range's other note, are where they were
      ++kept;
      continue;
    }
    Note& n = items[kept] = items[i];
    if (n.kind == NoteKind::RangeStart)
      items[n.pair].pair = kept; // its end lies ahead, not yet moved: told its start's place
    else if (n.kind == NoteKind::RangeEnd)
      items[n.pair].pair = kept; // n.pair already names the start's new place
    else
      n.pair = -1;
    ++kept;
  }
  notes.count = kept;
}

bool Covers(const Note& n, NoteCover cover) {
  const bool target = n.kind == NoteKind::Forward || n.kind == NoteKind::RangeStart;
  switch (cover) {
  case NoteCover::Heading:
    return target && n.effect == NoteEffect::Heading;
  case NoteCover::TateChuYoko:
    return target && n.effect == NoteEffect::TateChuYoko;
  case NoteCover::Emphasis:
    return target && n.effect == NoteEffect::Emphasis;
  case NoteCover::Sideline:
    return target && n.effect == NoteEffect::Sideline;
  case NoteCover::Warichu:
    return n.kind == NoteKind::RangeStart && n.effect == NoteEffect::Warichu;
  case NoteCover::kCount:
    break;
  }
  return false;
}

// Below this many notes, a lookup reads them all.
constexpr int32_t kSpannedFrom = 16;

// Sorts what each kind of cover holds into spans where one note is the latest. Where a kind's
// targets come one after another, none overlapping the next (the usual line), each target is a
// span. Otherwise the targets' ends and beginnings are the spans' bounds, and a heap of the notes
// begun (the latest on top, those ended dropped when they reach the top) names each span's note.
void IndexNotes(const LineNotes& notes) {
  notes.spans = nullptr;
  notes.indexed = true;
  const int32_t count = notes.count;
  if (count < kSpannedFrom) return;
  constexpr int kCovers = static_cast<int>(NoteCover::kCount);
  const Note* items = notes.items;
  // A note covers for one kind at most: one pass counts each kind's notes, the next writes them
  // as spans by kind, in text order within each.
  auto coverOf = [](const Note& x) {
    if ((x.kind != NoteKind::Forward && x.kind != NoteKind::RangeStart) ||
        x.targetBegin >= x.targetEnd)
      return -1;
    for (int c = 0; c < kCovers; ++c)
      if (Covers(x, static_cast<NoteCover>(c))) return c;
    return -1;
  };
  int32_t first[kCovers + 1] = {};
  for (int32_t i = 0; i < count; ++i) {
    const int c = coverOf(items[i]);
    if (c >= 0) ++first[c + 1];
  }
  for (int c = 0; c < kCovers; ++c) first[c + 1] += first[c];
  const size_t n = static_cast<size_t>(first[kCovers]);
  // Twice a kind's notes is room for its spans either way; only what is written is touched.
  const size_t room = 2 * n + kCovers;
  if (notes.spanRoomSize < room) {
    FreeBlock(notes.spanRoom);
    notes.spanRoomSize = 0;
    notes.spanRoom = static_cast<NoteSpan*>(AllocBlock(sizeof(NoteSpan) * room));
    if (!notes.spanRoom) return;
    notes.spanRoomSize = room;
  }
  NoteSpan* const spans = notes.spanRoom;
  bool apart = true; // every kind's targets one after another
  {
    int32_t fill[kCovers], end[kCovers];
    for (int c = 0; c < kCovers; ++c) {
      fill[c] = first[c];
      end[c] = INT32_MIN;
    }
    for (int32_t i = 0; i < count; ++i) {
      const Note& x = items[i];
      const int c = coverOf(x);
      if (c < 0) continue;
      apart = apart && x.targetBegin >= end[c];
      end[c] = x.targetEnd;
      spans[fill[c]++] = NoteSpan{x.targetBegin, x.targetEnd, i};
    }
  }
  if (apart) {
    for (int c = 0; c <= kCovers; ++c) notes.spanStart[c] = first[c];
    for (int c = 0; c < kCovers; ++c) notes.spanHint[c] = 0;
    notes.spans = spans;
    return;
  }
  // Some overlap: each kind's notes, in text order, are read again by their bounds.
  auto byBegin = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * (n + 1)));
  int32_t* work = nullptr; // the bounds (2 per note) and the heap of a kind that overlaps
  bool ok = byBegin != nullptr;
  for (size_t j = 0; ok && j < n; ++j) byBegin[j] = spans[j].note;
  int32_t spanCount = 0;
  for (int c = 0; ok && c < kCovers; ++c) {
    notes.spanStart[c] = spanCount;
    int32_t* from = byBegin + first[c];
    const int32_t k = first[c + 1] - first[c];
    int32_t j = 0;
    for (int32_t end = INT32_MIN; j < k; ++j) {
      const Note& x = items[from[j]];
      if (x.targetBegin < end) break;
      spans[spanCount++] = NoteSpan{x.targetBegin, x.targetEnd, from[j]};
      end = x.targetEnd;
    }
    if (j == k) continue;
    spanCount = notes.spanStart[c]; // they overlap: read them by their bounds
    if (!work) work = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * 3 * n));
    if (!work) {
      ok = false;
      break;
    }
    int32_t* bounds = work;
    int32_t* heap = work + 2 * n;
    int32_t nb = 0;
    for (j = 0; j < k; ++j) {
      bounds[nb++] = items[from[j]].targetBegin;
      bounds[nb++] = items[from[j]].targetEnd;
    }
    const auto beginsBefore = [items](int32_t x, int32_t y) {
      return items[x].targetBegin < items[y].targetBegin;
    };
    if (!std::is_sorted(from, from + k, beginsBefore)) std::stable_sort(from, from + k, beginsBefore);
    if (!std::is_sorted(bounds, bounds + nb)) std::sort(bounds, bounds + nb);
    int32_t next = 0, size = 0;
    for (int32_t t = 0; t + 1 < nb; ++t) {
      const int32_t at = bounds[t];
      if (at == bounds[t + 1]) continue;
      for (; next < k && items[from[next]].targetBegin <= at; ++next) {
        heap[size++] = from[next];
        std::push_heap(heap, heap + size);
      }
      while (size > 0 && items[heap[0]].targetEnd <= at) std::pop_heap(heap, heap + size--);
      if (size == 0) continue;
      NoteSpan* last = spanCount > notes.spanStart[c] ? &spans[spanCount - 1] : nullptr;
      if (last && last->note == heap[0] && last->end == at)
        last->end = bounds[t + 1];
      else
        spans[spanCount++] = NoteSpan{at, bounds[t + 1], heap[0]};
    }
  }
  FreeBlock(work);
  FreeBlock(byBegin);
  if (!ok) return;
  notes.spanStart[kCovers] = spanCount;
  for (int c = 0; c < kCovers; ++c) notes.spanHint[c] = 0;
  notes.spans = spans;
}

} // namespace

LineNotes::~LineNotes() noexcept {
  if (items != local) FreeBlock(items);
  FreeBlock(spanRoom);
}

LineNotes& LineNotes::operator=(const LineNotes& other) noexcept {
  if (this == &other) return *this;
  count = 0;
  for (int32_t i = 0; i < other.count; ++i)
    if (!Push(*this, other.items[i])) break;
  spans = nullptr;
  indexed = false;
  return *this;
}

namespace {

// The composed letter of a letter and the mark after it, as the library spells accents; 0 where
// the pair composes nothing.
char32_t ComposedAccent(char letter, char mark) {
  struct Mark {
    char mark;
    const char* letters;    // capitals; the small letters are their lower case
    const char32_t* points; // the capital's composed code point, the small one's after it
  };
  static constexpr char32_t kGrave[] = {0xC0, 0xE0, 0xC8, 0xE8, 0xCC, 0xEC, 0xD2, 0xF2, 0xD9, 0xF9};
  static constexpr char32_t kAcute[] = {0xC1, 0xE1, 0xC9, 0xE9, 0xCD, 0xED,
                                        0xD3, 0xF3, 0xDA, 0xFA, 0xDD, 0xFD};
  static constexpr char32_t kCircumflex[] = {0xC2, 0xE2, 0xCA, 0xEA, 0xCE,
                                             0xEE, 0xD4, 0xF4, 0xDB, 0xFB};
  static constexpr char32_t kDiaeresis[] = {0xC4, 0xE4, 0xCB, 0xEB, 0xCF, 0xEF,
                                            0xD6, 0xF6, 0xDC, 0xFC, 0x178, 0xFF};
  static constexpr char32_t kTilde[] = {0xC3, 0xE3, 0xD1, 0xF1, 0xD5, 0xF5};
  static constexpr char32_t kRing[] = {0xC5, 0xE5};
  static constexpr char32_t kCedilla[] = {0xC7, 0xE7};
  static constexpr char32_t kStroke[] = {0xD8, 0xF8};
  static constexpr char32_t kMacron[] = {0x100, 0x101, 0x112, 0x113, 0x12A,
                                         0x12B, 0x14C, 0x14D, 0x16A, 0x16B};
  static constexpr Mark kMarks[] = {
      {'`', "AEIOU", kGrave},  {'\'', "AEIOUY", kAcute}, {'^', "AEIOU", kCircumflex},
      {':', "AEIOUY", kDiaeresis}, {'~', "ANO", kTilde}, {'&', "A", kRing},
      {',', "C", kCedilla},    {'/', "O", kStroke},      {'_', "AEIOU", kMacron}};
  const bool small = letter >= 'a' && letter <= 'z';
  const char capital = small ? static_cast<char>(letter - 'a' + 'A') : letter;
  if (capital < 'A' || capital > 'Z') return 0;
  for (const Mark& m : kMarks) {
    if (m.mark != mark) continue;
    for (int i = 0; m.letters[i]; ++i)
      if (m.letters[i] == capital) return m.points[2 * i + (small ? 1 : 0)];
    return 0;
  }
  return 0;
}

// The composed character at p before `end` and its bytes: a ligature (AE& Æ, ae& æ, OE& Œ, oe& œ,
// s& ß), ¡ or ¿ (!@ ?@), or a letter and its mark; 0 bytes where none starts there.
int AccentAt(const char* p, const char* end, char32_t& cp) {
  struct Ligature {
    const char* spelling;
    char32_t cp;
  };
  static constexpr Ligature kLigatures[] = {{"AE&", 0xC6}, {"ae&", 0xE6}, {"OE&", 0x152},
                                            {"oe&", 0x153}, {"s&", 0xDF},  {"!@", 0xA1},
                                            {"?@", 0xBF}};
  for (const Ligature& l : kLigatures) {
    const size_t n = TextLength(l.spelling);
    if (static_cast<size_t>(end - p) >= n && SameBytes(p, l.spelling, n)) {
      cp = l.cp;
      return static_cast<int>(n);
    }
  }
  if (end - p >= 2 && (cp = ComposedAccent(p[0], p[1])) != 0) return 2;
  return 0;
}

// Whether [p, end) spells a letter with its accent (or a ligature) somewhere.
bool SpellsAccent(const char* p, const char* end) {
  char32_t cp = 0;
  for (const char* q = p; q < end; q = NextChar(q))
    if (AccentAt(q, end, cp) > 0) return true;
  return false;
}

constexpr char kRunOpen[] = "\x81\x6B";  // 〔
constexpr char kRunClose[] = "\x81\x6C"; // 〕

// Adds to `out` (in text order) the notes of the run [open, close) (its 〔 at open, its 〕 at
// close): the brackets hidden, each composed letter a unit; nothing when none composes.
// The notes in the run (`inner`, from the first at or after its 〔) stay as they are: the letters
// compose around them.
bool AddAccentRun(const char* line, const char* open, const char* close, LineNotes& out,
                  const LineNotes& inner, int32_t k) {
  const int32_t start = out.count;
  if (!Push(out, Blank(line, open, open + 2))) return false;
  out.items[start].kind = NoteKind::Line;
  out.items[start].effect = NoteEffect::Accent;
  bool composed = false;
  for (const char* q = open + 2; q < close;) {
    while (k < inner.count && line + inner.items[k].begin < q) ++k;
    if (k < inner.count && line + inner.items[k].begin == q) {
      q = line + inner.items[k].end;
      continue;
    }
    char32_t cp = 0;
    const int n = AccentAt(q, close, cp);
    if (n == 0) {
      q = NextChar(q);
      continue;
    }
    Note unit = Blank(line, q, q + n);
    unit.kind = NoteKind::Gaiji;
    unit.effect = NoteEffect::Accent;
    unit.number = static_cast<int16_t>(cp);
    if (!Push(out, unit)) break;
    composed = true;
    q += n;
  }
  Note closing = Blank(line, close, close + 2);
  closing.kind = NoteKind::Line;
  closing.effect = NoteEffect::Accent;
  if (!composed || !Push(out, closing)) {
    out.count = start; // a run without a composed letter, or one memory cut short, stands as is
    return composed;
  }
  return true;
}

// Finds the accent runs outside the notes and annotations and merges their notes into `notes`,
// keeping text order and the ranges' pairs. A run ends at its first 〕; a note, an annotation or
// another 〔 before it makes the 〔 plain text, and a 〔 never closed ends the search, so every
// byte is looked at a bounded number of times.
void AddAccentRuns(const char* line, LineNotes& notes) {
  if (!MayHoldAccents(line)) return;
  LineNotes runs;
  int32_t k = 0;
  const char* p = line;
  auto noteAt = [&](const char* q) {
    while (k < notes.count && line + notes.items[k].begin < q) ++k;
    return k < notes.count && line + notes.items[k].begin == q ? &notes.items[k] : nullptr;
  };
  while (*p) {
    if (const Note* n = noteAt(p)) {
      p = line + n->end;
      continue;
    }
    if (IsRubyOpen(p)) {
      p = HiddenMarkupEnd(p);
      continue;
    }
    if (std::memcmp(p, kRunOpen, 2) != 0) {
      p = NextChar(p);
      continue;
    }
    // A note in the run (an editorial one on a word of it) is passed over: it stays a note.
    const int32_t inner = k;
    const char* q = p + 2;
    while (*q && std::memcmp(q, kRunClose, 2) != 0 && std::memcmp(q, kRunOpen, 2) != 0 &&
           !IsRubyOpen(q)) {
      if (const Note* n = noteAt(q))
        q = line + n->end;
      else
        q = NextChar(q);
    }
    if (!*q) break;
    if (std::memcmp(q, kRunClose, 2) == 0) {
      if (!AddAccentRun(line, p, q, runs, notes, inner)) break;
      p = q + 2;
    } else {
      p = q;
    }
  }
  if (runs.count == 0) return;
  const int32_t total = notes.count + runs.count;
  auto merged = static_cast<Note*>(AllocBlock(sizeof(Note) * static_cast<size_t>(total)));
  auto place = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * static_cast<size_t>(notes.count + 1)));
  if (!merged || !place) { // short of memory: the runs stand as plain text
    FreeBlock(merged);
    FreeBlock(place);
    return;
  }
  int32_t i = 0, j = 0, m = 0;
  while (i < notes.count || j < runs.count) {
    if (j == runs.count || (i < notes.count && notes.items[i].begin < runs.items[j].begin)) {
      place[i] = m;
      merged[m++] = notes.items[i++];
    } else {
      merged[m++] = runs.items[j++];
    }
  }
  for (int32_t x = 0; x < total; ++x)
    if (merged[x].pair >= 0) merged[x].pair = place[merged[x].pair];
  FreeBlock(place);
  if (notes.items != notes.local) FreeBlock(notes.items);
  notes.items = merged;
  notes.count = notes.capacity = total;
}

} // namespace

bool MayHoldAccents(const char* line) noexcept {
  if (!line) return false;
  for (const char* q = line; (q = FindByteInText(q, '\x6B')) != nullptr; ++q)
    if (q > line && q[-1] == '\x81') return true;
  return false;
}

GaijiChar GaijiOfUnit(const char* line, const Note& n) noexcept {
  if (n.effect == NoteEffect::Accent)
    return GaijiChar{{static_cast<char32_t>(static_cast<uint16_t>(n.number)), 0}, 1};
  // ※ (2 bytes) and ［＃ (4) before the note's text, ］ (2) after it.
  if (n.end - n.begin < 8) return GaijiChar{{0, 0}, 0};
  return GaijiOfNote(line + n.begin + 6, line + n.end - 2);
}

bool MayHoldNotes(const char* line) noexcept { return line && FindNoteOpenBytes(line) != nullptr; }

void ReadNotesWith(const char* line, LineNotes& notes, unsigned mutants) noexcept {
  notes.count = 0;
  notes.spans = nullptr; // their room is kept for the next index
  notes.indexed = false; // the first lookup indexes them
  if (!line) return;
  Brackets brackets(line, line + TextLength(line));
  NoteTally tally;
  FindNotes(line, brackets, notes, tally);
  if (notes.count > 0) {
    if (PairRanges(line, notes, tally)) {
      ResolveForward(line, brackets, notes, mutants);
      if (RequoteAccentParts(line, notes)) ResolveForward(line, brackets, notes, mutants);
    }
    CompactNotes(notes);
  }
  AddAccentRuns(line, notes);
}

void ReadNotes(const char* line, LineNotes& notes) noexcept { ReadNotesWith(line, notes, 0); }

const Note* NoteOver(const LineNotes& notes, NoteCover cover, int32_t offset) noexcept {
  if (!notes.indexed) IndexNotes(notes);
  if (!notes.spans) {
    for (int32_t i = notes.count - 1; i >= 0; --i) {
      const Note& n = notes.items[i];
      if (Covers(n, cover) && n.targetBegin <= offset && offset < n.targetEnd) return &n;
    }
    return nullptr;
  }
  const int c = static_cast<int>(cover);
  const NoteSpan* first = notes.spans + notes.spanStart[c];
  const NoteSpan* last = notes.spans + notes.spanStart[c + 1];
  // The walk and the painter ask in text order: the span found last, or one of the two after it,
  // is the one, and only a jump costs a search.
  const NoteSpan* from = first;
  const NoteSpan* h = first + notes.spanHint[c];
  if (h < last && h->begin <= offset) {
    if (h + 1 == last || offset < h[1].begin) {
      return offset < h->end ? &notes.items[h->note] : nullptr;
    }
    if (h + 2 == last || offset < h[2].begin) {
      notes.spanHint[c] = static_cast<int32_t>(h + 1 - first);
      return offset < h[1].end ? &notes.items[h[1].note] : nullptr;
    }
    from = h + 2;
  }
  const NoteSpan* s = std::upper_bound(from, last, offset,
                                       [](int32_t x, const NoteSpan& y) { return x < y.begin; });
  if (s == first) return nullptr;
  --s;
  notes.spanHint[c] = static_cast<int32_t>(s - first);
  return offset < s->end ? &notes.items[s->note] : nullptr;
}

bool IsPageBreakLine(const char* line) noexcept {
  // 改 (0x89 0xFC) begins every page-break word.
  if (!line || !BeginsWith(line, "\x81\x6D\x81\x94\x89\xFC", 6)) return false;
  const char* lineEnd = line + TextLength(line);
  return NoteAt(line, lineEnd) == lineEnd && WhichIs(line + 4, lineEnd - 2, kPageBreaks) >= 0;
}

namespace {

// The block note `line` begins with after ideographic spaces: a block start that ends the line,
// or a block end. False for any other line.
bool LeadingBlockNote(const char* line, Note& n) {
  if (!line) return false;
  const char* p = line;
  while (p[0] == '\x81' && p[1] == '\x40') p += 2; // 　
  // ［＃ここ or ［＃字下げ終わり begin every block note.
  if (!BeginsWith(p, "\x81\x6D\x81\x94", 4)) return false;
  if (!BeginsWith(p + 4, "\x82\xB1\x82\xB1", 4) &&
      !BeginsWith(p + 4, "\x8E\x9A\x89\xBA\x82\xB0\x8F\x49", 8))
    return false;
  const char* lineEnd = p + TextLength(p);
  const char* end = NoteAt(p, lineEnd);
  if (!end) return false;
  n = Classify(line, p, end, false);
  return (n.kind == NoteKind::BlockStart && end == lineEnd) || n.kind == NoteKind::BlockEnd;
}

uint32_t ApplyBlockNote(uint32_t opening, const Note& n) {
  BlockState s = UnpackBlockState(opening);
  if (n.kind == NoteKind::BlockStart) {
    switch (n.effect) {
    case NoteEffect::Indent:
      s.indent = static_cast<uint8_t>(n.number);
      s.wrapIndent = static_cast<uint8_t>(n.second);
      break;
    case NoteEffect::Foot:
      s.flags |= kBlockFoot;
      s.raise = static_cast<uint8_t>(n.number);
      break;
    case NoteEffect::Heading:
      s.flags =
          static_cast<uint8_t>((s.flags & ~kBlockHeadingMask) | n.number << kBlockHeadingShift);
      break;
    case NoteEffect::Warichu:
      s.flags |= kBlockWarichu;
      break;
    default:
      break;
    }
  } else if (n.kind == NoteKind::BlockEnd) {
    switch (n.effect) {
    case NoteEffect::Indent:
      s.indent = s.wrapIndent = 0;
      break;
    case NoteEffect::Foot:
      s.flags &= static_cast<uint8_t>(~kBlockFoot);
      s.raise = 0;
      break;
    case NoteEffect::Heading:
      s.flags &= static_cast<uint8_t>(~kBlockHeadingMask);
      break;
    case NoteEffect::Warichu:
      s.flags &= static_cast<uint8_t>(~kBlockWarichu);
      break;
    default:
      break;
    }
  }
  return PackBlockState(s);
}

} // namespace

namespace {

// Ideographic and ASCII spaces from p on skipped.
const char* SkipSpaces(const char* p) {
  for (;;) {
    if (p[0] == '\x81' && p[1] == '\x40')
      p += 2;
    else if (*p == ' ' || *p == '\t')
      ++p;
    else
      return p;
  }
}

// A line of at least ten hyphens (-, －) and nothing else but spaces: the rules around the legend.
bool IsDashedRule(const char* line) {
  const char* p = SkipSpaces(line);
  int dashes = 0;
  for (;; ++dashes) {
    if (*p == '-')
      ++p;
    else if (p[0] == '\x81' && p[1] == '\x7C') // －
      p += 2;
    else
      break;
  }
  return dashes >= 10 && *SkipSpaces(p) == '\0';
}

// 【テキスト中に現れる記号について】, spaces around it allowed.
bool IsLegendTitle(const char* line) {
  static constexpr char kTitle[] = "\x81\x79\x83\x65\x83\x4C\x83\x58\x83\x67\x92\x86\x82\xC9"
                                   "\x8C\xBB\x82\xEA\x82\xE9\x8B\x4C\x8D\x86\x82\xC9\x82\xC2"
                                   "\x82\xA2\x82\xC4\x81\x7A";
  const char* p = SkipSpaces(line);
  const size_t n = sizeof kTitle - 1;
  return BeginsWith(p, kTitle, n) && *SkipSpaces(p + n) == '\0';
}

uint8_t Flags(uint32_t state) { return static_cast<uint8_t>(state >> 24); }
uint32_t WithFlags(uint32_t state, uint8_t flags) {
  return (state & 0x00FFFFFFu) | static_cast<uint32_t>(flags) << 24;
}

} // namespace

uint32_t NextBlockState(uint32_t opening, const char* line) noexcept {
  if (!line) return opening;
  uint8_t flags = Flags(opening);
  if (flags & kBlockLegend) // nothing in the legend is read; a rule ends it, and the head
    return IsDashedRule(line)
               ? WithFlags(opening, static_cast<uint8_t>((flags & ~kBlockLegend) | kBlockBody))
               : opening;
  if (!(flags & kBlockBody)) {
    if ((flags & kBlockAfterRule) && IsLegendTitle(line))
      return WithFlags(opening, static_cast<uint8_t>((flags & ~kBlockAfterRule) | kBlockLegend));
    flags = static_cast<uint8_t>(flags & ~kBlockAfterRule);
    if (IsDashedRule(line)) flags |= kBlockAfterRule;
    if (MayHoldNotes(line)) flags |= kBlockBody; // a note before any legend: the head is over
    opening = WithFlags(opening, flags);
  }
  Note n;
  return LeadingBlockNote(line, n) ? ApplyBlockNote(opening, n) : opening;
}

uint32_t LineBlockState(uint32_t opening, const char* line) noexcept {
  if (Flags(opening) & kBlockLegend) return opening;
  Note n;
  return opening && LeadingBlockNote(line, n) && n.kind == NoteKind::BlockEnd
             ? ApplyBlockNote(opening, n)
             : opening;
}

namespace {

bool HoldsAt(const char* p, const char* end, const char* word) noexcept {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

} // namespace

int RepeatMarkAt(const char* p, const char* end, bool* voiced) noexcept {
  if (!HoldsAt(p, end, "\x81\x5E")) return 0; // ／
  *voiced = HoldsAt(p + 2, end, "\x81\x8D");  // ″
  const int close = *voiced ? 4 : 2;
  return HoldsAt(p + close, end, "\x81\x5F") ? close + 2 : 0; // ＼
}

const char* FindVoicedRepeat(const char* from) noexcept {
  // Keyed on the last byte of ＼, 0x5F, which is rare in Japanese text where 0x81 is everywhere.
  if (!from) return nullptr;
  for (const char* q = from; (q = FindByteInText(q, '\x5F')) != nullptr; ++q)
    if (q - from >= 5 && std::memcmp(q - 5, "\x81\x5E\x81\x8D\x81", 5) == 0) return q - 5;
  return nullptr;
}
