// Encoding detection and conversion: scores and conversions of typical and edge-case lines as
// tables, the row/cell arithmetic, the output bound, and agreement with glibc iconv on every
// JIS X 0208 code.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/text/Cp932Table.h"
#include "core/text/Encoding.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Runs ConvertLine on an exactly sized heap copy (NUL after the line, as the loader guarantees)
// into an exactly sized heap output, so that ASan sees any byte read or written out of bounds:
// n + 1 bytes first, then, as MakeLineRecord does, the room the line's gaiji notes ask for.
Bytes Convert(const Bytes& line, int encoding, int* applied = nullptr) {
  std::vector<char> in(line.size() + 1, 0); // no spare capacity for a read to hide in
  std::copy(line.begin(), line.end(), in.begin());
  std::vector<char> out(line.size() + 1, '\x7F');
  size_t needed = 0;
  int used = ConvertLine(in.data(), in.data() + line.size(), encoding, out.data(), out.size(),
                         &needed);
  EXPECT_GE(needed, line.size() + 1);
  if (needed > out.size()) {
    out.assign(needed, '\x7F');
    EXPECT_EQ(ConvertLine(in.data(), in.data() + line.size(), used, out.data(), out.size()), used);
  }
  if (applied) *applied = used;
  size_t n = strnlen(out.data(), out.size());
  EXPECT_LT(n, out.size()) << "output not NUL-terminated within the room asked for";
  return Bytes(out.begin(), out.begin() + static_cast<long>(n));
}

