// Test helper: the hits of a pattern read independently of the search code. The markup is
// stripped first, keeping where each real character came from; then the pattern is compared
// character by character at every real character. The unit tests check the corpus against it
// and the fuzz target arbitrary bytes.
#pragma once
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/text/SjisChar.h"

namespace match_oracle {

struct Hit {
  int line;   // 1-based list index
  int offset; // of the start in the line's text
  int length;
  bool operator==(const Hit& o) const {
    return line == o.line && offset == o.offset && length == o.length;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << "{line " << h.line << ", offset " << h.offset << ", length " << h.length << "}";
}

inline std::vector<Hit> Hits(const std::vector<std::string>& lines, const std::string& pattern,
                             bool fold) {
  struct Char {
    int offset;
    int width;
  };
  std::vector<std::string> want;
  for (const char* q = pattern.c_str(); *q; q = NextChar(q)) want.emplace_back(q, NextChar(q) - q);
  std::vector<Hit> hits;
  if (want.empty()) return hits; // an empty pattern finds nothing
  for (size_t l = 0; l < lines.size(); ++l) {
    const char* text = lines[l].c_str();
    std::vector<Char> real;
    for (const char* p = text; *p;) {
      if (std::strncmp(p, "\x81\x73", 2) == 0) {
        p = NextChar(p);
        while (*p && std::strncmp(p, "\x81\x74", 2) != 0) p = NextChar(p);
        p = NextChar(p);
      } else if (std::strncmp(p, "\x81\x62", 2) == 0) {
        p += 2;
      } else {
        real.push_back({static_cast<int>(p - text), static_cast<int>(NextChar(p) - p)});
        p = NextChar(p);
      }
    }
    for (size_t i = 0; i + want.size() <= real.size(); ++i) {
      bool same = true;
      for (size_t j = 0; j < want.size() && same; ++j) {
        const Char& c = real[i + j];
        std::string got(text + c.offset, c.width);
        if (fold && got.size() == 1 && want[j].size() == 1)
          same = ToLowerAscii(got[0]) == ToLowerAscii(want[j][0]);
        else
          same = got == want[j];
      }
      if (!same) continue;
      const Char& last = real[i + want.size() - 1];
      hits.push_back(
          {static_cast<int>(l + 1), real[i].offset, last.offset + last.width - real[i].offset});
    }
  }
  return hits;
}

} // namespace match_oracle
