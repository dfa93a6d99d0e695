// The notes of the digital-library notation, ［＃…］: finding them in a line by bracket depth, what
// each one is, the text it applies to, and the block a line opens in. Notes are markup, as ruby
// is: the stored line is never rewritten, and a broken note is not a note but plain text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/layout/Gaiji.h"

// How a note refers to its text.
enum class NoteKind : uint8_t {
  Line, // stands alone: applies to its line or to the text after it (字下げ, 地付き, 改ページ,
        // 返り点, any note not known)
  Forward, // 「X」…: applies to the nearest X before it in the line, as drawn
  RangeStart, // ［＃X］ with its ［＃X終わり］ later in the line; the target lies between them
  RangeEnd,
  BlockStart, // ここから…, on a line of its own: the lines up to its end
  BlockEnd,   // ここで…終わり
  Gaiji,      // ※ and the note after it: one character the code page lacks; or a letter and
              // its accent mark in 〔…〕, whose brackets are Line notes
};

// What a note does.
enum class NoteEffect : uint8_t {
  None,   // nothing to show (unknown, 大きな文字, an end that closes nothing …): only hidden
  Indent, // 字下げ: number for a paragraph's first column, second for the columns after it
  Foot, // 地付き (number 0) and 地からN字上げ (number N): the text after it ends N cells up
  PageBreak, // 改ページ 改丁 改見開き 改段
  Heading, // number 1 大見出し, 2 中見出し, 3 小見出し; flags kNoteSameLine, kNoteWindow
  TateChuYoko, // 縦中横
  Emphasis,    // 傍点: number is the NoteMark; flags kNoteLeft
  Sideline,    // 傍線: number is the NoteLine; flags kNoteLeft
  LeftRuby,    // の左に「Y」のルビ: the text range is Y
  Editorial, // 底本では「Y」, ママ, に「Y」の注記: the text range is Y where there is one
  Kaeriten,  // 返り点 (一 二 レ 上 …): the note's own body is the mark
  Okurigana, // 訓点送り仮名 ［＃（X）］: the text range is X
  Gaiji,   // the text range is the code (第3水準1-86-29, 1-2-22, U+5F45) where given, the quote
           // range the description
  Warichu, // 割り注: the target is drawn in two half-lines between its brackets
  Accent,  // a 〔…〕 run: its brackets (Line notes, hidden), and each letter (or ligature) with its
           // mark (a Gaiji note; number is the code point)
};

// Where a note stands while the line is read; every note the reader keeps is Open or Paired.
enum class NoteState : uint8_t {
  Open,   // found, not (yet) paired
  Paired, // a range's start or end with its other note
  Broken, // plain text after all: left out when the notes are compacted
};

enum NoteMark : int16_t {
  kSesame,
  kWhiteSesame,
  kBlackCircle,
  kWhiteCircle,
  kBlackTriangle,
  kWhiteTriangle,
  kBullseye,
  kFisheye,
  kSaltire
};
enum NoteLine : int16_t { kSolidLine, kDoubleLine, kChainLine, kDashedLine, kWavyLine };

enum : uint8_t { kNoteLeft = 1, kNoteSameLine = 2, kNoteWindow = 4 };

// Offsets are bytes of the stored line; -1 where a range does not apply.
struct Note {
  int32_t begin;       // the ［ (a gaiji's ※)
  int32_t end;         // just after the closing ］
  int32_t targetBegin; // the text the note applies to: a forward reference's resolved target, a
  int32_t targetEnd;   // range's text between its two notes; it may hold ruby markup or notes
  int32_t quoteBegin;  // inside the first 「」 of the note
  int32_t quoteEnd;
  int32_t textBegin; // inside the second 「」, or a gaiji's code
  int32_t textEnd;
  int32_t pair; // a range's other note: its index in the line's notes; -1 for other notes
  int16_t number;
  int16_t second;
  NoteKind kind;
  NoteEffect effect;
  uint8_t flags;
  NoteState state;
};

// What a line's notes cover, asked by the walk and the painter at each character: the latest
// note of a kind whose target holds an offset.
enum class NoteCover : uint8_t { Heading, TateChuYoko, Emphasis, Sideline, Warichu, kCount };

// A stretch of a line's offsets [begin, end) where one note (by index) is the latest of its kind.
struct NoteSpan {
  int32_t begin;
  int32_t end;
  int32_t note;
};

// The notes of one line in text order. Up to kLocalNotes live in the record itself, more on the
// heap. A copy is deep (empty when memory is short), since `items` may point into the record.
struct LineNotes {
  static constexpr int kLocalNotes = 8;
  Note* items;
  int32_t count;
  int32_t capacity;
  Note local[kLocalNotes];
  // With many notes, what they cover as sorted spans, so that a lookup is a binary search and a
  // walk of a line with a million notes stays linear; null when the notes are few (or memory
  // short), and the lookups read the notes themselves. Made by the first lookup that needs them
  // (`indexed` once tried), so that a count, which asks none, never pays for them.
  mutable NoteSpan* spans;
  // The room the spans are written in, kept from one reading to the next (`spans` is it or null),
  // so that a record read again and again is not given, and faulted into, new room each time.
  mutable NoteSpan* spanRoom;
  mutable size_t spanRoomSize; // spans it holds
  mutable int32_t spanStart[static_cast<int>(NoteCover::kCount) + 1];
  // Of each cover, the span a lookup found last (from its cover's first), where the next lookup
  // begins: lookups in text order cost no search.
  mutable int32_t spanHint[static_cast<int>(NoteCover::kCount)];
  mutable bool indexed;