int Detect(const Bytes& b) {
  return DetectEncoding(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}
int ScoreSjis(const Bytes& b) {
  const char* p = reinterpret_cast<const char*>(b.data());
  return ScoreShiftJis(p, p + b.size());
}
int ScoreEuc(const Bytes& b) {
  const char* p = reinterpret_cast<const char*>(b.data());
  return ScoreEucJp(p, p + b.size());
}

struct DetectCase {
  const char* what;
  Bytes line;
  int sjisScore; // -1: not checked (the escape test decides first)
  int eucScore;
  int detected;
  Bytes stored;
};

// clang-format off
const DetectCase kDetectCases[] = {
    {"日本 in Shift_JIS", {0x93, 0xFA, 0x96, 0x7B}, 100, 0, ENCODING_SHIFT_JIS, {0x93, 0xFA, 0x96, 0x7B}},
    {"日本 in EUC-JP", {0xC6, 0xFC, 0xCB, 0xDC}, 50, 100, ENCODING_EUC_JP, {0x93, 0xFA, 0x96, 0x7B}},
    {"漢字 in EUC-JP", {0xB4, 0xC1, 0xBB, 0xFA}, 0, 100, ENCODING_EUC_JP, {0x8A, 0xBF, 0x8E, 0x9A}},
    {"日本 in ISO-2022-JP",
     {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x4B, 0x5C, 0x1B, 0x28, 0x42}, -1, -1, ENCODING_ISO2022JP,
     {0x93, 0xFA, 0x96, 0x7B}},
    {"space inside kanji mode", {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x20, 0x4B, 0x5C}, -1, -1,
     ENCODING_ISO2022JP, {0x93, 0xFA, 0x20, 0x96, 0x7B}},
    {"日ｱ in EUC-JP", {0xC6, 0xFC, 0x8E, 0xB1}, 50, 100, ENCODING_EUC_JP, {0x93, 0xFA, 0xB1}},
    {"abc (tie)", {0x61, 0x62, 0x63}, 100, 100, ENCODING_SHIFT_JIS, {0x61, 0x62, 0x63}},
    // Edge cases.
    {"one byte needs no test", {0xA4}, 100, 0, ENCODING_SHIFT_JIS, {0xA4}},
    {"ESC in the last two bytes is not looked at", {0x61, 0x1B, 0x24}, 100, 100,
     ENCODING_SHIFT_JIS, {0x61, 0x1B, 0x24}},
    {"ESC with two bytes after it is looked at", {0x61, 0x1B, 0x24, 0x42}, -1, -1,
     ENCODING_ISO2022JP, {0x61}},
    {"か in EUC-JP, ｶｫ in Shift_JIS: a kana row alone is EUC-JP", {0xA4, 0xAB}, 100, 100,
     ENCODING_EUC_JP, {0x82, 0xA9}},
    {"ｱｲ in Shift_JIS, a kanji in EUC-JP: Shift_JIS", {0xB1, 0xB2}, 100, 100,
     ENCODING_SHIFT_JIS, {0xB1, 0xB2}},
    {"EUC-JP half-width ｱ is also Shift_JIS", {0x8E, 0xB1}, 100, 100, ENCODING_SHIFT_JIS,
     {0x8E, 0xB1}},
    {"two lead bytes from 0xEB up, valid EUC-JP", {0xEE, 0xEF, 0xEE, 0xF0}, 0, 100,
     ENCODING_EUC_JP, {0xE7, 0xED, 0xE7, 0xEE}},
    {"ｱｲｳ leaves EUC-JP open", {0xB1, 0xB2, 0xB3}, 100, 0, ENCODING_SHIFT_JIS, {0xB1, 0xB2, 0xB3}},
    {"ASCII escape then kanji escape", {0x1B, 0x28, 0x42, 0x1B, 0x24, 0x42, 0x46, 0x7C}, -1, -1,
     ENCODING_ISO2022JP, {0x93, 0xFA}},
    {"empty kanji run", {0x1B, 0x24, 0x42, 0x1B, 0x28, 0x42, 0x61, 0x62, 0x63}, -1, -1,
     ENCODING_ISO2022JP, {0x61, 0x62, 0x63}},
    {"EUC-JP with a lone lead byte at the end", {0x61, 0x62, 0xA4}, 100, 0, ENCODING_SHIFT_JIS,
     {0x61, 0x62, 0xA4}},
    {"invalid Shift_JIS trail byte", {0x81, 0x20, 0xA4, 0xA2}, 0, 100, ENCODING_EUC_JP,
     {0x81, 0x20, 0x82, 0xA0}},
    {"Shift_JIS lead byte at the end: a one-byte EUC-JP character", {0x61, 0x82}, 0, 100,
     ENCODING_EUC_JP, {0x61}},
    {"0x7F is a Shift_JIS trail byte here", {0x81, 0x7F}, 100, 100, ENCODING_SHIFT_JIS, {0x81, 0x7F}},
    {"EUC-JP SS2 followed by a byte outside 0xA0..0xDF", {0x8E, 0xE0, 0x61}, 100, 0,
     ENCODING_SHIFT_JIS, {0x8E, 0xE0, 0x61}},
    {"ESC ( I marks ISO-2022-JP", {0x1B, 0x28, 0x49, 0x31, 0x1B, 0x28, 0x42}, -1, -1,
     ENCODING_ISO2022JP, {0xB1}},
    // UTF-8: valid, with a multi-byte character, after the escape test and before the scores.
    {"日本 in UTF-8 (a valid Shift_JIS line too)", {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}, 100, 0,
     ENCODING_UTF8, {0x93, 0xFA, 0x96, 0x7B}},
    {"café in UTF-8 ties but has no context", {0x63, 0x61, 0x66, 0xC3, 0xA9}, 100, 100,
     ENCODING_UTF8, {0x63, 0x61, 0x66, 0x81, 0xA6, 0x81, 0x6D, 0x81, 0x94, 'U', '+', '0', '0', 'E',
                     '9', 0x81, 0x6E}},
    {"a byte order mark of a line on its own is a character", {0xEF, 0xBB, 0xBF, 0x61}, 50, 0,
     ENCODING_UTF8, {0x81, 0xAC, 0x61}},
    {"escape sequences come before UTF-8", {0x1B, 0x24, 0x42, 0x46, 0x7C, 0xC3, 0xA9}, -1, -1,
     ENCODING_ISO2022JP, {0x93, 0xFA, 0xC3, 0xA9}},
    {"ill-formed UTF-8 goes to the scores", {0xE3, 0x81, 0x82, 0xE3, 0x81}, 0, 0,
     ENCODING_SHIFT_JIS, {0xE3, 0x81, 0x82, 0xE3, 0x81}},
    {"UTF-8 surrogate halves are not valid", {0xED, 0xA0, 0x80, 0x61}, 50, 0, ENCODING_SHIFT_JIS,
     {0xED, 0xA0, 0x80, 0x61}},
};
// clang-format on

TEST(EncodingTest, ScoresAndConversionsOfTypicalAndEdgeCaseLines) {
  for (const DetectCase& c : kDetectCases) {
    SCOPED_TRACE(c.what);
    if (c.sjisScore >= 0) {
      EXPECT_EQ(ScoreSjis(c.line), c.sjisScore);
      EXPECT_EQ(ScoreEuc(c.line), c.eucScore);
    }
    EXPECT_EQ(Detect(c.line), c.detected);
    int applied = 0;
    EXPECT_EQ(Hex(Convert(c.line, ENCODING_DETECT, &applied)), Hex(c.stored));
    EXPECT_EQ(applied, c.detected);
    // Every code 0 or below means "detect".
    EXPECT_EQ(Hex(Convert(c.line, 0)), Hex(c.stored));
  }
}

TEST(EncodingTest, ScoresStopAtLfAndDetectionMovesOnAfterTies) {
  // Scores look at the text up to the first LF only.
  EXPECT_EQ(ScoreSjis({0x61, 0x0A, 0x82}), 100);
  EXPECT_EQ(ScoreEuc({0x61, 0x0A, 0xA4}), 100);
  EXPECT_EQ(ScoreSjis({}), 100);
  EXPECT_EQ(ScoreEuc({}), 100);
  // A tied first segment hands the decision to the next one.
  EXPECT_EQ(Detect({0x61, 0x0A, 0xC6, 0xFC, 0xCB, 0xDC}), ENCODING_EUC_JP);
  EXPECT_EQ(Detect({0x61, 0x0A, 0x62}), ENCODING_SHIFT_JIS);
  EXPECT_EQ(Detect({0x61, 0x0A}), ENCODING_SHIFT_JIS);
  // Exactly one lead byte from 0xEB up halves the Shift_JIS score; a second one zeroes it.
  EXPECT_EQ(ScoreSjis({0xEB, 0x40}), 50);
  EXPECT_EQ(ScoreSjis({0xEB, 0x40, 0xFC, 0x40}), 0);
  EXPECT_EQ(ScoreSjis({0xEA, 0x40, 0xE0, 0x40}), 100);
}

// Lines of one text through one context: each line's applied encoding and stored bytes.
struct ContextCase {
  const char* what;
  std::vector<Bytes> lines;
  std::vector<int> applied;
  std::vector<Bytes> stored;
};

const Bytes kEucNihon = {0xC6, 0xFC, 0xCB, 0xDC};  // 日本, decided EUC-JP (50 / 100)
const Bytes kSjisNihon = {0x93, 0xFA, 0x96, 0x7B}; // 日本, decided Shift_JIS (100 / 0)
const Bytes kEucKa = {0xA4, 0xAB};                 // か in EUC-JP, ｶｫ in Shift_JIS: a tie
const Bytes kJisNihon = {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x4B, 0x5C, 0x1B, 0x28, 0x42};
const Bytes kUtf8Nihon = {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC};
const Bytes kBom = {0xEF, 0xBB, 0xBF};
const Bytes kKa = {0x82, 0xA9};
const Bytes kHalfKa = {0xA4, 0xAB};
const int S = ENCODING_SHIFT_JIS, J = ENCODING_ISO2022JP, E = ENCODING_EUC_JP, U = ENCODING_UTF8;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ※［＃U+hex］ in Shift_JIS: the code-point gaiji note of a character code page 932 lacks.
Bytes Note(const char* hex) {
  Bytes note = {0x81, 0xA6, 0x81, 0x6D, 0x81, 0x94, 'U', '+'};
  for (const char* p = hex; *p; ++p) note.push_back(static_cast<unsigned char>(*p));
  note.push_back(0x81);
  note.push_back(0x6E);
  return note;
}

TEST(EncodingTest, TiesTakeTheNearestLineDecidedWithoutATie) {
  const Bytes cafe = {0x63, 0x61, 0x66, 0xC3, 0xA9}; // café: valid UTF-8, and a tie
  const Bytes cafeGeta = {0x63, 0x61, 0x66, 0x81, 0xAC};
  const Bytes year = {0x32, 0x30, 0x30, 0x36, 0xC7, 0xAF}; // 2006年 in EUC-JP, valid UTF-8
  const Bytes romanEsc = {0x1B, 0x28, 0x4A, 0x61};         // ESC ( J a: ASCII, a tie
  const Bytes abc = {0x61, 0x62, 0x63};
  // clang-format off
  const ContextCase cases[] = {
      {"a tie alone is Shift_JIS", {{0xB1, 0xB2}}, {S}, {{0xB1, 0xB2}}},
      {"unless it is kana alone in EUC-JP", {kEucKa}, {E}, {kKa}},
      {"a tie after an EUC-JP line is EUC-JP", {kEucNihon, kEucKa}, {E, E}, {kSjisNihon, kKa}},
      {"a tie after a Shift_JIS line stays Shift_JIS", {kSjisNihon, kEucKa}, {S, S},
       {kSjisNihon, kHalfKa}},
      {"the nearest decided line wins", {kEucNihon, kSjisNihon, kEucKa, kEucNihon, kEucKa},
       {E, S, S, E, E}, {kSjisNihon, kSjisNihon, kHalfKa, kSjisNihon, kKa}},
      {"tied lines do not become the context", {kEucNihon, kEucKa, abc, kEucKa}, {E, E, E, E},
       {kSjisNihon, kKa, abc, kKa}},
      {"one-byte lines neither", {kEucNihon, {0xB1}, kEucKa}, {E, S, E},
       {kSjisNihon, {0xB1}, kKa}},
      {"a line valid in neither (a tie at 0) stays Shift_JIS", {kEucNihon, {0xFB, 0x80, 0xFB, 0x81}},
       {E, S}, {kSjisNihon, {0xFB, 0x80, 0xFB, 0x81}}},
      {"ASCII after ISO-2022-JP is ISO-2022-JP: its escapes are understood",
       {kJisNihon, romanEsc}, {J, J}, {kSjisNihon, {0x61}}},
      {"a line with bytes from 0x80 up is no ISO-2022-JP: the nearest 8-bit decision counts",
       {kEucNihon, kJisNihon, kEucKa}, {E, J, E}, {kSjisNihon, kSjisNihon, kKa}},
      {"and with none, a kana-only line is EUC-JP", {kJisNihon, kEucKa}, {J, E},
       {kSjisNihon, kKa}},
      {"as among UTF-8 lines", {kUtf8Nihon, kEucKa}, {U, E}, {kSjisNihon, kKa}},
      {"a tie valid as UTF-8 takes an EUC-JP context", {kEucNihon, year}, {E, E},
       {kSjisNihon, {0x32, 0x30, 0x30, 0x36, 0x94, 0x4E}}},
      {"and is UTF-8 without one", {year}, {U}, {{0x32, 0x30, 0x30, 0x36, 0x81, 0xAC}}},
      {"and after a UTF-8 line", {kUtf8Nihon, cafe}, {U, U}, {kSjisNihon, cafeGeta}},
      {"a tie not valid as UTF-8 passes over a UTF-8 context", {kEucNihon, kUtf8Nihon, kEucKa},
       {E, U, E}, {kSjisNihon, kSjisNihon, kKa}},
      {"decided UTF-8 is UTF-8 in any context", {kEucNihon, kUtf8Nihon}, {E, U},
       {kSjisNihon, kSjisNihon}},
      {"a byte order mark is dropped and makes valid UTF-8 lines UTF-8",
       {Join({kBom, abc}), kJisNihon, cafe}, {U, U, U}, {abc, kJisNihon, cafeGeta}},
      {"a byte order mark alone is an empty line", {kBom, kUtf8Nihon}, {U, U}, {{}, kSjisNihon}},
      {"under a byte order mark a line that is not UTF-8 is detected",
       {Join({kBom, kUtf8Nihon}), kEucNihon, kEucKa}, {U, E, E}, {kSjisNihon, kSjisNihon, kKa}},
      {"only the first line can begin with the mark", {abc, Join({kBom, abc})}, {S, U},
       {abc, {0x81, 0xAC, 0x61, 0x62, 0x63}}},
      {"an empty first line counts", {{}, Join({kBom, abc})}, {S, U},
       {{}, {0x81, 0xAC, 0x61, 0x62, 0x63}}},
  };
  // clang-format on
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.lines.size(), c.applied.size());
    ASSERT_EQ(c.lines.size(), c.stored.size());
    DetectionContext converting, detecting;
    StartDetection(converting);
    StartDetection(detecting);
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "line " << i + 1);
      const Bytes& line = c.lines[i];
      std::vector<char> in(line.begin(), line.end());
      in.push_back(0);
      std::vector<char> out(line.size() + 1, '\x7F');
      const int applied =
          ConvertLine(in.data(), in.data() + line.size(), ENCODING_DETECT, out.data(),
                      out.size(), nullptr, &converting);
      EXPECT_EQ(applied, c.applied[i]);
      EXPECT_EQ(
          Hex(Bytes(out.begin(), out.begin() + static_cast<long>(strnlen(out.data(), out.size())))),
          Hex(c.stored[i]));
      // Detection alone follows the same context.
      EXPECT_EQ(DetectEncodingInContext(in.data(), line.size(), detecting), c.applied[i]);
    }
  }
}

