// Scaling a decoded picture to the pixels it is drawn in: each output pixel is the average of
// the source area it covers (so that a line drawing shrunk keeps its strokes as grey, never
// dropping them), the source's alpha composited over the background.
#pragma once
#include <cstdint>

// `source`: sw x sh pixels of 0xAARRGGBB (straight alpha), rows from the top. `out`: dw x dh
// pixels of 0x00RRGGBB. `background` is 0x00RRGGBB. Sides of 0 draw nothing.
void ScalePicture(const uint32_t* source, uint32_t sw, uint32_t sh, uint32_t* out, uint32_t dw,
                  uint32_t dh, uint32_t background) noexcept;

// The largest w x h of the aspect pw : ph that fits in bw x bh, at least 1 x 1 where both boxes
// have room.
void FitPicture(uint32_t pw, uint32_t ph, uint32_t bw, uint32_t bh, uint32_t* w,
                uint32_t* h) noexcept;