  LineNotes() noexcept
      : items(local), count(0), capacity(kLocalNotes), spans(nullptr), spanRoom(nullptr),
        spanRoomSize(0), indexed(false) {}
  LineNotes(const LineNotes& other) noexcept : LineNotes() { *this = other; }
  LineNotes& operator=(const LineNotes& other) noexcept;
  ~LineNotes() noexcept;
};

// True when the line holds ［＃ anywhere (in step or not): a line without it has no notes. As fast
// as a library substring search, so that lines without notes pay nearly nothing.
bool MayHoldNotes(const char* line) noexcept;

// True when the line may hold an accent run 〔…〕 (its 〔 by bytes, perhaps inside a character).
bool MayHoldAccents(const char* line) noexcept;

// The character of a Gaiji note: the code its note names or its composed accent; count 0 for a
// note that gives only a description.
GaijiChar GaijiOfUnit(const char* line, const Note& n) noexcept;

// Finds, classifies and resolves the notes of `line` into `notes` (emptied first). Broken notes
// (no closing ］, a range never closed or an end never opened, a quote that matches nothing) are
// left out: they are plain text. Notes inside a ruby annotation belong to the ruby. An accent run
// 〔…〕 outside notes and annotations that composes at least one letter with its mark adds its
// brackets as hidden notes and each composed letter as a Gaiji note of effect Accent. When memory is
// short, the notes that did not fit are left out too.
void ReadNotes(const char* line, LineNotes& notes) noexcept;

// The latest note covering `offset` as `cover` asks (its target holds the offset), or null.
const Note* NoteOver(const LineNotes& notes, NoteCover cover, int32_t offset) noexcept;

// Faults the differential tests of the reader put in on purpose, each one a step left out or
// done wrong, so that they show the tests would catch it. 0 in the program.
enum : unsigned {
  kMutantNoRingFallback = 1, // a reference the ring cannot resolve is taken as broken
  kMutantFarFirst = 2,       // the whole-line resolution takes the first occurrence, not the last
  kMutantRingOldest = 4,     // the ring takes the oldest match it holds, not the newest
};
void ReadNotesWith(const char* line, LineNotes& notes, unsigned mutants) noexcept;

// A line holding nothing but ［＃改ページ］, ［＃改丁］, ［＃改見開き］ or ［＃改段］.
bool IsPageBreakLine(const char* line) noexcept;

// The opening block state of a line: what the blocks around it ask of its layout.
struct BlockState {
  uint8_t indent;     // cells down of a paragraph's first column
  uint8_t wrapIndent; // and of its following columns
  uint8_t raise;      // with kBlockFoot: cells above the foot where each line's text ends
  uint8_t flags;      // kBlockFoot, and the heading level (1 to 3) in kBlockHeadingMask
};
// kBlockWarichu: the line stands in a ［＃ここから割り注］ block, its text a 割り注 as the range form's.
// kBlockLegend: the line stands in the legend of the text's symbols, drawn as written (no note,
// ruby or repeat mark is read in it). kBlockAfterRule and kBlockBody only follow the text's head
// from line to line: the line before was a dashed rule; the head is over (a legend ended, or a
// note stood before any legend), so no later legend is one.
enum : uint8_t {
  kBlockFoot = 1,
  kBlockHeadingShift = 1,
  kBlockHeadingMask = 6,
  kBlockLegend = 8,
  kBlockAfterRule = 16,
  kBlockBody = 32,
  kBlockWarichu = 64,
};
// The bits of a block state that the layout of the line itself reads.
constexpr uint32_t kBlockLayoutBits =
    0x00FFFFFFu | static_cast<uint32_t>(kBlockFoot | kBlockHeadingMask | kBlockLegend |
                                        kBlockWarichu)
                      << 24;
// Cells a block or a line note can ask for; larger numbers are kept at this.
constexpr int kMaxNoteCells = 200;

inline uint32_t PackBlockState(BlockState s) noexcept {
  return s.indent | static_cast<uint32_t>(s.wrapIndent) << 8 |
         static_cast<uint32_t>(s.raise) << 16 | static_cast<uint32_t>(s.flags) << 24;
}
inline BlockState UnpackBlockState(uint32_t v) noexcept {
  return BlockState{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

// The opening state of the line after `line`, which opens in `opening` (packed). A line that
// begins (after ideographic spaces) with a block note changes it: a ［＃ここから…］ standing
// alone, or a ［＃ここで…終わり］ (or a bare ［＃字下げ終わり］), text after it or not. And the
// legend near the head of a text: the line 【テキスト中に現れる記号について】 right after a dashed
// rule opens it, before any line holding a note; the next dashed rule closes it, and with it the
// text's head.
uint32_t NextBlockState(uint32_t opening, const char* line) noexcept;
// The state the text of `line` is drawn in: `opening`, or after a block end the line begins
// with, since the text after the end note stands outside the block.
uint32_t LineBlockState(uint32_t opening, const char* line) noexcept;

// The bytes of the two-cell repeat mark at p, before `end`: ／＼ (4, drawn 〳〵) or ／″＼ (6, the
// voiced 〴〵); 0 where there is none.
int RepeatMarkAt(const char* p, const char* end, bool* voiced) noexcept;
// The first ／″＼ at or after `from` by bytes, perhaps inside a character or an annotation; null
// where there is none, and so no voiced repeat mark, whose ／″ the walk with notes takes as one
// cell.
const char* FindVoicedRepeat(const char* from) noexcept;
