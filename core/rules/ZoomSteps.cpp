// The text size steps of the zoom commands and the ruby size that follows them.
#include "core/rules/ZoomSteps.h"

#include <algorithm>
#include <cstdlib>

bool ZoomFontHeights(int32_t& textHeight, int32_t& rubyHeight, int steps,
                     int32_t shownSize) noexcept {
  const int32_t text = textHeight != 0 ? textHeight : -std::max<int32_t>(shownSize, 1);
  const int32_t ruby = rubyHeight != 0 ? rubyHeight : text;
  // In 64 bits: a hand-edited height may be anything an int holds.
  const long long size = std::llabs(static_cast<long long>(text));
  const long long wanted =
      std::clamp(size + static_cast<long long>(kZoomStep) * std::clamp(steps, -200, 200),
                 static_cast<long long>(kZoomSmallest), static_cast<long long>(kZoomLargest));
  // A size outside the limits only moves towards them.
  if (wanted == size || (steps > 0 && wanted < size) || (steps < 0 && wanted > size)) return false;
  const long long rubySize = std::llabs(static_cast<long long>(ruby));
  const long long scaled = std::max(1LL, (rubySize * wanted * 2 + size) / (size * 2));
  textHeight = static_cast<int32_t>(text < 0 ? -wanted : wanted);
  rubyHeight = static_cast<int32_t>(ruby < 0 ? -scaled : scaled);
  return true;
}