struct PairCase {
  unsigned char c1, c2, sjis1, sjis2;
};

TEST(EncodingTest, PairArithmetic) {
  // clang-format off
  const PairCase cases[] = {
      {0x46, 0x7C, 0x93, 0xFA}, // even row
      {0x4B, 0x5C, 0x96, 0x7B}, // odd row, cell below 0x60
      {0x3B, 0x7A, 0x8E, 0x9A}, // odd row, cell from 0x60 up
      {0x21, 0x21, 0x81, 0x40}, // first code: ideographic space
      {0x24, 0x22, 0x82, 0xA0}, // あ
      {0x5E, 0x7E, 0x9F, 0xFC}, // last row below 0x5F
      {0x5F, 0x21, 0xE0, 0x40}, // first row from 0x5F up
      {0x74, 0x26, 0xEA, 0xA4}, // last JIS X 0208 code 熙
      {0x7E, 0x7E, 0xEF, 0xFC},
      {0x21, 0xA4, 0x81, 0xC3}, // cell with the high bit counts as below 0x60 (signed)
      {0x22, 0x00, 0x81, 0x7E}, // even row paired with the terminating NUL
  };
  // clang-format on
  for (const PairCase& c : cases) {
    unsigned char a = c.c1, b = c.c2;
    JisPairToShiftJis(a, b);
    EXPECT_EQ(Hex({a, b}), Hex({c.sjis1, c.sjis2})) << "pair " << Hex({c.c1, c.c2});
  }
}

