// The column painter. It walks each line with the same column walk that counts and maps
// columns, so painted columns are exactly the counted ones; every glyph goes through DrawGlyph,
// which skips glyphs outside the repainted area before any text output.
#include "render/Painter.h"

#include <algorithm>
#include <cstring>

#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/Notes.h"
#include "core/layout/Ruby.h"
#include "core/pictures/PictureFile.h"
#include "core/pictures/PictureScale.h"
#include "core/text/SjisChar.h"
#include "render/Fonts.h"
#include "render/Geometry.h"
#include "render/PictureCache.h"
#include "render/Restore.h"

namespace {

struct KumimojiEntry {
  char character;
  int x;
  int y;
  COLORREF background;
  COLORREF color;
};

// The run of composable characters of the line being drawn; at most three are ever queued.
struct KumimojiRun {
  int count;
  KumimojiEntry queue[4];
  int queued;
};

// One paint's state, made by the paint and handed down: the device, whose font and colours are
// set only when they change (its own font is put back at the end), the rectangle that decides
// which glyphs are drawn at all, the layout the lines are walked under and the run of digits.
struct PaintContext {
  HDC device;
  HGDIOBJ originalFont;
  HGDIOBJ font;
  COLORREF color;
  COLORREF background;
  RECT clip;
  const ColumnLayout* layout;
  KumimojiRun kumimoji;
  // Where the pictures that notes name come from: the document's path and its cache (made on
  // the first picture); null when the paint shows no pictures, only their frames.
  PictureCache** pictures;
  const char* document;
  // Marks beside a character (返り点, 送り仮名), drawn once the rest of the paint is: they stand
  // in the strip between two columns, where the next column's ruby would cover them.
  struct Mark {
    int x;
    int y;
    int top;
    const FontSlot* slot;
    const char* text;
    int length;
  } marks[32];
  int markCount;
  size_t pictureBytes; // the cache's bound
  GlyphCache* glyphs;  // the view's; null: each smoothed glyph drawn without one
  LineNotes* notes;    // the view's room for a line's notes (PaintNotes); null: the line's own
};

enum class GlyphOrientation {
  Rotated, // escapement 2700: the vertical face sets full-width glyphs upright, half-width turned
  Upright, // escapement 0: composed digit pairs
};

PaintContext StartPaint(HDC device, const RECT& clip, const ColumnLayout& layout) {
  PaintContext pc = {};
  pc.device = device;
  pc.originalFont = pc.font = GetCurrentObject(device, OBJ_FONT);
  pc.color = GetTextColor(device);
  pc.background = GetBkColor(device);
  pc.clip = clip;
  pc.layout = &layout;
  return pc;
}

void DrawRubyText(PaintContext& pc, int top, int x, int y, const FontSlot& ruby, int pitch,
                  int wrapY, const char* text, int length);

void DrawMarks(PaintContext& pc) {
  const int count = pc.markCount;
  pc.markCount = 0;
  for (int i = 0; i < count; ++i) {
    const PaintContext::Mark& m = pc.marks[i];
    DrawRubyText(pc, m.top, m.x, m.y, *m.slot, 0, 0, m.text, m.length);
  }
}

void QueueMark(PaintContext& pc, const PaintContext::Mark& mark) {
  if (pc.markCount == static_cast<int>(sizeof pc.marks / sizeof pc.marks[0])) DrawMarks(pc);
  pc.marks[pc.markCount++] = mark;
}

void EndPaintContext(PaintContext& pc) {
  DrawMarks(pc);
  SelectObject(pc.device, pc.originalFont);
}

constexpr int kHold = -1;
constexpr int kPair = -2;

bool IsComposable(char c) { return (c >= '0' && c <= '9') || c == '!' || c == '?'; }

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int KumimojiCount(KumimojiRun& run, int w, const char* p) {
  if (w == 1 && p != nullptr && IsComposable(*p)) {
    const int before = run.count++;
    return before <= 2 ? kHold : before;
  }
  const int answer = run.count == 2 ? kPair : run.count;
  run.count = 0;
  return answer;
}

void KumimojiPush(KumimojiRun& run, const KumimojiEntry& entry) {
  if (run.queued < 4) {
    run.queue[run.queued++] = entry;
  } else {
    run.queue[3] = entry;
  }
}

bool KumimojiPop(KumimojiRun& run, KumimojiEntry& entry) {
  if (run.queued <= 0) {
    run.queued = 0;
    return false;
  }
  entry = run.queue[0];
  for (int i = 1; i < run.queued; ++i) run.queue[i - 1] = run.queue[i];
  --run.queued;
  return true;
}

void SetSlotColors(FontSlot& slot, COLORREF color, COLORREF background) {
  slot.color = color;
  slot.background = background;
}

// `bold` strikes the glyph a second time one pixel across its strokes: a heading keeps the text
// face (Wine resolves a bold request for a substituted Japanese face to another face).
void DrawGlyph(PaintContext& pc, int x, int y, const FontSlot& slot, const char* glyph,
               GlyphOrientation orientation, bool bold = false) {
  const int n = IsLeadByte(static_cast<unsigned char>(glyph[0])) && glyph[1] != '\0' ? 2 : 1;
  const int c = slot.cellSize;
  RECT rect{x - 1 - c, y, x - 1, y + c};
  POINT ref{x - 1, y};
  HFONT font = slot.rotated;
  if (orientation == GlyphOrientation::Rotated) {
    if (n == 1) rect.bottom = y + c / 2;
  } else {
    if (n == 1) rect.right = x - 1 - c + c / 2;
    ref.x = x - 1 - c;
    font = slot.upright;
  }
  if (!Meets(rect, pc.clip)) return;

  HDC device = pc.device;
  if (pc.color != slot.color) SetTextColor(device, pc.color = slot.color);
  if (pc.background != slot.background) SetBkColor(device, pc.background = slot.background);
  if (pc.font != font) {
    SelectObject(device, font);
    pc.font = font;
  }
  const int level = EffectiveAntiAlias(slot.antiAlias);
  if (level == 0) {
    // ETO_OPAQUE fills the glyph rectangle with the background colour. The opaque background
    // mode alone would fill the text's cell, but not for rotated text on every system (Wine
    // leaves it unfilled), and the selection colour lives in that fill.
    ExtTextOutA(device, ref.x, ref.y, ETO_CLIPPED | ETO_OPAQUE, &rect, glyph, static_cast<UINT>(n),
                nullptr);
    if (bold) {
      const int mode = SetBkMode(device, TRANSPARENT);
      ExtTextOutA(device, ref.x - 1, ref.y, ETO_CLIPPED, &rect, glyph, static_cast<UINT>(n),
                  nullptr);
      SetBkMode(device, mode);
    }
  } else {
    RenderGlyphAntialiased(pc.glyphs, device, ref.x, ref.y, ETO_CLIPPED, &rect, glyph, n, nullptr,
                           level, bold);
  }
}

// A cell of a character that code page 932 lacks, drawn upright with the wide call in the slot's
// rotated font as DrawGlyph draws a full-width glyph, or in the first fallback font that has it;
// 〓 when no face has a glyph for it.
void DrawWideGlyph(PaintContext& pc, int x, int y, const FontSlot& slot, const GaijiChar& ch) {
  const int c = slot.cellSize;
  const RECT rect{x - 1 - c, y, x - 1, y + c};
  if (!Meets(rect, pc.clip)) return;
  HDC device = pc.device;
  if (pc.font != slot.rotated) {
    SelectObject(device, slot.rotated);
    pc.font = slot.rotated;
  }
  WideCell cell;
  if (!MakeWideCell(pc.glyphs, device, ch.cp, ch.count, &cell)) {
    // The copy keeps the character; only the drawing borrows a face that has it.
    const FontFallback& fallback = SlotFallback(device, slot);
    int i = 0;
    for (; i < fallback.count; ++i) {
      SelectObject(device, fallback.fonts[i]);
      pc.font = fallback.fonts[i];
      if (MakeWideCell(pc.glyphs, device, ch.cp, ch.count, &cell)) break;
    }
    if (i == fallback.count) {
      DrawGlyph(pc, x, y, slot, "\x81\xAC", GlyphOrientation::Rotated);
      return;
    }
  }
  if (pc.color != slot.color) SetTextColor(device, pc.color = slot.color);
  if (pc.background != slot.background) SetBkColor(device, pc.background = slot.background);
  const int level = EffectiveAntiAlias(slot.antiAlias);
  if (level == 0) {
    ExtTextOutW(device, x - 1, y, ETO_CLIPPED | ETO_OPAQUE | cell.options, &rect, cell.units,
                static_cast<UINT>(cell.length), nullptr);
  } else {
    RenderWideGlyphAntialiased(pc.glyphs, device, x - 1, y, ETO_CLIPPED, &rect, cell, level);
  }
}

void DrawEntry(PaintContext& pc, FontSlot& slot, const KumimojiEntry& e, int x,
               GlyphOrientation o) {
  SetSlotColors(slot, e.color, e.background);
  const char glyph[2] = {e.character, '\0'};
  DrawGlyph(pc, x, e.y, slot, glyph, o);
}

void DrawRubyText(PaintContext& pc, int top, int x, int y, const FontSlot& ruby, int pitch,
                  int wrapY, const char* text, int length) {
  const int hr = ruby.cellSize / 2;
  const char* end = text + std::max(length, 0);
  for (const char* p = text; p < end && *p != '\0';) {
    const bool lead = IsLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end && p[1] != '\0';
    const int w = lead ? 2 : 1;
    const char glyph[3] = {p[0], lead ? p[1] : '\0', '\0'};
    DrawGlyph(pc, x, y, ruby, glyph, GlyphOrientation::Rotated);
    y += w * hr;
    if (wrapY > 0 && y >= wrapY) {
      y = top;
      x -= pitch;
    }
    p += w;
  }
}

// The start of a text `length` pixels long that would start at y, slid into [from, to): never
// above `from` nor, where it fits, past `to`.
int SlideInto(int y, int length, int from, int to) {
  return std::max(std::min(y, to - length), from);
}

// The annotation the walk stands on, its pen at (penX, penY). Where the layout spaces ruby, the
// walk tells where the base lies and the rows the ruby may take: the ruby is centred on the base
// within them, so that it meets no other ruby.
void DrawRuby(PaintContext& pc, const ViewState& view, const ColumnWalk& walk, int penX, int penY,
              int top, int columnHeight) {
  const char* line = walk.line;
  const int rubyOffset = static_cast<int>(walk.ruby - line);
  const int L = static_cast<int>(walk.item - walk.ruby);
  int base = FindRubyBase(line, rubyOffset);
  if (base < 0) return;
  if (walk.layout->params.notes) base = MarkedRubyBase(line, base, rubyOffset - 2);
  // With the notes read a gaiji ends a base, and spacing widens it: the walk's units of it are
  // the base's.
  const int B = walk.baseAt >= 0    ? walk.row - walk.baseAt
                : walk.baseSpan > 0 ? walk.baseSpan
                                    : rubyOffset - base - 2;
  if (B < 1 || L < 1) return;
  const int t = view.TextFont.cellSize;
  const int r = view.RubyFont.cellSize;
  const int P = t + r;
  const int h = t / 2;
  const int hr = r / 2;
  const int ys = walk.baseAt >= 0 ? top + walk.baseAt * h : penY - B * h;
  int x = 0;
  int y = 0;
  int wrap = 0;
  if (walk.baseAt >= 0) {
    x = penX + 2 * hr + 1;
    y = ys + (B * h - L * hr) / 2;
    y = SlideInto(y, L * hr, top + walk.rubyFrom * h, top + walk.rubyTo * h);
    y = SlideInto(y, L * hr, top, top + columnHeight * h);
  } else if (ys >= top) {
    x = penX + 2 * hr + 1;
    y = ys + (B * h - L * hr) / 2;
    // A ruby longer than its base slides along the column: never above its top nor, where it
    // fits, below its foot.
    y = SlideInto(y, L * hr, top, top + columnHeight * h);
  } else {
    // The base began in the previous column: its share of the ruby ends at that column's end.
    x = penX + 2 * hr + P + 1;
    const int ye = top + columnHeight * h;
    const int K = (top - ys) / h;
    y = ye - ((K * L) / B) * hr;
    wrap = ye;
  }
  DrawRubyText(pc, top, x, y, view.RubyFont, P, wrap, line + rubyOffset, L);
}

// `first` and `last` are the columns of the line p lies in: lines may share one record, and the
// place of a line, not its record, tells the anchor's and the end's lines.
bool IsSelected(int column, const char* p, const Selection& selection, int first, int last) {
  const TextPosition& a = selection.anchor;
  const TextPosition& e = selection.end;
  if (column < a.column || column > e.column) return false;
  if (a.line == nullptr) return false;
  if (first == a.column && p < a.character) return false;
  if (e.line == nullptr) return false;
  if (last == e.column && p > e.character) return false;
  return true;
}

// True when the character was held back and must not be drawn now. A null p with width 0 ends
// the run (end of line).
bool KumimojiStep(PaintContext& pc, int h, Pen& pen, FontSlot& slot, int width, const char* p) {
  const COLORREF color = slot.color;
  const COLORREF background = slot.background;
  KumimojiRun& run = pc.kumimoji;
  const int answer = KumimojiCount(run, width, p);
  bool held = false;
  KumimojiEntry e{};
  if (answer == kHold) {
    KumimojiPush(run, KumimojiEntry{*p, pen.x, pen.y, background, color});
    held = true;
  } else if (answer == kPair) {
    KumimojiEntry second{};
    if (KumimojiPop(run, e)) {
      DrawEntry(pc, slot, e, e.x, GlyphOrientation::Upright);
      if (KumimojiPop(run, second)) {
        second.y = e.y;
        DrawEntry(pc, slot, second, e.x + h, GlyphOrientation::Upright);
      }
    }
  } else {
    while (KumimojiPop(run, e)) DrawEntry(pc, slot, e, e.x, GlyphOrientation::Rotated);
  }
  SetSlotColors(slot, color, background);
  return held;
}

// A gaiji's character: the code its note names, or 〓 (DrawWideGlyph's stand-in) for a note
// that gives only a description.
GaijiChar GaijiOfWalk(const ColumnWalk& walk) {
  const Note* n = walk.note;
  if (n == nullptr) return GaijiChar{{0x3013, 0}, 1};
  const GaijiChar ch = GaijiOfUnit(walk.line, *n);
  return ch.count > 0 ? ch : GaijiChar{{0x3013, 0}, 1};
}

// Characters beside which no emphasis mark stands: 、。，． and the brackets.
bool TakesNoMark(const char* q) {
  auto u = reinterpret_cast<const unsigned char*>(q);
  if (!IsLeadByte(u[0])) return u[0] >= 0xA1 && u[0] <= 0xA4; // ｡｢｣､
  if (u[0] != 0x81) return false;
  const unsigned b = u[1];
  return (b >= 0x41 && b <= 0x44) || (b >= 0x65 && b <= 0x7A); // 、。，． and “”（）…【】
}

// The 傍点 and 傍線 notes over the character at `offset` of the walked line, with the notes on.
struct SideNotes {
  const Note* mark; // the emphasis, or null
  const Note* line; // the sideline, or null
};

SideNotes SideNotesAt(const ColumnWalk& walk, int32_t offset) {
  return SideNotes{NoteOver(*walk.notes, NoteCover::Emphasis, offset),
                   NoteOver(*walk.notes, NoteCover::Sideline, offset)};
}

// The mark of each emphasis kind, in NoteMark order: ﹅ ﹆ ● ○ ▲ △ ◎ ◉ ×.
constexpr char32_t kMarks[] = {0xFE45, 0xFE46, 0x25CF, 0x25CB, 0x25B2,
                               0x25B3, 0x25CE, 0x25C9, 0xD7};

// The x of the ruby slot's pen beside a text cell whose pen is at `penX` (the cell spans
// penX - 1 - t to penX - 1): the mark's cell touches the text cell on the right, on the ruby's
// side, or on the left, and overlaps neither this column's text nor its neighbour's.
int SideX(const ViewState& view, int penX, bool left) {
  return left ? penX - view.TextFont.cellSize : penX + view.RubyFont.cellSize;
}

// One emphasis mark beside a cell `units` half cells high, centred on it, in the ruby font.
void DrawMark(PaintContext& pc, const ViewState& view, const Pen& pen, int units,
              const Note& note) {
  const FontSlot& ruby = view.RubyFont;
  const int kind = std::min<int>(std::max<int>(note.number, 0), 8);
  const int y = pen.y + (units * (view.TextFont.cellSize / 2) - ruby.cellSize) / 2;
  DrawWideGlyph(pc, SideX(view, pen.x, note.flags & kNoteLeft), y, ruby,
                GaijiChar{{kMarks[kind], 0}, 1});
}

void FillClipped(PaintContext& pc, RECT r, COLORREF color) {
  r.left = std::max(r.left, pc.clip.left);
  r.right = std::min(r.right, pc.clip.right);
  r.top = std::max(r.top, pc.clip.top);
  r.bottom = std::min(r.bottom, pc.clip.bottom);
  FillRectColor(pc.device, r, color);
}

// A 傍線 beside a cell `units` half cells high, in the ruby colour: one line, two for 二重, a
// dash and a dot for 鎖線, dashes for 破線, a zigzag for 波線.
void DrawSideline(PaintContext& pc, const ViewState& view, const Pen& pen, int units,
                  const Note& note) {
  const int t = view.TextFont.cellSize;
  const int r = view.RubyFont.cellSize;
  const int height = units * (t / 2);
  const int w = std::max(1, t / 20); // stroke
  const bool left = note.flags & kNoteLeft;
  // Just outside the text cell: its right edge is pen.x - 1, its left pen.x - 1 - t.
  const int x = left ? pen.x - 1 - t - 2 * w - 1 : pen.x + w;
  const int top = pen.y;
  const RECT cell{x - r, top, x + 3 * w + r, top + height};
  if (!Meets(cell, pc.clip)) return;
  const COLORREF color = view.RubyFont.color;
  switch (note.number) {
  case kDoubleLine:
    FillClipped(pc, RECT{x, top, x + w, top + height}, color);
    FillClipped(pc, RECT{x + 2 * w + 1, top, x + 3 * w + 1, top + height}, color);
    break;
  case kChainLine: // a dash and a dot a cell
    FillClipped(pc, RECT{x, top, x + w, top + height / 2}, color);
    FillClipped(pc, RECT{x, top + height * 5 / 8, x + w, top + height * 6 / 8}, color);
    break;
  case kDashedLine:
    FillClipped(pc, RECT{x, top + height / 8, x + w, top + height * 7 / 8}, color);
    break;
  case kWavyLine: { // two waves a cell, as short steps
    const int amplitude = std::max(2, t / 10);
    const int steps = std::max(4, height / 2);
    for (int i = 0; i < steps; ++i) {
      const int phase = (i * 8 / steps) % 4; // 0 1 2 1 … as a triangle wave
      const int dx = (phase == 3 ? 1 : phase) * amplitude / 2;
      const int y = top + i * height / steps;
      FillClipped(pc, RECT{x + dx, y, x + dx + w, top + (i + 1) * height / steps}, color);
    }
    break;
  }
  default:
    FillClipped(pc, RECT{x, top, x + w, top + height}, color);
  }
}

// The last placed cells of the line being drawn, so that a note after its target finds where
// the target stands: a ring of the newest kPlacedCells.
constexpr int kPlacedCells = 64;
struct PlacedCell {
  int32_t offset; // of the item in the stored line
  int x;          // its pen
  int y;
  int units; // half cells it takes
};
struct PlacedRing {
  PlacedCell cells[kPlacedCells];
  int count; // cells placed so far; the newest is cells[(count - 1) % kPlacedCells]
};

void Remember(PlacedRing& ring, int32_t offset, const Pen& pen, int units) {
  ring.cells[ring.count++ % kPlacedCells] = PlacedCell{offset, pen.x, pen.y, units};
}

// The rows the walk gave the last left rubies whose targets it passed, and the pen x of their
// targets' column, until their notes are reached.
constexpr int kLeftRows = 8;
struct LeftRows {
  const Note* note;
  int from;
  int to;
  int x;
};
struct LeftRing {
  LeftRows rows[kLeftRows];
  int count;
};

const LeftRows* FindLeftRows(const LeftRing& ring, const Note* note) {
  for (int i = ring.count - 1; i >= std::max(0, ring.count - kLeftRows); --i)
    if (ring.rows[i % kLeftRows].note == note) return &ring.rows[i % kLeftRows];
  return nullptr;
}

// The first and last remembered cells within [begin, end); false when the first is not among
// them (a target longer than the ring, or none placed).
bool FindTarget(const PlacedRing& ring, int32_t begin, int32_t end, PlacedCell& first,
                PlacedCell& last) {
  bool found = false;
  const int oldest = std::max(0, ring.count - kPlacedCells);
  for (int i = ring.count - 1; i >= oldest; --i) {
    const PlacedCell& c = ring.cells[i % kPlacedCells];
    if (c.offset >= end) continue;
    if (c.offset < begin) return found;
    if (!found) last = c;
    first = c;
    found = true;
  }
  // The oldest cell lies in the target: its beginning may have dropped out of the ring.
  return found && (oldest == 0 || first.offset == begin);
}

// Ruby-font text along a target, the ruby pen at `x` in the target's first column: centred
// along it when it lies in one column, else from its first cell down and on into the following
// columns.
void DrawAlongTarget(PaintContext& pc, const ViewState& view, const PlacedCell& first,
                     const PlacedCell& last, int x, const char* text, int length, int top,
                     int columnHeight) {
  const int h = view.TextFont.cellSize / 2;
  const int hr = view.RubyFont.cellSize / 2;
  const int P = view.TextFont.cellSize + view.RubyFont.cellSize;
  int y = first.y;
  int wrap = 0;
  if (first.x == last.x) {
    y += (last.y + last.units * h - first.y - length * hr) / 2;
    // A text longer than its target slides along the column, never above its top nor, where
    // it fits, below its foot.
    y = SlideInto(y, length * hr, top, top + columnHeight * h);
  } else {
    wrap = top + columnHeight * h;
  }
  DrawRubyText(pc, top, x, y, view.RubyFont, P, wrap, text, length);
}

// A 割り注 range's start ［＃割り注］ (its end is the pair).
bool IsWarichuStart(const Note& n) {
  return n.kind == NoteKind::RangeStart && n.effect == NoteEffect::Warichu;
}

// True when the character at `offset` lies in a 割り注: the painter draws it at the range's end.
bool InWarichu(const ColumnWalk& walk, int32_t offset) {
  return NoteOver(*walk.notes, NoteCover::Warichu, offset) != nullptr;
}

// A 割り注's characters in the ruby font, in two half-lines side by side over the cells its text
// takes (centred on them) where they lie in one column, else down their middle from the first
// into the next columns.
// [begin, end) is its text's offsets.
void DrawWarichu(PaintContext& pc, const ViewState& view, const char* line, const PlacedRing& ring,
                 int32_t begin, int32_t end, int top, int columnHeight) {
  PlacedCell first{};
  PlacedCell last{};
  if (!FindTarget(ring, begin, end, first, last)) return;
  // Its characters, as the cells hold them; the brackets around it are the text's own.
  char text[2 * kPlacedCells];
  int ends[kPlacedCells]; // where each character's bytes end in text
  int n = 0, length = 0;
  const int oldest = std::max(0, ring.count - kPlacedCells);
  for (int i = oldest; i < ring.count; ++i) {
    const PlacedCell& c = ring.cells[i % kPlacedCells];
    if (c.offset < begin || c.offset >= end) continue;
    const char* q = line + c.offset;
    const bool lead = IsLeadByte(static_cast<unsigned char>(q[0])) && q[1] != '\0';
    text[length++] = q[0];
    if (lead) text[length++] = q[1];
    ends[n++] = length;
  }
  if (n == 0) return;
  const int hr = view.RubyFont.cellSize / 2;
  if (first.x != last.x) { // over several columns: one line down the middle of its cells
    const int x = first.x - view.TextFont.cellSize / 2 + view.RubyFont.cellSize / 2;
    DrawAlongTarget(pc, view, first, last, x, text, length, top, columnHeight);
    return;
  }
  // Two half-lines side by side in the cells' width, the first half on the right, centred along
  // the cells.
  const int split = ends[(n + 1) / 2 - 1];
  const int height = std::max(split, length - split) * hr;
  const int h = view.TextFont.cellSize / 2;
  const int y = first.y + std::max(0, (last.y + last.units * h - first.y - height) / 2);
  DrawRubyText(pc, top, first.x, y, view.RubyFont, 0, 0, text, split);
  DrawRubyText(pc, top, first.x - view.RubyFont.cellSize, y, view.RubyFont, 0, 0, text + split,
               length - split);
}

// A line of a ［＃ここから割り注］ block is a 割り注 as a whole, drawn column by column: the cells
// placed since `since` (the column's first), in two half-lines over them as the range form's.
void DrawWarichuColumn(PaintContext& pc, const ViewState& view, const char* line,
                       const PlacedRing& ring, int since, int top, int columnHeight) {
  const int oldest = std::max({0, since, ring.count - kPlacedCells});
  if (oldest >= ring.count) return;
  const int32_t begin = ring.cells[oldest % kPlacedCells].offset;
  const int32_t end = ring.cells[(ring.count - 1) % kPlacedCells].offset + 1;
  DrawWarichu(pc, view, line, ring, begin, end, top, columnHeight);
}

constexpr char kSicText[] = "\x83\x7D\x83\x7D";                               // ママ
constexpr char kOriginalWords[] = "\x82\xCD\x92\xEA\x96\x7B\x82\xC5\x82\xCD"; // は底本では

// What a note draws beside text already placed: a left ruby on the left of its target, ママ or
// an editorial note's text as a ruby on the right (底本では draws nothing), a 返り点 small at
// the lower left of the character before it.
void DrawNoteBeside(PaintContext& pc, const ViewState& view, const ColumnWalk& walk,
                    const PlacedRing& ring, const LeftRing& lefts, int top, int columnHeight) {
  const Note& n = *walk.note;
  const char* line = walk.line;
  PlacedCell first{};
  PlacedCell last{};
  if (n.effect == NoteEffect::Kaeriten || n.effect == NoteEffect::Okurigana) {
    // 返り点 at the lower left of the character before, 送り仮名 at its lower right.
    if (ring.count == 0) return;
    const PlacedCell& before = ring.cells[(ring.count - 1) % kPlacedCells];
    const bool kaeriten = n.effect == NoteEffect::Kaeriten;
    const char* text = kaeriten ? line + n.begin + 4 : line + n.textBegin;
    const int length = kaeriten ? n.end - n.begin - 6 : n.textEnd - n.textBegin;
    if (length <= 0) return;
    const int h = view.TextFont.cellSize / 2;
    const int hr = view.RubyFont.cellSize / 2;
    const int y = before.y + std::max(0, before.units * h - length * hr);
    QueueMark(pc, PaintContext::Mark{SideX(view, before.x, kaeriten), y, top, &view.RubyFont, text,
                                     length});
    return;
  }
  if (n.kind == NoteKind::RangeEnd && n.pair >= 0 && n.pair < walk.notes->count &&
      IsWarichuStart(walk.notes->items[n.pair])) {
    const Note& start = walk.notes->items[n.pair];
    DrawWarichu(pc, view, line, ring, start.targetBegin, start.targetEnd, top, columnHeight);
    return;
  }
  // A range's left ruby is drawn at its end, once its text is placed.
  const bool leftRubyRange = n.kind == NoteKind::RangeEnd && n.effect == NoteEffect::LeftRuby;
  if (n.kind != NoteKind::Forward && !leftRubyRange) return;
  const char* text = nullptr;
  int length = 0;
  bool left = false;
  if (n.effect == NoteEffect::LeftRuby && n.textBegin >= 0) {
    text = line + n.textBegin;
    length = n.textEnd - n.textBegin;
    left = true;
  } else if (n.effect == NoteEffect::Editorial) {
    const int words = static_cast<int>(sizeof kOriginalWords) - 1;
    if (n.quoteEnd >= 0 && n.quoteEnd + 2 + words <= n.end &&
        std::memcmp(line + n.quoteEnd + 2, kOriginalWords, words) == 0)
      return; // 底本では: nothing to show
    if (n.textBegin >= 0) {
      text = line + n.textBegin;
      length = n.textEnd - n.textBegin;
    } else {
      text = kSicText;
      length = 4;
    }
  }
  if (text == nullptr || length <= 0) return;
  if (!FindTarget(ring, n.targetBegin, n.targetEnd, first, last)) return;
  if (const LeftRows* rows = left ? FindLeftRows(lefts, &n) : nullptr) {
    // Centred within the rows the walk gave it, which no other ruby on that side takes.
    const int h = view.TextFont.cellSize / 2;
    const int hr = view.RubyFont.cellSize / 2;
    int y = top + rows->from * h + ((rows->to - rows->from) * h - length * hr) / 2;
    y = SlideInto(y, length * hr, top + rows->from * h, top + rows->to * h);
    y = SlideInto(y, length * hr, top, top + columnHeight * h);
    DrawRubyText(pc, top, SideX(view, rows->x, true), y, view.RubyFont, 0, 0, text, length);
    return;
  }
  DrawAlongTarget(pc, view, first, last, SideX(view, first.x, left), text, length, top,
                  columnHeight);
}

// Three or four half-width characters of a 縦中横, narrowed to fit their cell: drawn at their
// own width into a bitmap of n half cells, which is then squeezed into the cell. False where
// the bitmap could not be made (the caller draws them overlapping instead).
bool NarrowSideBySide(PaintContext& pc, const Pen& pen, const FontSlot& slot, const char* glyphs,
                      int n) {
  const int c = slot.cellSize;
  const int width = n * (c / 2);
  const RECT cell{pen.x - 1 - c, pen.y, pen.x - 1, pen.y + c};
  if (!Meets(cell, pc.clip) || width <= 0) return true;
  HDC memory = CreateCompatibleDC(pc.device);
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(pc.device, width, c) : nullptr;
  if (!bitmap) {
    if (memory) DeleteDC(memory);
    return false;
  }
  const HGDIOBJ old = SelectObject(memory, bitmap);
  PaintContext wide = StartPaint(memory, RECT{0, 0, width, c}, *pc.layout);
  wide.glyphs = pc.glyphs;
  FillRectColor(memory, RECT{0, 0, width, c}, slot.background);
  for (int i = 0; i < n; ++i) {
    const char glyph[2] = {glyphs[i], '\0'};
    DrawGlyph(wide, i * (c / 2) + c + 1, 0, slot, glyph, GlyphOrientation::Upright);
  }
  EndPaintContext(wide);
  const int mode = SetStretchBltMode(pc.device, HALFTONE);
  StretchBlt(pc.device, cell.left, cell.top, c, c, memory, 0, 0, width, c, SRCCOPY);
  SetStretchBltMode(pc.device, mode);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return true;
}

// The characters of a 縦中横 upright in one cell: one centred, two as a composed pair, three or
// four closer together; full-width digits as their half-width forms.
void DrawSideBySide(PaintContext& pc, const Pen& pen, const FontSlot& slot, const char* p,
                    const char* end) {
  char glyphs[4];
  int n = 0;
  for (const char* q = p; q < end && n < 4;) {
    auto u = reinterpret_cast<const unsigned char*>(q);
    if (u[0] == 0x82 && u[1] >= 0x4F && u[1] <= 0x58) { // ０..９
      glyphs[n++] = static_cast<char>('0' + (u[1] - 0x4F));
      q += 2;
    } else {
      glyphs[n++] = *q++;
    }
  }
  if (n == 0) return;
  const int c = slot.cellSize;
  if (n >= 3 && NarrowSideBySide(pc, pen, slot, glyphs, n)) return;
  const int pitch = n <= 2 ? c / 2 : c / n;
  const int x = pen.x + (n == 1 ? c / 4 : 0);
  for (int i = 0; i < n; ++i) {
    const char glyph[2] = {glyphs[i], '\0'};
    DrawGlyph(pc, x + i * pitch, pen.y, slot, glyph, GlyphOrientation::Upright);
  }
}

// The pixels of the picture `figure` names, fitted by its own aspect into box w x h (its size in
// *drawn); null when there is none to show.
const uint32_t* PictureFor(PaintContext& pc, const char* line, const FigureNote& figure, int w,
                           int h, COLORREF background, SIZE* drawn) {
  char name[kPictureNameSize];
  if (!pc.pictures || !pc.document || !*pc.document || w <= 0 || h <= 0 ||
      !PictureFileName(line + figure.nameBegin, line + figure.nameEnd, name))
    return nullptr;
  if (!*pc.pictures) *pc.pictures = NewPictureCache(pc.pictureBytes);
  SIZE own{};
  if (!CachedPictureSize(*pc.pictures, pc.document, name, &own)) return nullptr;
  uint32_t fw = 0, fh = 0;
  FitPicture(static_cast<uint32_t>(own.cx), static_cast<uint32_t>(own.cy), static_cast<uint32_t>(w),
             static_cast<uint32_t>(h), &fw, &fh);
  drawn->cx = static_cast<LONG>(fw);
  drawn->cy = static_cast<LONG>(fh);
  return CachedPicture(*pc.pictures, pc.document, name, fw, fh, background, nullptr);
}

// Copies w x h pixels (0x00RRGGBB, rows from the top) to x, y, within the paint's clip.
void BlitPixels(PaintContext& pc, int x, int y, int w, int h, const uint32_t* pixels) {
  const RECT r{x, y, x + w, y + h};
  if (!Meets(r, pc.clip)) return;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h; // rows from the top
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const int saved = SaveDC(pc.device);
  IntersectClipRect(pc.device, pc.clip.left, pc.clip.top, pc.clip.right, pc.clip.bottom);
  SetDIBitsToDevice(pc.device, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                    static_cast<UINT>(h), pixels, &bi, DIB_RGB_COLORS);
  RestoreDC(pc.device, saved);
}

// A thin frame of `rect` in the text colour, within the clip.
void DrawFrame(PaintContext& pc, const RECT& rect, COLORREF color) {
  FillClipped(pc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, color);
  FillClipped(pc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
  FillClipped(pc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, color);
  FillClipped(pc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, color);
}

// Text in the ruby font down from (x, y) (a pen, as DrawGlyph's), as much as fits above
// `bottom`.
void DrawSmallText(PaintContext& pc, const FontSlot& ruby, int x, int y, int bottom,
                   const char* text, const char* end) {
  const int hr = ruby.cellSize / 2;
  const char* stop = text;
  for (int units = 0; stop < end && *stop;) {
    const int w = IsLeadByte(static_cast<unsigned char>(*stop)) && stop + 1 < end ? 2 : 1;
    if (y + (units + w) * hr > bottom) break;
    units += w;
    stop += w;
  }
  DrawRubyText(pc, y, x, y, ruby, 0, 0, text, static_cast<int>(stop - text));
}

// The placeholder of a picture that cannot be shown: a frame of its declared aspect in `box`,
// and in it `label` (the caption, or 図) in the ruby font, down its middle.
void DrawPlaceholder(PaintContext& pc, const ViewState& view, const FontSlot& slot, const RECT& box,
                     const FigureNote& figure, const char* label, const char* labelEnd) {
  uint32_t w = 0, h = 0;
  FitPicture(static_cast<uint32_t>(figure.width), static_cast<uint32_t>(figure.height),
             static_cast<uint32_t>(std::max<LONG>(box.right - box.left, 1)),
             static_cast<uint32_t>(std::max<LONG>(box.bottom - box.top, 1)), &w, &h);
  const int left = box.left + (box.right - box.left - static_cast<int>(w)) / 2;
  const int top = box.top + (box.bottom - box.top - static_cast<int>(h)) / 2;
  const RECT frame{left, top, left + static_cast<int>(w), top + static_cast<int>(h)};
  FillClipped(pc, frame, slot.background);
  DrawFrame(pc, frame, slot.color);
  FontSlot ruby = view.RubyFont;
  SetSlotColors(ruby, slot.color, slot.background);
  const int rc = ruby.cellSize;
  if (!label || static_cast<int>(w) < rc + 2 || static_cast<int>(h) < rc + 2) return;
  const int x = left + (static_cast<int>(w) + rc) / 2 + 1; // DrawGlyph's cell ends 1 left of x
  // Down the frame's middle, as high as it fits.
  const int labelHeight =
      std::min<int>(static_cast<int>(labelEnd - label) * (rc / 2), static_cast<int>(h) - 2);
  DrawSmallText(pc, ruby, x, top + (static_cast<int>(h) - labelHeight) / 2, frame.bottom - 1, label,
                labelEnd);
}

// A small picture in the text cell at the pen, as a character; its frame when it cannot be
// shown.
void DrawInlinePicture(PaintContext& pc, const ViewState& view, const FontSlot& slot,
                       const char* line, const Note& note, const Pen& pen) {
  FigureNote figure;
  if (!ReadFigureNote(line, note.begin, note.end, &figure)) return;
  const int t = slot.cellSize;
  const RECT cell{pen.x - 1 - t, pen.y, pen.x - 1, pen.y + t};
  if (!Meets(cell, pc.clip)) return;
  FillClipped(pc, cell, slot.background);
  SIZE drawn{};
  const uint32_t* pixels = PictureFor(pc, line, figure, t, t, slot.background, &drawn);
  if (!pixels) {
    DrawPlaceholder(pc, view, slot, cell, figure, nullptr, nullptr);
    return;
  }
  BlitPixels(pc, cell.left + (t - drawn.cx) / 2, cell.top + (t - drawn.cy) / 2, drawn.cx, drawn.cy,
             pixels);
}

// A figure, from its first column (the pen's) leftwards over its columns: the picture centred
// in its own, its caption in the ruby font in the column to their left; in their place a frame
// of the declared aspect holding the caption (or 図) when the picture cannot be shown.
void DrawFigure(PaintContext& pc, const ViewState& view, const FontSlot& slot, const char* line,
                const Note& note, const Pen& pen, int y0, int columnHeight) {
  FigureNote figure;
  if (!ReadFigureNote(line, note.begin, note.end, &figure)) return;
  const FigureBox box = LayoutFigureBox(*pc.layout, figure);
  const int t = slot.cellSize, r = view.RubyFont.cellSize, P = t + r;
  const int x0 = pen.x - 1; // the first column's text cell ends here, its ruby strip begins
  const int height = columnHeight * (t / 2);
  // The picture's columns: their text cells and the ruby strips between them.
  const RECT area{x0 + r - box.pictureColumns * P, y0, x0, y0 + height};
  const RECT all{x0 + r - box.columns * P, y0, x0 + r, y0 + height};
  if (!Meets(all, pc.clip)) return;
  FillClipped(pc, all, slot.background);
  const bool caption = figure.captionBegin >= 0;
  const char* captionText = caption ? line + figure.captionBegin : nullptr;
  const char* captionEnd = caption ? line + figure.captionEnd : nullptr;
  const int left = area.left + (area.right - area.left - box.width) / 2;
  const int top = y0 + (height - box.height) / 2;
  const RECT picture{left, top, left + box.width, top + box.height};
  SIZE drawn{};
  const uint32_t* pixels =
      PictureFor(pc, line, figure, box.width, box.height, slot.background, &drawn);
  if (!pixels) {
    static const char kFigure[] = "\x90\x7D"; // 図
    DrawPlaceholder(pc, view, slot, picture, figure, caption ? captionText : kFigure,
                    caption ? captionEnd : kFigure + 2);
    return;
  }
  BlitPixels(pc, left + (box.width - drawn.cx) / 2, top + (box.height - drawn.cy) / 2, drawn.cx,
             drawn.cy, pixels);
  if (!caption) return;
  FontSlot ruby = view.RubyFont;
  SetSlotColors(ruby, slot.color, slot.background);
  // In the column left of the picture's, down the middle of its text cell from the picture's top.
  const int x = pen.x - box.pictureColumns * P - (t - ruby.cellSize) / 2;
  DrawSmallText(pc, ruby, x, top, y0 + height, captionText, captionEnd);
}

// `selection` in document order, its end column the end line's last (PaintView orders it).
void DrawColumns(PaintContext& pc, int column, int columns, Pen& pen, int columnHeight,
                 const LineRecord* line, const ViewState& view, const Selection& selection) {
  if (line == nullptr || line->text == nullptr) return;
  const char* text = line->text;
  const int first = column, last = column + columns - 1; // the line's columns
  FontSlot slot = view.TextFont; // its colours change with the selection, the state's do not
  const COLORREF color = slot.color;
  const COLORREF background = slot.background;
  const int t = slot.cellSize;
  const int P = t + view.RubyFont.cellSize;
  const int h = t / 2;
  const int y0 = pen.y;
  const int x0 = pen.x;
  // Once a column lies wholly left of the repainted area (with a column to spare for ruby drawn
  // back into the previous column), nothing further of the line can be seen.
  const int leftmost = pc.clip.left - 2 * P;
  pc.kumimoji = KumimojiRun{};
  ColumnWalk walk;
  LineNotes own;
  LineNotes& notes = pc.notes != nullptr ? *pc.notes : own;
  ReadNotes(nullptr, notes); // the line before's are not this one's, read or not
  StartLineWalk(walk, *pc.layout, text, line->block, notes);
  bool sides = false;   // the line holds 傍点 or 傍線
  bool besides = false; // or notes that draw beside their target or the character before
  bool warichu = false; // or a 割り注, whose text is drawn at its end
  for (int32_t i = 0; walk.notes != nullptr && i < notes.count; ++i) {
    const NoteEffect e = notes.items[i].effect;
    sides |= e == NoteEffect::Emphasis || e == NoteEffect::Sideline;
    besides |= e == NoteEffect::LeftRuby || e == NoteEffect::Editorial ||
               e == NoteEffect::Kaeriten || e == NoteEffect::Okurigana;
    warichu |= IsWarichuStart(notes.items[i]);
  }
  const bool warichuBlock =
      walk.notes != nullptr &&
      (UnpackBlockState(LineBlockState(line->block, text)).flags & kBlockWarichu) != 0;
  warichu |= warichuBlock;
  besides |= warichu;
  int columnCells = 0; // of a 割り注 block's line: the placed cells before the column's first
  PlacedRing placed;
  placed.count = 0;
  LeftRing lefts;
  lefts.count = 0;
  // With the notes on, ／＼ and ／″＼ are one two-cell mark; off, lines are drawn raw.
  const bool repeats = pc.layout->params.notes && !walk.raw;
  bool repeatPending = false; // the next placed cell is a repeat mark's second
  bool voiced = false;
  for (;;) {
    // The colours follow the item's first byte (the 《 of an annotation), before the step.
    if (IsSelected(column, walk.next, selection, first, last)) {
      SetSlotColors(slot, background, view.SelectColor);
    } else {
      SetSlotColors(slot, color, background);
    }
    if (!StepColumnWalk(walk)) break;
    if (walk.broke) {
      if (warichuBlock) {
        DrawWarichuColumn(pc, view, text, placed, columnCells, y0, columnHeight);
        columnCells = placed.count;
      }
      ++column;
      pen.x -= P;
      pen.y = y0;
      if (pen.x < leftmost) break;
    }
    const char* q = walk.item;
    if (walk.leftEnded != nullptr && walk.leftTo > walk.leftFrom) // before a column it began
      lefts.rows[lefts.count++ % kLeftRows] =
          LeftRows{walk.leftEnded, walk.leftFrom, walk.leftTo, walk.broke ? pen.x + P : pen.x};
    // Indents, foot alignment and the room of ruby move the row: the pen follows the walk.
    if (walk.placed) pen.y = y0 + walk.at * h;
    if (walk.placed && besides)
      Remember(placed, static_cast<int32_t>(q - text), pen, walk.row - walk.at);
    // A column wholly right of the repainted area, with a column to spare for what an item draws
    // into the column before it, shows nothing: its items are walked and remembered for the notes
    // after them, no more (Ctrl+End on a long line walks it all). A figure's first column draws
    // the whole figure, which reaches into the columns after it.
    if (pen.x - 2 * P > pc.clip.right && walk.kind != WalkItem::Figure) continue;
    if (walk.placed && sides) {
      const SideNotes side = SideNotesAt(walk, static_cast<int32_t>(q - text));
      const int units = walk.row - walk.at;
      if (side.mark != nullptr && !(walk.kind == WalkItem::Text && TakesNoMark(q)))
        DrawMark(pc, view, pen, units, *side.mark);
      if (side.line != nullptr) DrawSideline(pc, view, pen, units, *side.line);
    }
    if (walk.kind == WalkItem::Figure) {
      KumimojiStep(pc, h, pen, slot, 0, nullptr);
      if (walk.part == 0 && walk.note != nullptr)
        DrawFigure(pc, view, slot, text, *walk.note, pen, y0, columnHeight);
      continue;
    }
    if (walk.kind == WalkItem::Picture) {
      KumimojiStep(pc, h, pen, slot, 0, nullptr);
      if (walk.note != nullptr) DrawInlinePicture(pc, view, slot, text, *walk.note, pen);
      pen.y += 2 * h;
      continue;
    }
    if (walk.kind == WalkItem::Gaiji || walk.kind == WalkItem::Tcy) {
      KumimojiStep(pc, h, pen, slot, 0, nullptr);
      if (walk.kind == WalkItem::Gaiji) {
        DrawWideGlyph(pc, pen.x, pen.y, slot, GaijiOfWalk(walk));
      } else {
        DrawSideBySide(pc, pen, slot, q, walk.next);
      }
      pen.y += 2 * h;
    } else if (walk.placed && repeatPending && walk.kind == WalkItem::Text) {
      // A repeat mark's second cell, its ＼.
      KumimojiStep(pc, h, pen, slot, 0, nullptr);
      DrawWideGlyph(pc, pen.x, pen.y, slot, GaijiChar{{0x3035, 0}, 1});
      repeatPending = false;
      pen.y += 2 * h;
    } else if (walk.placed && repeats && walk.kind == WalkItem::Text &&
               RepeatMarkAt(q, q + strnlen(q, 6), &voiced) > 0) {
      // Its first cell: the walk takes the ／ of ／＼ and the ／″ of ／″＼ as one.
      KumimojiStep(pc, h, pen, slot, 0, nullptr);
      DrawWideGlyph(pc, pen.x, pen.y, slot, GaijiChar{{voiced ? 0x3034u : 0x3033u, 0}, 1});
      repeatPending = true;
      pen.y += 2 * h;
    } else if (walk.ruby != nullptr) {
      DrawRuby(pc, view, walk, pen.x, pen.y, y0, columnHeight);
    } else if (!walk.placed) {
      // a marker or a note takes no room; some notes draw beside text already placed
      if (walk.kind == WalkItem::Note && walk.note != nullptr && besides)
        DrawNoteBeside(pc, view, walk, placed, lefts, y0, columnHeight);
    } else if (*q == '\t') {
      // The walk advanced to the tab stop; each unit it crossed is a blank cell.
      const int n = walk.row - walk.at;
      for (int i = 0; i < n; ++i) {
        DrawGlyph(pc, pen.x, pen.y, slot, " ", GlyphOrientation::Rotated);
        pen.y += h;
      }
    } else if (warichu && walk.kind == WalkItem::Text &&
               (warichuBlock || InWarichu(walk, static_cast<int32_t>(q - text)))) {
      // Drawn with the whole 割り注 at its end; the cell stays in the background colour.
      KumimojiStep(pc, h, pen, slot, 0, nullptr);
      const int units = walk.row - walk.at;
      DrawGlyph(pc, pen.x, pen.y, slot, units >= 2 ? "\x81\x40" : " ", GlyphOrientation::Rotated);
      pen.y += units * h;
    } else {
      const bool lead = IsLeadByte(static_cast<unsigned char>(*q));
      const int w = lead ? 2 : 1;
      const char glyph[3] = {q[0], lead && q[1] != '\0' ? q[1] : '\0', '\0'};
      if (!(view.KumiMoji && KumimojiStep(pc, h, pen, slot, w, q))) {
        DrawGlyph(pc, pen.x, pen.y, slot, glyph, GlyphOrientation::Rotated, walk.bold);
      }
      pen.y += w * h;
    }
  }
  KumimojiStep(pc, h, pen, slot, 0, nullptr);
  if (warichuBlock) DrawWarichuColumn(pc, view, text, placed, columnCells, y0, columnHeight);
  // The pen moves on by the line's counted columns: a page break's padding holds no item, and a
  // line cut short leaves the pen where a full walk would.
  pen.x = x0 - columns * P;
  pen.y = y0;
}

} // namespace

void FillRectColor(HDC device, const RECT& rect, COLORREF color) {
  // An inverted rectangle is empty; the platform might otherwise fill it mirrored.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HBRUSH brush = CreateSolidBrush(color);
  if (brush == nullptr) return;
  FillRect(device, &rect, brush);
  DeleteObject(brush);
}

void DrawWideCell(HDC device, const RECT& clip, int x, int y, const FontSlot& slot,
                  const GaijiChar& ch) {
  static const ColumnLayout kNoLayout{};
  PaintContext pc = StartPaint(device, clip, kNoLayout);
  DrawWideGlyph(pc, x, y, slot, ch);
  EndPaintContext(pc);
}

void DrawLineColumns(HDC device, const RECT& clip, int column, Pen& pen, int columnHeight,
                     const ListNode* line, const ViewState& view, const Selection& selection) {
  PaintContext pc = StartPaint(device, clip, view.Layout);
  pc.glyphs = view.Glyphs;
  pc.notes = view.PaintNotes;
  DrawColumns(pc, column, ColumnsOfLine(view.Lines, view.Columns, line), pen, columnHeight,
              LineRecordOf(line), view, selection);
  EndPaintContext(pc);
}

void PaintView(const ViewContext& v) {
  HWND view = v.view;
  PAINTSTRUCT ps;
  const ViewState* state = v.state;
  HDC device = BeginPaint(view, &ps);
  if (device == nullptr) return;
  if (state == nullptr || state->Lines == nullptr) {
    EndPaint(view, &ps);
    return;
  }
  const RECT R = TextRect(v);
  const int T = TopColumn(view);
  const int columnHeight = 2 * state->RowsPerColumn;
  const int r = state->RubyFont.cellSize;
  const int P = std::max(state->TextFont.cellSize + r, 1);
  const RECT& paint = ps.rcPaint;

  int n = (R.right - R.left - paint.right) / P + T - 2;
  int32_t ordinal = ColumnMapFindLine(state->Columns, n);
  ListNode* node = ordinal >= 0 ? NthNode(state->Lines, ordinal) : nullptr;

  Pen pen{R.right - (n - T) * P - r + 1, R.top};

  // The selection in document order, its columns running from the anchor line's first to the
  // end line's last.
  Selection sel = state->SelectionRange;
  if (OrderSelection(state->Lines, state->Columns, sel)) std::swap(sel.anchor, sel.end);
  if (LineRecordOf(sel.end.line))
    sel.end.column += ColumnsOfLine(state->Lines, state->Columns, sel.end.line) - 1;

  // The first column's ruby strip reaches one pixel past the text area (TextRect keeps it).
  const LONG rubyEdge = R.right + 1;
  RECT clip{std::max(R.left, paint.left), paint.top, std::min(rubyEdge, paint.right), paint.bottom};
  if (clip.left >= clip.right || clip.top >= clip.bottom) clip = RECT{0, 0, 0, 0};
  PaintContext pc = StartPaint(device, clip, state->Layout);
  pc.pictures = &v.state->Pictures;
  pc.document = state->FilePath;
  pc.pictureBytes = PictureCacheBytes(state->PictureCache);
  pc.glyphs = state->Glyphs;
  pc.notes = state->PaintNotes;

  // Margins that leave no text area: only the background shows.
  if (R.right < R.left || R.bottom < R.top) node = nullptr;
  // The pixel past the text area is the first column's only where its ruby reaches it; a repaint
  // without an erase must not leave there what was drawn before.
  const COLORREF bg = state->TextFont.background;
  if (clip.right == rubyEdge)
    FillRectColor(device, RECT{R.right, clip.top, rubyEdge, clip.bottom}, bg);

  // The first column of each line is counted along instead of walking the list for each line.
  int column = n + 1;
  for (; node != nullptr; node = node->next, ++ordinal) {
    if (RestoreIsPending(*state)) break;
    const LineRecord* record = LineRecordOf(node);
    if (record != nullptr) {
      const int32_t columns = LineColumns(state->Columns, ordinal);
      DrawColumns(pc, column, columns, pen, columnHeight, record, *state, sel);
      column += columns;
      if (pen.x < 0 || pen.x < paint.left) break;
    }
  }

  FillRectColor(device, RECT{0, clip.top, R.left, clip.bottom}, bg);
  FillRectColor(device, RECT{rubyEdge, clip.top, paint.right, clip.bottom}, bg);
  EndPaintContext(pc);
  EndPaint(view, &ps);
}
