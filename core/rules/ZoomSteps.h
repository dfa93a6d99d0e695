// The steps of the text size under Ctrl + wheel, Ctrl++ and Ctrl+-, kept free of the platform so
// that it is tested natively. Heights are LOGFONT heights: negative for the character height,
// positive for the cell height, 0 for the font's default size.
#pragma once
#include <cstdint>

constexpr int32_t kZoomStep = 2;       // pixels of text size per step
constexpr int32_t kZoomSmallest = 8;   // text sizes stay between these, in pixels
constexpr int32_t kZoomLargest = 200;

// The two heights `steps` steps larger (or smaller, below 0): the text size moves by two pixels a
// step within the limits, keeping the height's sign, and the ruby follows at the ratio it had to
// the text, rounded to the nearest pixel and at least 1. A height of 0 counts as -shownSize (the
// size the font measures now). False, and nothing changed, when the text size would not move.
bool ZoomFontHeights(int32_t& textHeight, int32_t& rubyHeight, int steps,
                     int32_t shownSize) noexcept;