struct ConvertCase {
  const char* what;
  int encoding;
  Bytes line;
  Bytes stored;
};

TEST(EncodingTest, ConvertersStepByStep) {
  // clang-format off
  const ConvertCase cases[] = {
      // ISO-2022-JP.
      {"ESC $ @ switches to kanji like ESC $ B", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x40, 0x46, 0x7C, 0x1B, 0x28, 0x42, 0x61}, {0x93, 0xFA, 0x61}},
      {"ESC ( J returns to one-byte codes", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x1B, 0x28, 0x4A, 0x61, 0x5C}, {0x93, 0xFA, 0x61, 0x5C}},
      {"ESC ( I: 0x21..0x5F become half-width katakana", ENCODING_ISO2022JP,
       {0x1B, 0x28, 0x49, 0x21, 0x31, 0x5F, 0x60, 0x20, 0x1B, 0x28, 0x42, 0x31},
       {0xA1, 0xB1, 0xDF, 0x60, 0x20, 0x31}},
      {"other escapes are bytes of the current mode (ASCII)", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x45, 0x61}, {0x1B, 0x24, 0x45, 0x61}},
      {"other escapes are bytes of the current mode (kanji)", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x1B, 0x24, 0x28, 0x5A, 0x21}, {0x1B, 0x82, 0xA6, 0x9D, 0x9F}},
      {"escape test at every character start", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x1B, 0x24, 0x42, 0x46, 0x7C}, {0x93, 0xFA}},
      {"high-bit byte in kanji mode is copied", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0xA4, 0x46, 0x7C}, {0xA4, 0x93, 0xFA}},
      // A kanji pair with a byte outside 0x21..0x7E is one broken character: 〓, never the
      // arithmetic's bytes (0x21 with 0xE1 would give a NUL and cut the line).
      {"a pair at the last byte is 〓", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x46, 0x7C, 0x22}, {0x93, 0xFA, 0x81, 0xAC}},
      {"a pair with a high-bit second byte is 〓", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x21, 0xE1, 0x46, 0x7C}, {0x81, 0xAC, 0x93, 0xFA}},
      {"a pair with a space or control as second byte is 〓", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x46, 0x20, 0x46, 0x09, 0x46, 0x7C}, {0x81, 0xAC, 0x81, 0xAC, 0x93, 0xFA}},
      {"a lone byte before a designation is 〓 and the designation holds", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x46, 0x1B, 0x28, 0x42, 0x61}, {0x81, 0xAC, 0x61}},
      {"a lone byte before an unknown escape takes the ESC with it", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x42, 0x46, 0x1B, 0x28, 0x5A}, {0x81, 0xAC, 0x84, 0xD8}},
      {"JIS X 0212 (ESC $ ( D): 〓 per character", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x28, 0x44, 0x34, 0x47, 0x30, 0x21, 0x1B, 0x24, 0x42, 0x3A, 0x6E},
       {0x81, 0xAC, 0x81, 0xAC, 0x8D, 0xEC}},
      {"KS X 1001 (ESC $ ( C): 〓 per character", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x28, 0x43, 0x30, 0x21, 0x1B, 0x28, 0x42, 0x61}, {0x81, 0xAC, 0x61}},
      {"JIS X 0208 long form and JIS X 0213 plane 1 use the arithmetic", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x28, 0x42, 0x46, 0x7C, 0x1B, 0x24, 0x28, 0x51, 0x4B, 0x5C}, {0x93, 0xFA, 0x96, 0x7B}},
      {"GB 2312 (ESC $ A) through the table: Ⅰ・Ａ社", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x41, 0x22, 0x71, 0x21, 0x24, 0x23, 0x41, 0x49, 0x67, 0x1B, 0x28, 0x42},
       {0x87, 0x54, 0x81, 0x45, 0x82, 0x60, 0x8E, 0xD0}},
      {"GB 2312 characters that code page 932 lacks are 〓", ENCODING_ISO2022JP,
       {0x1B, 0x24, 0x41, 0x28, 0x21}, {0x81, 0xAC}},
      {"a truncated escape at the end is copied", ENCODING_ISO2022JP, {0x61, 0x1B, 0x24},
       {0x61, 0x1B, 0x24}},
      {"the mode never carries over: a new call starts in ASCII", ENCODING_ISO2022JP,
       {0x46, 0x7C}, {0x46, 0x7C}},
      // EUC-JP.
      {"lead byte followed by ASCII is copied unchanged", ENCODING_EUC_JP, {0xA4, 0x61},
       {0xA4, 0x61}},
      {"lone lead byte at the end is dropped", ENCODING_EUC_JP, {0x61, 0x62, 0xA4}, {0x61, 0x62}},
      {"SS2 then a high byte is that byte alone", ENCODING_EUC_JP, {0x8E, 0xB1, 0x8E, 0xDF},
       {0xB1, 0xDF}},
      {"SS2 then an ASCII byte is copied", ENCODING_EUC_JP, {0x8E, 0x41}, {0x8E, 0x41}},
      {"SS3: a JIS X 0212 character is 〓", ENCODING_EUC_JP, {0x8F, 0xB4, 0xC7, 0x61},
       {0x81, 0xAC, 0x61}},
      {"SS3 cut short by an ASCII byte is one 〓", ENCODING_EUC_JP, {0x8F, 0xB4, 0x61},
       {0x81, 0xAC, 0x61}},
      {"SS3 cut short by the end is one 〓", ENCODING_EUC_JP, {0x61, 0x8F, 0xB4}, {0x61, 0x81, 0xAC}},
      {"SS3 then ASCII is copied like any lead byte", ENCODING_EUC_JP, {0x8F, 0x61}, {0x8F, 0x61}},
      // UTF-8: code page 932 as Windows maps it, a code-point gaiji note for what it lacks.
      {"UTF-8 ASCII, kana, kanji", ENCODING_UTF8,
       {0x61, 0xE3, 0x81, 0x82, 0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}, {0x61, 0x82, 0xA0, 0x93, 0xFA, 0x96, 0x7B}},
      {"UTF-8 half-width katakana is one byte", ENCODING_UTF8, {0xEF, 0xBD, 0xB1, 0xEF, 0xBE, 0x9F},
       {0xB1, 0xDF}},
      {"UTF-8 two-byte characters that code page 932 has", ENCODING_UTF8,
       {0xC2, 0xA7, 0xCE, 0xB1, 0xD0, 0x96, 0xC3, 0x97}, {0x81, 0x98, 0x83, 0xBF, 0x84, 0x47, 0x81, 0x7E}},
      {"UTF-8 é, an emoji and a supplementary-plane kanji are gaiji notes", ENCODING_UTF8,
       {0x63, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xF0, 0xA0, 0xAE, 0xB7, 0x61},
       Join({{0x63}, Note("00E9"), Note("1F600"), Note("20BB7"), {0x61}})},
      {"a note that fits within n + 1 before kanji", ENCODING_UTF8,
       Join({{0xC3, 0xA9}, Repeat({0xE6, 0x97, 0xA5}, 12)}),
       Join({Note("00E9"), Repeat({0x93, 0xFA}, 12)})},
      {"notes at the end of a line and the highest code point", ENCODING_UTF8,
       {0x61, 0xE4, 0xB8, 0x82, 0xF4, 0x8F, 0xBF, 0xBF}, Join({{0x61}, Note("4E02"), Note("10FFFF")})},
      {"UTF-8 NEC row 13 and IBM extensions as Windows writes them", ENCODING_UTF8,
       {0xE2, 0x85, 0xA0, 0xE2, 0x85, 0xB0, 0xE7, 0xBA, 0x8A, 0xE5, 0x8E, 0x93, 0xE2, 0x88, 0xB5,
        0xEF, 0xBF, 0xA2, 0xE2, 0x84, 0x96},
       {0x87, 0x54, 0xFA, 0x40, 0xFA, 0x5C, 0xFA, 0x8D, 0x81, 0xE6, 0x81, 0xCA, 0x87, 0x82}},
      {"UTF-8 of other JIS mappings: 〜 ‖ − ¢ £ ¬ — ¥ ‾", ENCODING_UTF8,
       {0xE3, 0x80, 0x9C, 0xE2, 0x80, 0x96, 0xE2, 0x88, 0x92, 0xC2, 0xA2, 0xC2, 0xA3, 0xC2, 0xAC,
        0xE2, 0x80, 0x94, 0xC2, 0xA5, 0xE2, 0x80, 0xBE},
       {0x81, 0x60, 0x81, 0x61, 0x81, 0x7C, 0x81, 0x91, 0x81, 0x92, 0x81, 0xCA, 0x81, 0x5C, 0x5C, 0x7E}},
      {"UTF-8 U+0080 is a note, never a lead byte", ENCODING_UTF8, {0xC2, 0x80, 0x61},
       Join({Note("0080"), {0x61}})},
      {"UTF-8 byte order mark inside a line is 〓", ENCODING_UTF8, {0xEF, 0xBB, 0xBF, 0x61},
       {0x81, 0xAC, 0x61}},
      {"ill-formed UTF-8: 〓 per sequence of two or more bytes, ? for one", ENCODING_UTF8,
       {0xE3, 0x81, 0x61, 0x80, 0xC0, 0xAF, 0xED, 0xA0, 0x80, 0xF0, 0x9F, 0x98},
       {0x81, 0xAC, 0x61, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x81, 0xAC}},
      // Positive codes other than the converted ones copy.
      {"Shift_JIS copies", ENCODING_SHIFT_JIS, {0x1B, 0x24, 0x42, 0x46}, {0x1B, 0x24, 0x42, 0x46}},
      {"unknown positive code copies", 7, {0xC6, 0xFC}, {0xC6, 0xFC}},
  };
  // clang-format on
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.what);
    int applied = 0;
    EXPECT_EQ(Hex(Convert(c.line, c.encoding, &applied)), Hex(c.stored));
    EXPECT_EQ(applied, c.encoding);
  }
}

