// Test helper: a whole text cut into its lines at CR LF, LF and a lone CR, NUL bytes dropped,
// as the layout tests and the layout benchmark read the real texts.
#pragma once
#include <string>
#include <vector>

inline std::vector<std::string> SplitLines(const std::string& all) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < all.size(); ++i) {
    char c = all[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else if (c != '\0') {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}
