// The notes that place a picture, （NAME.png、横W×縦H）入る at the end of their body, and the room
// a picture takes: one cell for a small picture drawn inline as a character, its own columns
// for a figure. The room depends on the declared size alone, never on the file, so that a line
// counts alike whether or not its picture can be shown.
#pragma once
#include <cstdint>

struct FigureNote {
  int32_t nameBegin; // the file name as the note gives it, in offsets of the line
  int32_t nameEnd;
  int32_t captionBegin; // inside the note's first 「」; -1 where it has none
  int32_t captionEnd;
  int32_t width; // the declared size in pixels, 1 to kMaxFigureSide
  int32_t height;
};

constexpr int32_t kMaxFigureSide = 65535;
// The text cell at which a picture is drawn at its declared size: at other text sizes it is
// scaled by cell / kPictureBaseCell, as the text is zoomed.
constexpr int kPictureBaseCell = 16;
// A picture at most twice the text size both ways is drawn inline in one cell.
constexpr int32_t kInlinePictureSide = 2 * kPictureBaseCell;
// A figure never takes more columns than this; a wider one is drawn smaller.
constexpr int kMaxFigureColumns = 200;

// The note [begin, end) of `line` (from its ［ to after its ］) as a picture's note.
bool ReadFigureNote(const char* line, int32_t begin, int32_t end, FigureNote* figure) noexcept;

inline bool IsInlinePicture(const FigureNote& f) noexcept {
  return f.width <= kInlinePictureSide && f.height <= kInlinePictureSide;
}

// A figure's columns and its drawn size in pixels, for text cells of `cell` pixels, columns
// `pitch` pixels apart and `height` pixels high: scaled to fit the height, never beyond its
// declared size times cell / kPictureBaseCell, as many columns as its width and the ruby strip
// of its first column need, and one more for a caption, to the figure's left.
struct FigureBox {
  int columns;        // all of them, the caption's included
  int pictureColumns; // the picture's
  int width;          // the drawn picture
  int height;
};
FigureBox FigureBoxOf(const FigureNote& figure, int cell, int pitch, int height) noexcept;
