// Test helper: the hits of a pattern read independently of the search code. The markup is
// stripped first, keeping where each real character came from; then the pattern is compared
// character by character at every real character. The unit tests check the corpus against it
// and the fuzz target arbitrary bytes. With the notes on (NotedHits), the walk over every
// character that the search made before its byte scan served lines with notes.
#pragma once
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/layout/Notes.h"
#include "core/layout/Ruby.h"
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

// The search of a line with notes as it was made before the byte scan served it: a walk over
// every character from the line's start, comparing at each that may start a hit. A note other
// than a gaiji starts none and is passed whole, a gaiji starts one at its first byte and is 〓,
// an annotation is passed whole, a marker starts none; a note met inside a hit is passed.
inline std::vector<Hit> NotedHits(const std::vector<std::string>& lines,
                                  const std::string& pattern, bool fold) {
  std::vector<Hit> hits;
  if (pattern.empty()) return hits;
  for (const char* q = pattern.c_str(); *q; q = NextChar(q))
    if (std::strncmp(q, "\x81\x73", 2) == 0 || std::strncmp(q, "\x81\x62", 2) == 0)
      return hits; // the text's 《 and ｜ are always markup
  for (size_t l = 0; l < lines.size(); ++l) {
    const char* line = lines[l].c_str();
    LineNotes notes;
    ReadNotes(line, notes);
    auto noteAt = [&](const char* p) -> const Note* {
      for (int32_t i = 0; i < notes.count; ++i)
        if (line + notes.items[i].begin == p) return &notes.items[i];
      return nullptr;
    };
    auto pastAnnotation = [](const char* p) { return NextChar(SkipRubyAnnotation(p, nullptr)); };
    auto matchAt = [&](const char* s) -> const char* {
      const char* p = s;
      const char* q = pattern.c_str();
      for (;;) {
        if (!*q) return p;
        if (!*p) return nullptr;
        const unsigned char b1 = static_cast<unsigned char>(p[1]);
        const Note* n = static_cast<unsigned char>(p[0]) == 0x81 &&
                                (b1 == 0x6D || b1 == 0xA6 || b1 == 0x6B || b1 == 0x6C)
                            ? noteAt(p)
                            : nullptr;
        if (n) {
          if (n->kind == NoteKind::Gaiji) {
            if (std::strncmp(q, "\x81\xAC", 2) != 0) return nullptr;
            q += 2;
          }
          p = line + n->end;
        } else if (std::strncmp(p, "\x81\x73", 2) == 0) {
          p = pastAnnotation(p);
        } else if (std::strncmp(p, "\x81\x62", 2) == 0) {
          p += 2;
        } else {
          const std::string got(p, NextChar(p) - p), want(q, NextChar(q) - q);
          if (fold && got.size() == 1 && want.size() == 1
                  ? ToLowerAscii(got[0]) != ToLowerAscii(want[0])
                  : got != want)
            return nullptr;
          p = NextChar(p);
          q = NextChar(q);
        }
      }
    };
    for (const char* s = line; *s;) {
      const Note* n = noteAt(s);
      if (n && n->kind != NoteKind::Gaiji) {
        s = line + n->end;
        continue;
      }
      if (std::strncmp(s, "\x81\x73", 2) == 0) {
        s = pastAnnotation(s);
        continue;
      }
      if (std::strncmp(s, "\x81\x62", 2) != 0)
        if (const char* end = matchAt(s))
          hits.push_back({static_cast<int>(l + 1), static_cast<int>(s - line),
                          static_cast<int>(end - s)});
      s = n ? line + n->end : NextChar(s);
    }
  }
  return hits;
}

} // namespace match_oracle