TEST(EncodingTest, ConvertersStayWithinNPlusOneOnRandomLines) {
  // Random lines biased towards escapes, lead bytes and the end-of-line corner cases; the
  // exactly sized buffers of Convert let ASan report any overrun.
  std::mt19937 random(20240607);
  const unsigned char alphabet[] = {0x1B, 0x24, 0x28, 0x42, 0x40, 0x49, 0x4A, 0x46, 0x7C, 0x8E,
                                    0x8F, 0xA4, 0xFE, 0x0A, 0x0D, 0x21, 0x7E, 0x20, 0x80, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    Bytes line(random() % 12);
    for (unsigned char& b : line)
      b = (random() % 4) ? alphabet[random() % sizeof alphabet]
                         : static_cast<unsigned char>(random());
    for (unsigned char& b : line)
      if (b == 0) b = 1; // the loader never passes a NUL inside a line
    for (int encoding :
         {ENCODING_DETECT, ENCODING_SHIFT_JIS, ENCODING_ISO2022JP, ENCODING_EUC_JP}) {
      int applied = 0;
      Bytes out = Convert(line, encoding, &applied);
      // Only UTF-8 grows: a two-byte character beyond code page 932 becomes a 14-byte note.
      ASSERT_LE(out.size(), (applied == ENCODING_UTF8 ? 7 : 1) * line.size()) << Hex(line);
    }
  }
}

