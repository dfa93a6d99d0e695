// The go-to-line number and the wheel's notches.
#include "core/rules/NavigationRules.h"

#include <climits>

namespace {

constexpr int kWheelDelta = 120; // one notch of a standard wheel

bool IsBlank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

int ParseLineNumber(const char* text) noexcept {
  if (text == nullptr) return 0;
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

int TakeWheelNotches(int& remainder, int delta) noexcept {
  if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0)) remainder = 0;
  const long long sum = static_cast<long long>(remainder) + delta;
  const long long notches = sum / kWheelDelta; // towards zero: what is left keeps its sign
  remainder = static_cast<int>(sum - notches * kWheelDelta);
  return static_cast<int>(notches);
}
