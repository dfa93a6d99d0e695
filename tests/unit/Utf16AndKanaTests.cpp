// UTF-16 detection and conversion (tables, chunked input, agreement with iconv), and real
// half-width katakana lines, many of them valid UTF-8 too, read in their document's context.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cp932.h"
#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/LineSplitter.h"

namespace {

std::string Utf16(const std::string& utf8, bool bigEndian) {
  iconv_t cd = iconv_open(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8");
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = &out[0];
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The whole text converted in pieces of `step` bytes, in place as the loader does it: each
// piece is appended raw after what is converted so far, with what the last call left. The
// characters beyond code page 932 go into the queue by where their 〓 stands.
std::string ConvertInPlace(const std::string& raw, bool bigEndian, size_t step,
                           BeyondQueue* queue = nullptr) {
  std::vector<char> buffer(raw.size() + 1);
  size_t have = 0, pending = 0;
  BeyondQueue none;
  StartBeyondQueue(none);
  const BeyondSink beyond = QueueSink(queue ? *queue : none);
  for (size_t at = 0; at < raw.size() || pending;) {
    const size_t n = std::min(step, raw.size() - at);
    std::copy(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n),
              buffer.begin() + static_cast<long>(have + pending));
    at += n;
    const bool final = at == raw.size();
    size_t consumed = 0;
    if (queue) queue->origin = have;
    const size_t made = Utf16ToShiftJis(buffer.data() + have, pending + n, bigEndian, final,
                                        buffer.data() + have, &consumed, queue ? &beyond : nullptr);
    EXPECT_LE(made, consumed);
    const size_t left = pending + n - consumed;
    std::copy(buffer.begin() + static_cast<long>(have + consumed),
              buffer.begin() + static_cast<long>(have + consumed + left),
              buffer.begin() + static_cast<long>(have + made));
    have += made;
    pending = left;
    if (final) {
      EXPECT_EQ(0u, pending);
      break;
    }
  }
  return std::string(buffer.data(), have);
}

// The converted text carved as one line, as the loader carves its lines: the queue's 〓 become
// their gaiji notes, and the line takes every item.
std::string Stored(std::string text, BeyondQueue& queue) {
  LineCarver carver;
  StartCarving(carver);
  LineBatch* batch = NewLineBatch(1);
  const size_t n = text.size();
  text.push_back('\0'); // where the line's terminator would be
  const LineRecord* record =
      CarveLine(carver, *batch, &text[0], &text[0] + n, ENCODING_SHIFT_JIS, nullptr, 0, &queue, 0);
  const std::string stored = record ? record->text : "<no memory>";
  EXPECT_EQ(queue.first, queue.count);
  FreeLineBatch(batch);
  return stored;
}

TEST(Utf16Test, DetectionByMarkByNulsOrByPairs) {
  const std::string le = Utf16("Hello, 世界\r\n", false), be = Utf16("Hello, 世界\r\n", true);
  const std::string kanjiOnly = Utf16("吾輩は猫である。名前はまだ無い。", false);
  const std::string kanaText = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよ。";
  const std::string kanaHeavy = Utf16(kanaText, false);
  struct Case {
    const char* what;
    std::string head;
    int encoding;
    size_t mark;
  } cases[] = {
      {"little-endian mark", "\xFF\xFE" + kanjiOnly, ENCODING_UTF16LE, 2},
      {"big-endian mark", "\xFE\xFF" + be, ENCODING_UTF16BE, 2},
      {"a mark alone", "\xFF\xFE", ENCODING_UTF16LE, 2},
      {"odd bytes mostly NUL", le, ENCODING_UTF16LE, 0},
      {"even bytes mostly NUL", be, ENCODING_UTF16BE, 0},
      // Without a mark and without NULs, Japanese text by the high bytes of its units.
      {"kanji-heavy, little-endian, no NULs", kanjiOnly, ENCODING_UTF16LE, 0},
      {"kanji-heavy, big-endian, no NULs", Utf16("吾輩は猫である。名前はまだ無い。", true),
       ENCODING_UTF16BE, 0},
      {"kana-heavy, little-endian", kanaHeavy, ENCODING_UTF16LE, 0},
      {"kana-heavy, big-endian", Utf16(kanaText, true), ENCODING_UTF16BE, 0},
      {"kanji whose bytes are all ASCII, lines ended", Utf16("漢字漢字漢字漢字漢字\r\n漢字\r\n", false),
       ENCODING_UTF16LE, 0},
      // Aligned two-byte Shift_JIS puts its leads in one half, EUC-JP its bytes in both: they
      // read as themselves.
      {"aligned Shift_JIS kanji", Sjis("日本語日本語日本語日本語日本語日本語\n"), 0, 0},
      {"Shift_JIS prose", Sjis("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n"), 0, 0},
      {"EUC-JP prose", std::string("\xB8\xE3\xC7\xDA\xA4\xCF\xC7\xAD\xA4\xC7\xA4\xA2\xA4\xEB"
                                   "\xA1\xA3\xCC\xBE\xC1\xB0\xA4\xCF\xA4\xDE\xA4\xC0\xCC\xB5"
                                   "\xA4\xA4\xA1\xA3\n"),
       0, 0},
      {"UTF-8 prose", "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n", 0, 0},
      {"Shift_JIS", Sjis("吾輩は猫である。\r\n"), 0, 0},
      {"both mostly NUL (binary)", std::string(64, '\0'), 0, 0},
      {"one byte", "A", 0, 0},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "abc",
       0, 0},
      {"only the first 4 KB count", std::string(4096, 'a') + std::string(8192, '\0'), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t mark = 99;
    EXPECT_EQ(c.encoding, DetectUtf16(c.head.data(), c.head.size(), &mark));
    EXPECT_EQ(c.mark, mark);
  }
}

// Converted as a UTF-8 line without room for notes is, each 〓 of a character that code page
// 932 lacks queued, so that the line holds its gaiji note, as a UTF-8 line with room does.
TEST(Utf16Test, ConversionAsUtf8IsConverted) {
  const std::string geta = "\x81\xAC";
  struct Case {
    const char* what;
    std::string utf8;   // the text, or empty when `units` is given
    std::string units;  // UTF-16LE code units, raw
    std::string sjis;   // as converted
    std::string stored; // as the line holds it, where it differs
  } cases[] = {
      {"ASCII", "abc\r\ndef", "", "abc\r\ndef", ""},
      {"kana, kanji, full-width forms", "吾輩は猫である。ＡＢ", "", Sjis("吾輩は猫である。ＡＢ"),
       ""},
      {"half-width katakana are one byte", "ﾃｽﾄｰ", "", "\xC3\xBD\xC4\xB0", ""},
      {"the backslash code trail byte", "ソ表", "", "\x83\x5C\x95\x5C", ""},
      {"code page 932 extensions", "①髙", "", Sjis("①髙"), ""},
      {"beyond code page 932", "aéz", "", "a" + geta + "z", Sjis("a※［＃U+00E9］z")},
      {"a pair beyond the plane is one character", "a𠮷z", "", "a" + geta + "z",
       Sjis("a※［＃U+20BB7］z")},
      {"the last plane", "\xF4\x8F\xBF\xBD", "", geta, Sjis("※［＃U+10FFFD］")},
      {"the replacement character stays 〓", "a\xEF\xBF\xBDz", "", "a" + geta + "z", ""},
      {"a byte order mark inside the text is 〓", "a\xEF\xBB\xBFz", "", "a" + geta + "z", ""},
      {"a lone high surrogate", "", std::string("a\0\x3D\xD8z\0", 6), "a" + geta + "z", ""},
      {"a lone low surrogate", "", std::string("a\0\x00\xDCz\0", 6), "a" + geta + "z", ""},
      {"a high surrogate before a pair", "", std::string("\x3D\xD8\x42\xD8\xB7\xDF", 6),
       geta + geta, geta + Sjis("※［＃U+20BB7］")},
      {"a high surrogate at the end", "", std::string("a\0\x3D\xD8", 4), "a" + geta, ""},
      {"an odd byte at the end is dropped", "", std::string("a\0b", 3), "a", ""},
      {"a NUL is a character, 〓, and the line goes on", "", std::string("a\0\0\0\xE9\0", 6),
       "a" + geta + geta, "a" + geta + Sjis("※［＃U+00E9］")},
      {"NULs among ASCII, four units at a time", "",
       std::string("a\0b\0\0\0c\0d\0e\0f\0g\0h\0", 18), "ab" + geta + "cdefgh", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool bigEndian : {false, true}) {
      std::string raw = c.utf8.empty() ? c.units : Utf16(c.utf8, bigEndian);
      if (c.utf8.empty() && bigEndian)
        for (size_t i = 0; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
      for (size_t step : {1, 2, 3, 5, 4096}) {
        SCOPED_TRACE(::testing::Message() << bigEndian << " " << step);
        EXPECT_EQ(c.sjis, ConvertInPlace(raw, bigEndian, step));
        BeyondQueue queue;
        StartBeyondQueue(queue);
        const std::string converted = ConvertInPlace(raw, bigEndian, step, &queue);
        EXPECT_EQ(c.sjis, converted);
        EXPECT_EQ(c.stored.empty() ? c.sjis : c.stored, Stored(converted, queue));
        FreeBeyondQueue(queue);
      }
    }
  }
}

// Every character of the Basic Multilingual Plane converts as the UTF-8 converter converts it:
// as a line without room for notes, and once carved, as a line with room.
TEST(Utf16Test, AgreesWithTheUtf8ConverterOnEveryCharacter) {
  BeyondQueue queue;
  StartBeyondQueue(queue);
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    char utf8[4];
    size_t n = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    if (n == 1) utf8[0] = static_cast<char>(u);
    if (n == 2)
      utf8[0] = static_cast<char>(0xC0 | (u >> 6)), utf8[1] = static_cast<char>(0x80 | (u & 0x3F));
    if (n == 3)
      utf8[0] = static_cast<char>(0xE0 | (u >> 12)),
      utf8[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
      utf8[2] = static_cast<char>(0x80 | (u & 0x3F));
    char expected[4] = {};
    Utf8ToShiftJis(utf8, utf8 + n, expected);
    char noted[32] = {};
    ConvertLine(utf8, utf8 + n, ENCODING_UTF8, noted, sizeof noted);
    const std::string units{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    const std::string converted = ConvertInPlace(units, false, 2, &queue);
    ASSERT_EQ(std::string(expected), converted) << std::hex << u;
    if (u == '\r') continue; // a line ends before it
    ASSERT_EQ(std::string(noted), Stored(converted, queue)) << std::hex << u;
  }
  FreeBeyondQueue(queue);
}

std::vector<std::string> FixtureLines() {
  std::ifstream in(SENDARA_SOURCE_DIR "/tests/unit/fixtures/halfwidth-katakana.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines as one text after a first line, through one context as the loader reads them.
std::vector<int> Decide(const std::string& first, const std::vector<std::string>& lines,
                        std::vector<std::string>* stored) {
  std::vector<int> applied;
  DetectionContext context;
  StartDetection(context);
  std::vector<std::string> all = {first};
  all.insert(all.end(), lines.begin(), lines.end());
  for (const std::string& line : all) {
    std::vector<char> out(line.size() + 1);
    applied.push_back(
        ConvertLine(line.data(), line.data() + line.size(), ENCODING_DETECT, out.data(),
                    out.size(), nullptr, &context));
    stored->push_back(out.data());
  }
  applied.erase(applied.begin());
  stored->erase(stored->begin());
  return applied;
}

TEST(HalfwidthKatakanaTest, LinesValidAsUtf8TooTakeTheirDocumentsEncoding) {
  const std::vector<std::string> fixture = FixtureLines();
  ASSERT_FALSE(fixture.empty());
  std::vector<std::string> sjis;
  bool someValidUtf8 = false;
  for (const std::string& line : fixture) {
    sjis.push_back(Sjis(line));
    someValidUtf8 |= Utf8Validity(sjis.back().data(), sjis.back().data() + sjis.back().size()) == 2;
  }
  ASSERT_TRUE(someValidUtf8) << "the fixture must hold lines that are valid UTF-8 as well";

  struct Case {
    const char* what;
    std::string first;
  } cases[] = {
      {"after a Shift_JIS line", Sjis("商品一覧")},
      {"after a CR LF line of Shift_JIS kanji and kana", Sjis("第一章　ソフトウェアの話")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> stored;
    const std::vector<int> applied = Decide(c.first, sjis, &stored);
    for (size_t i = 0; i < sjis.size(); ++i) {
      EXPECT_EQ(ENCODING_SHIFT_JIS, applied[i]) << fixture[i];
      EXPECT_EQ(sjis[i], stored[i]) << fixture[i];
    }
  }

  // In a UTF-8 document, with or without its mark, the same lines in UTF-8 stay UTF-8.
  for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
    SCOPED_TRACE(mark.empty() ? "UTF-8" : "UTF-8 with a byte order mark");
    std::vector<std::string> stored;
    const std::vector<int> applied = Decide(mark + "商品一覧", fixture, &stored);
    for (size_t i = 0; i < fixture.size(); ++i) {
      EXPECT_EQ(ENCODING_UTF8, applied[i]) << fixture[i];
      EXPECT_EQ(sjis[i], stored[i]) << fixture[i];
    }
  }
}

TEST(HalfwidthKatakanaTest, TheContextDecidesOnlyWhereTheLineFitsIt) {
  const std::string test = "\xC3\xBD\xC4\xB0"; // ﾃｽﾄｰ, and Ã½Ä° in UTF-8
  const std::string eucNihon = "\xC6\xFC\xCB\xDC", sjisNihon = "\x93\xFA\x96\x7B";
  const std::string utf8Nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int applied; // of the last line
  } cases[] = {
      {"alone it is UTF-8", {test}, ENCODING_UTF8},
      {"after Shift_JIS, Shift_JIS", {sjisNihon, test}, ENCODING_SHIFT_JIS},
      {"after ASCII only, UTF-8: ASCII decides nothing", {"abc", test}, ENCODING_UTF8},
      {"after EUC-JP it is valid EUC-JP too", {eucNihon, test}, ENCODING_EUC_JP},
      {"after a UTF-8 line, UTF-8", {sjisNihon, utf8Nihon, test}, ENCODING_UTF8},
      // E6 97 A5 E6 9C AC reads as Shift_JIS too (E6 97, A5, E6 9C, AC), but has three-byte
      // sequences: kanji in UTF-8, not half-width katakana.
      {"a UTF-8 line of kanji in a Shift_JIS text stays UTF-8",
       {sjisNihon, utf8Nihon},
       ENCODING_UTF8},
      {"a UTF-8 line of kana that is not valid EUC-JP stays UTF-8 after EUC-JP",
       {eucNihon, "\xE3\x81\x82"},
       ENCODING_UTF8},
      {"a later line with a UTF-8 mark is UTF-8",
       {sjisNihon, "\xEF\xBB\xBF" + test},
       ENCODING_UTF8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DetectionContext context;
    StartDetection(context);
    int applied = 0;
    for (const std::string& line : c.lines)
      applied = DetectEncodingInContext(line.data(), line.size(), context);
    EXPECT_EQ(c.applied, applied);
  }
}

} // namespace