// The detection and conversion rules written out plainly, byte by byte, as a second opinion on
// the optimised code (tables, runs of pairs, 64-byte blocks).
namespace plain {

int ScoreSjis(const unsigned char* p, const unsigned char* e) {
  if (p >= e) return 100;
  int score = 100;
  bool trail = false;
  for (; p < e && *p != 0x0A; ++p) {
    if (trail) {
      if (*p < 0x40 || *p > 0xFC) return 0;
      trail = false;
    } else if (*p <= 0x80 || (*p >= 0xA0 && *p <= 0xDF)) {
    } else {
      if (*p >= 0xEB) {
        if (score <= 50) return 0;
        score -= 50;
      }
      trail = true;
    }
  }
  return trail ? 0 : score;
}

int ScoreEuc(const unsigned char* p, const unsigned char* e) {
  if (p >= e) return 100;
  int state = 0;
  for (; p < e && *p != 0x0A; ++p) {
    if (state == 1) {
      if (*p < 0xA1 || *p > 0xFE) return 0;
      state = 0;
    } else if (state == 2) {
      if (*p < 0xA0 || *p > 0xDF) return 0;
      state = 0;
    } else if (*p == 0x8E) {
      state = 2;
    } else if (*p >= 0xA1 && *p <= 0xFE) {
      state = 1;
    }
  }
  return state ? 0 : 100;
}

// 2: valid UTF-8 with a multi-byte character, 1: ASCII, 0: not valid, by the table of well-formed
// byte sequences.
int Utf8(const unsigned char* t, size_t n) {
  int result = 1;
  for (size_t i = 0; i < n;) {
    const unsigned char b = t[i];
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80)
      len = 1;
    else if (b >= 0xC2 && b <= 0xDF)
      len = 2;
    else if (b >= 0xE0 && b <= 0xEF)
      len = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4)
      len = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    if (len == 0 || i + len > n) return 0;
    if (len > 1) {
      if (t[i + 1] < lo || t[i + 1] > hi) return 0;
      for (size_t k = 2; k < len; ++k)
        if (t[i + k] < 0x80 || t[i + k] > 0xBF) return 0;
      result = 2;
    }
    i += len;
  }
  return result;
}

// EUC-JP pairs of rows 1, 4 and 5 (punctuation, hiragana, katakana) and ASCII, at least one pair.
bool EucKanaOnly(const unsigned char* t, size_t n) {
  int pairs = 0;
  for (size_t i = 0; i < n; ++i) {
    if (t[i] < 0x80) continue;
    if (i + 1 == n || !(t[i] == 0xA1 || t[i] == 0xA4 || t[i] == 0xA5)) return false;
    if (t[i + 1] < 0xA1 || t[i + 1] > 0xFE) return false;
    ++pairs;
    ++i;
  }
  return pairs > 0;
}

int Detect(const unsigned char* t, size_t n) {
  if (n < 2) return ENCODING_SHIFT_JIS;
  for (size_t i = 0; i + 2 < n; ++i)
    if (t[i] == 0x1B && ((t[i + 1] == '$' && (t[i + 2] == 'B' || t[i + 2] == '@')) ||
                         (t[i + 1] == '(' && t[i + 2] == 'I')))
      return ENCODING_ISO2022JP;
  if (Utf8(t, n) == 2) return ENCODING_UTF8;
  for (size_t start = 0;;) {
    const int s = ScoreSjis(t + start, t + n), e = ScoreEuc(t + start, t + n);
    if (s != e) return s > e ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
    while (start < n && t[start] != 0x0A) ++start;
    if (start == n) return s > 0 && EucKanaOnly(t, n) ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
    ++start;
  }
}

void Pair(unsigned char& c1, unsigned char& c2) {
  if (c1 & 1)
    c2 = static_cast<unsigned char>(static_cast<signed char>(c2) < 0x60 ? c2 + 0x1F : c2 + 0x20);
  else
    c2 = static_cast<unsigned char>(c2 + 0x7E);
  c1 = static_cast<unsigned char>(static_cast<signed char>(c1) < 0x5F ? (c1 + 0xE1) / 2
                                                                      : (c1 + 0x161) / 2);
}

// The length of a designation at in[i] and the mode it selects (0 ASCII, 1 kanji, 2 katakana,
// 3 GB 2312, 4 unmapped two-byte set), or 0.
size_t Designation(const Bytes& in, size_t i, int* mode) {
  if (in[i] != 0x1B || i + 2 >= in.size()) return 0;
  const unsigned char a = in[i + 1], b = in[i + 2];
  if (a == '$' && (b == 'B' || b == '@')) return *mode = 1, 3;
  if (a == '$' && b == 'A') return *mode = 3, 3;
  if (a == '(' && (b == 'B' || b == 'J')) return *mode = 0, 3;
  if (a == '(' && b == 'I') return *mode = 2, 3;
  if (a == '$' && b == '(' && i + 3 < in.size()) {
    const unsigned char c = in[i + 3];
    if (c == 'B' || c == 'O' || c == 'Q') return *mode = 1, 4;
    if (c == 'C' || c == 'D' || c == 'P') return *mode = 4, 4;
  }
  return 0;
}

Bytes Jis(const Bytes& in) {
  Bytes out;
  int mode = 0;
  auto jis = [](unsigned char b) { return b >= 0x21 && b <= 0x7E; };
  for (size_t i = 0; i < in.size();) {
    if (size_t length = Designation(in, i, &mode)) {
      i += length;
      continue;
    }
    const unsigned char b = in[i];
    if (mode == 1 && jis(b) && i + 1 < in.size() && jis(in[i + 1])) {
      unsigned char c1 = b, c2 = in[i + 1];
      Pair(c1, c2);
      out.push_back(c1);
      out.push_back(c2);
      i += 2;
    } else if (mode >= 3 && jis(b) && i + 1 < in.size() && jis(in[i + 1])) {
      // GB 2312 goes through the generated table, which is tested against iconv on its own.
      const unsigned code = mode == 3 ? kGb2312Cp932[b - 0x21][in[i + 1] - 0x21] : 0;
      if (code == 0) {
        out.push_back(0x81);
        out.push_back(0xAC);
      } else {
        out.push_back(static_cast<unsigned char>(code >> 8));
        out.push_back(static_cast<unsigned char>(code));
      }
      i += 2;
    } else if (mode != 0 && mode != 2 && jis(b)) {
      int unused;
      const bool alone = i + 1 >= in.size() || Designation(in, i + 1, &unused) != 0;
      out.push_back(0x81);
      out.push_back(0xAC);
      i += alone ? 1 : 2;
    } else if (mode == 2 && b >= 0x21 && b <= 0x5F) {
      out.push_back(static_cast<unsigned char>(b + 0x80));
      ++i;
    } else {
      out.push_back(b);
      ++i;
    }
  }
  return out;
}

