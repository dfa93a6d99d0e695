// What the go-to-line field and the mouse wheel mean, apart from any window: the number typed and
// the notches that wheel deltas add up to. Portable, so that both are tested natively.
#pragma once

// The go-to-line field as a number: leading white space and a sign, then decimal digits up to
// the first other character; no digits give 0. Values beyond the int range are held to it.
int ParseLineNumber(const char* text) noexcept;

// The notches that `delta` completes together with what earlier deltas left in `remainder`
// (positive: away from the user). A fine wheel's partial deltas add up until they make a notch;
// turning the other way forgets what was left of the old direction.
int TakeWheelNotches(int& remainder, int delta) noexcept;