Bytes Euc(const Bytes& in) {
  Bytes out;
  int lead = -1;
  for (unsigned char b : in) {
    if (lead == -2) {
      lead = -1;
      if (b >= 0x80) continue;
    }
    if (lead < 0) {
      if (b >= 0x80)
        lead = b;
      else
        out.push_back(b);
      continue;
    }
    if (lead == 0x8E && b >= 0x80) {
      out.push_back(b);
    } else if (lead == 0x8F && b >= 0x80) {
      out.push_back(0x81);
      out.push_back(0xAC);
      lead = -2; // a third byte from 0x80 up belongs to the same character
      continue;
    } else if (b >= 0x80) {
      unsigned char c1 = static_cast<unsigned char>(lead & 0x7F), c2 = b & 0x7F;
      Pair(c1, c2);
      out.push_back(c1);
      out.push_back(c2);
    } else {
      out.push_back(static_cast<unsigned char>(lead));
      out.push_back(b);
    }
    lead = -1;
  }
  return out;
}

} // namespace plain

// A random line that stays valid Shift_JIS, valid EUC-JP or both for long stretches, so that
// the parser states (and the carries between 64-byte blocks) decide the scores, now and then
// broken by a stray byte, an LF or an escape.
Bytes RandomLine(std::mt19937& random, size_t length) {
  auto in = [&](int lo, int hi) {
    return static_cast<unsigned char>(lo + static_cast<int>(random() % (hi - lo + 1)));
  };
  const int style = static_cast<int>(random() % 4); // Shift_JIS, EUC-JP, valid as both, ISO-2022-JP
  Bytes line;
  while (line.size() < length) {
    const int pick = static_cast<int>(random() % 1000);
    if (style == 3) {
      static const Bytes escapes[] = {{0x1B, 0x24, 0x42}, {0x1B, 0x28, 0x42}, {0x1B, 0x24, 0x40},
                                      {0x1B, 0x28, 0x4A}, {0x1B, 0x28, 0x49}, {0x1B, 0x24, 0x41}};
      if (pick < 60)
        line.insert(line.end(), escapes[pick % 6].begin(), escapes[pick % 6].end());
      else if (pick < 90)
        line.push_back(pick % 3 == 0 ? 0x20 : pick % 3 == 1 ? 0x7F : in(0x80, 0xFF));
      else
        line.push_back(in(0x21, 0x7E));
      continue;
    }
    if (pick < 3) {
      line.push_back(static_cast<unsigned char>(random()));
    } else if (pick < 5) {
      line.push_back(0x0A);
    } else if (pick < 6) {
      line.insert(line.end(), {0x1B, 0x24, 0x42});
    } else if (pick < 100) {
      line.push_back(pick < 60 ? in(0x20, 0x7E) : in(0xA1, 0xDF)); // one-byte characters
    } else if (style == 0) {
      const bool rare = pick < 104;
      line.push_back(rare ? in(0xEB, 0xFC) : (pick % 2 ? in(0x81, 0x9F) : in(0xE0, 0xEA)));
      line.push_back(pick % 3 ? in(0x80, 0xFC) : in(0x40, 0x7E));
    } else if (style == 1) {
      if (pick < 130) {
        line.push_back(0x8E);
        line.push_back(pick < 103 ? in(0xE0, 0xFE) : in(0xA0, 0xDF)); // now and then no katakana
      } else {
        line.push_back(in(0xA1, 0xFE));
        line.push_back(pick < 140 ? in(0xFF, 0xFF)
                                  : in(0xA1, 0xFE)); // 0xFF: no pair, same low bits as 0x7F
      }
    } else {
      // A1..DF pairs are two half-width katakana in Shift_JIS; E0..EA with A1..FC is a
      // Shift_JIS character whose trail byte also opens an EUC-JP pair.
      if (pick % 2) {
        line.push_back(in(0xA1, 0xDF));
        line.push_back(in(0xA1, 0xDF));
      } else {
        line.push_back(in(0xE0, 0xEA));
        line.push_back(in(0xA1, 0xFC));
      }
    }
  }
  return line;
}

TEST(EncodingTest, OptimisedPathsAgreeWithThePlainRules) {
  std::mt19937 random(4242);
  for (int round = 0; round < 30000; ++round) {
    const Bytes line = RandomLine(random, random() % (round % 8 == 0 ? 600 : 200));
    const unsigned char* p = line.data();
    const char* c = reinterpret_cast<const char*>(p);
    SCOPED_TRACE(Hex(line));
    ASSERT_EQ(ScoreSjis(line), plain::ScoreSjis(p, p + line.size()));
    ASSERT_EQ(ScoreEuc(line), plain::ScoreEuc(p, p + line.size()));
    ASSERT_EQ(Detect(line), plain::Detect(p, line.size()));
    size_t lf = 0;
    while (lf < line.size() && line[lf] != 0x0A) ++lf;
    int sjis = -1, euc = -1;
    ScoreSegmentPortable(c, c + lf, &sjis, &euc);
    ASSERT_EQ(sjis, plain::ScoreSjis(p, p + lf));
    ASSERT_EQ(euc, plain::ScoreEuc(p, p + lf));
    // The converters on the line up to a NUL, as the loader would pass it.
    Bytes cut(line.begin(), std::find(line.begin(), line.end(), 0));
    // A cell with the high bit can come out as 0x00 (0xE1 + 0x1F), which ends the stored text.
    auto stored = [](Bytes b) { return Bytes(b.begin(), std::find(b.begin(), b.end(), 0)); };
    ASSERT_EQ(Hex(Convert(cut, ENCODING_ISO2022JP)), Hex(stored(plain::Jis(cut))));
    ASSERT_EQ(Hex(Convert(cut, ENCODING_EUC_JP)), Hex(stored(plain::Euc(cut))));
  }
}

// iconv(3) of one input, or false when glibc rejects it.
bool IconvConvert(const char* from, const Bytes& in, Bytes* out) {
  iconv_t cd = iconv_open("CP932", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> src(in.begin(), in.end());
  char buffer[64];
  char* ip = src.data();
  size_t il = src.size();
  char* op = buffer;
  size_t ol = sizeof buffer;
  bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
            iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (ok) out->assign(buffer, op);
  return ok;
}

TEST(EncodingTest, AgreesWithIconvOnEveryJisX0208Code) {
  iconv_t probe = iconv_open("CP932", "EUC-JP");
  if (probe == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no EUC-JP to CP932";
  iconv_close(probe);
  int compared = 0;
  for (int row = 0x21; row <= 0x7E; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const Bytes euc = {static_cast<unsigned char>(row | 0x80),
                         static_cast<unsigned char>(cell | 0x80)};
      Bytes expected;
      if (!IconvConvert("EUC-JP", euc, &expected)) continue; // not a code glibc maps
      ++compared;
      EXPECT_EQ(Hex(Convert(euc, ENCODING_EUC_JP)), Hex(expected)) << "EUC-JP " << Hex(euc);
      const Bytes jis = {
          0x1B, 0x24, 0x42, static_cast<unsigned char>(row), static_cast<unsigned char>(cell),
          0x1B, 0x28, 0x42};
      Bytes expectedJis;
      ASSERT_TRUE(IconvConvert("ISO-2022-JP", jis, &expectedJis)) << Hex(jis);
      EXPECT_EQ(Hex(Convert(jis, ENCODING_ISO2022JP)), Hex(expectedJis))
          << "ISO-2022-JP " << Hex(jis);
      // Detection picks the same encodings for both forms of a kanji line.
      EXPECT_EQ(Detect(jis), ENCODING_ISO2022JP);
    }
  }
  // JIS X 0208 assigns 6879 codes; glibc must have mapped them all for this test to mean much.
  EXPECT_EQ(compared, 6879);
}

// The UTF-8 of a code point.
Bytes Utf8Of(unsigned cp) {
  if (cp < 0x80) return {static_cast<unsigned char>(cp)};
  if (cp < 0x800)
    return {static_cast<unsigned char>(0xC0 | cp >> 6),
            static_cast<unsigned char>(0x80 | (cp & 0x3F))};
  if (cp < 0x10000)
    return {static_cast<unsigned char>(0xE0 | cp >> 12),
            static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)),
            static_cast<unsigned char>(0x80 | (cp & 0x3F))};
  return {static_cast<unsigned char>(0xF0 | cp >> 18),
          static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F)),
          static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)),
          static_cast<unsigned char>(0x80 | (cp & 0x3F))};
}

// The generated table against glibc: every character that both map must get the same code.
TEST(EncodingTest, Utf8TableAgreesWithIconvOnEveryCharacterBothMap) {
  iconv_t probe = iconv_open("CP932", "UTF-8");
  if (probe == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no UTF-8 to CP932";
  iconv_close(probe);
  const Bytes geta = {0x81, 0xAC};
  int both = 0, oursOnly = 0, iconvOnly = 0;
  for (unsigned cp = 1; cp < 0x10000 + 0x800; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const Bytes utf8 = Utf8Of(cp);
    const Bytes ours = Convert(utf8, ENCODING_UTF8);
    // The converter of whole texts writes each character exactly as the line converter does.
    char one[kMaxCharacterBytes];
    const size_t length = PutCharacter(cp, one);
    ASSERT_LE(length, kMaxCharacterBytes);
    ASSERT_EQ(Hex(ours), Hex(Bytes(one, one + length))) << "U+" << std::hex << cp;
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%04X", cp);
    const bool noted = ours == Note(hex);
    // 〓 itself has a code; only a byte order mark becomes it.
    EXPECT_EQ(ours == geta, cp == 0xFEFF || cp == 0xFFFD || cp == 0x3013) << "U+" << std::hex << cp;
    const bool weMap = !noted && (ours != geta || cp == 0x3013);
    if (noted) continue;
    Bytes theirs;
    const bool theyMap = IconvConvert("UTF-8", utf8, &theirs);
    if (weMap && theyMap) {
      ++both;
      EXPECT_EQ(Hex(ours), Hex(theirs)) << "U+" << std::hex << cp;
    } else if (weMap) {
      ++oursOnly;
      std::printf("  only ours: U+%04X -> %s\n", cp, Hex(ours).c_str());
    } else if (theyMap) {
      ++iconvOnly;
      std::printf("  only iconv: U+%04X -> %s\n", cp, Hex(theirs).c_str());
    }
    // Whatever the character, the result is whole Shift_JIS characters.
    ASSERT_LE(ours.size(), utf8.size());
    if (ours.size() == 1) {
      EXPECT_FALSE((ours[0] >= 0x80 && ours[0] <= 0x9F) || (ours[0] >= 0xE0 && ours[0] <= 0xFC))
          << "U+" << std::hex << cp << " gives a lone lead byte";
    }
  }
  std::printf("UTF-8 to code page 932: %d characters mapped by both, %d by ours only, %d by iconv "
              "only\n",
              both, oursOnly, iconvOnly);
  // JIS X 0208, the NEC and IBM extensions, half-width katakana and ASCII: well over 9,000.
  EXPECT_GT(both, 9000);
}

// GB 2312 runs of ISO-2022-JP-2: every GB 2312 code that iconv writes in code page 932 as well.
TEST(EncodingTest, Gb2312TableAgreesWithIconv) {
  iconv_t probe = iconv_open("CP932", "GB2312");
  if (probe == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no GB2312 to CP932";
  iconv_close(probe);
  int both = 0;
  for (int row = 0x21; row <= 0x7E; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const Bytes gb = {static_cast<unsigned char>(row | 0x80),
                        static_cast<unsigned char>(cell | 0x80)};
      Bytes theirs;
      if (!IconvConvert("GB2312", gb, &theirs)) continue;
      const Bytes line = {0x1B, 0x24, 0x41, static_cast<unsigned char>(row),
                          static_cast<unsigned char>(cell)};
      const Bytes ours = Convert(line, ENCODING_ISO2022JP);
      if (ours == Bytes{0x81, 0xAC} && theirs != ours) continue; // a character we leave as 〓
      ++both;
      EXPECT_EQ(Hex(ours), Hex(theirs)) << "GB 2312 " << Hex({gb[0], gb[1]});
    }
  }
  // Kana, Greek, Cyrillic, symbols and the kanji shared with JIS X 0208.
  EXPECT_GT(both, 3000);
}

} // namespace
