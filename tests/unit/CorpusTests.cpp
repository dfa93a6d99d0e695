// Real texts from the shared corpus: converted versions load to exactly the lines of their
// Shift_JIS originals, per-line detection meets the labels of the mixed file, and every corpus
// file goes through detection, conversion, splitting and the column walk without a sanitizer
// report. Skips when the corpus is absent (a user's clone has none).
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/Encoding.h"
#include "core/document/LineSplitter.h"
#include "core/layout/ColumnBreaker.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = SENDARA_CORPUS_DIR;

#define REQUIRE_CORPUS()                                                                           \
  do {                                                                                             \
    if (!fs::is_directory(kCorpus))                                                                \
      GTEST_SKIP() << "corpus not found at " << kCorpus << " (only the shared tree has it)";       \
  } while (0)

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lines as the loader stores them: split, terminated, detected (or fixed) and converted, the
// lines of the text through one detection context.
std::vector<std::string> LoadLines(const std::string& bytes, int encoding = ENCODING_DETECT,
                                   std::vector<int>* applied = nullptr) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back(0);
  std::vector<std::string> lines;
  DetectionContext context;
  StartDetection(context);
  SplitBuffer(buffer.data(), bytes.size(), [&](char* begin, char* end) {
    // As MakeLineRecord does it, keeping the encoding applied.
    TerminateLine(begin, end);
    const size_t n = std::strlen(begin);
    std::vector<char> out(n + 1);
    const int used = ConvertLine(begin, begin + n, encoding, out.data(), n + 1, nullptr, &context);
    if (applied) applied->push_back(used);
    lines.emplace_back(out.data());
  });
  return lines;
}

// The same through MakeLineRecord, which the loader calls.
std::vector<std::string> LoadRecords(const std::string& bytes) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back(0);
  std::vector<std::string> lines;
  DetectionContext context;
  StartDetection(context);
  SplitBuffer(buffer.data(), bytes.size(), [&](char* begin, char* end) {
    LineRecord* r = MakeLineRecord(begin, end, ENCODING_DETECT, &context);
    lines.emplace_back(r ? r->text : "<no memory>");
    FreeLineRecord(r);
  });
  return lines;
}

// The raw lines without any conversion, for telling which encoding each line was given.
std::vector<std::string> RawLines(const std::string& bytes) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back(0);
  std::vector<std::string> lines;
  SplitBuffer(buffer.data(), bytes.size(),
              [&](char* begin, char* end) { lines.emplace_back(begin, LineLengthOf(begin, end)); });
  return lines;
}

int DetectLine(const std::string& line) {
  return DetectEncoding(line.data(), static_cast<int>(line.size()));
}

// 〓 in Shift_JIS.
const std::string kGeta = "\x81\xAC";

// Replaces the Shift_JIS character `from` by `to`, stepping whole characters (a trail byte and
// the next lead byte can look like a character of their own).
std::string ReplaceChar(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t len = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
    const std::string ch = text.substr(i, len);
    out += ch == from ? to : ch;
    i += len;
  }
  return out;
}

struct Converted {
  const char* original;
  const char* converted;
  int encoding;
  // What the conversion into this file could not keep, as Shift_JIS: the original's `lost`
  // becomes `shown`.
  const char* lost;
  const char* shown;
};

const Converted kConverted[] = {
    {"aozora/rashomon_127_ruby_150.txt", "aozora-converted/rashomon_127_ruby_150.eucjp.txt",
     ENCODING_EUC_JP, nullptr, nullptr},
    {"aozora/rashomon_127_ruby_150.txt", "aozora-converted/rashomon_127_ruby_150.iso2022jp.txt",
     ENCODING_ISO2022JP, nullptr, nullptr},
    {"aozora/wagahai_wa_neko_789_ruby_5639.txt",
     "aozora-converted/wagahai_wa_neko_789_ruby_5639.eucjp.txt", ENCODING_EUC_JP, nullptr, nullptr},
    {"aozora/wagahai_wa_neko_789_ruby_5639.txt",
     "aozora-converted/wagahai_wa_neko_789_ruby_5639.iso2022jp.txt", ENCODING_ISO2022JP, nullptr,
     nullptr},
    // Ⅰ of NEC row 13 as eucJP-ms row 13: the arithmetic gives the code page 932 code back.
    {"aozora/odoru_chiheisen_niji_4368_ruby_8013.txt",
     "aozora-converted/odoru_chiheisen_niji_4368_ruby_8013.eucjp-ms.txt", ENCODING_EUC_JP, nullptr,
     nullptr},
    // Ⅰ・Ａ社 in GB 2312 runs (ESC $ A), read through the GB 2312 table.
    {"aozora/odoru_chiheisen_niji_4368_ruby_8013.txt",
     "aozora-converted/odoru_chiheisen_niji_4368_ruby_8013.iso2022jp2.txt", ENCODING_ISO2022JP,
     nullptr, nullptr},
    // iconv wrote Ⅰ as the letter I.
    {"aozora/odoru_chiheisen_niji_4368_ruby_8013.txt",
     "aozora-converted/odoru_chiheisen_niji_4368_ruby_8013.iso2022jp-translit.txt",
     ENCODING_ISO2022JP, "\x87\x54", "I"},
    // 厓 in JIS X 0212, which Shift_JIS cannot hold: 〓.
    {"aozora/wagaya_no_kogan_3798_ruby_27269.txt",
     "aozora-converted/wagaya_no_kogan_3798_ruby_27269.eucjp-jisx0212.txt", ENCODING_EUC_JP,
     "\xFA\x8D", "\x81\xAC"},
    {"aozora/wagaya_no_kogan_3798_ruby_27269.txt",
     "aozora-converted/wagaya_no_kogan_3798_ruby_27269.iso2022jp2-jisx0212.txt", ENCODING_ISO2022JP,
     "\xFA\x8D", "\x81\xAC"},
};

bool IsAscii(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80 && ch != '\x1B'; });
}

// The rule of old: escape sequences, then the scores of the line alone, a tie Shift_JIS.
int DetectAlone(const std::string& line) {
  const char* b = line.data();
  const char* e = b + line.size();
  if (line.size() < 2) return ENCODING_SHIFT_JIS;
  for (const char* marker : {"\x1B$B", "\x1B$@", "\x1B(I"}) {
    const size_t at = line.find(marker);
    if (at != std::string::npos && at + 2 < line.size()) return ENCODING_ISO2022JP;
  }
  return ScoreShiftJis(b, e) >= ScoreEucJp(b, e) ? ENCODING_SHIFT_JIS : ENCODING_EUC_JP;
}

std::string ConvertAs(const std::string& line, int encoding) {
  std::vector<char> out(line.size() + 1);
  size_t needed = out.size();
  ConvertLine(line.data(), line.data() + line.size(), encoding, out.data(), out.size(), &needed);
  if (needed > out.size()) { // a NUL (〓) or a gaiji note takes more room than its bytes
    out.resize(needed);
    ConvertLine(line.data(), line.data() + line.size(), encoding, out.data(), out.size());
  }
  return out.data();
}

TEST(CorpusTest, ConvertedTextsLoadToTheirShiftJisOriginals) {
  REQUIRE_CORPUS();
  for (const Converted& c : kConverted) {
    SCOPED_TRACE(c.converted);
    std::vector<std::string> expected = RawLines(ReadFile(kCorpus / c.original));
    if (c.lost)
      for (std::string& line : expected) line = ReplaceChar(line, c.lost, c.shown);
    const std::string bytes = ReadFile(kCorpus / c.converted);
    const std::vector<std::string> raw = RawLines(bytes);
    const std::vector<std::string> loaded = LoadRecords(bytes);
    ASSERT_EQ(loaded.size(), expected.size());
    ASSERT_EQ(raw.size(), expected.size());
    int kanjiLines = 0, tiesAlone = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "line " << i + 1);
      // The converter itself reproduces every line, and so does the loader.
      EXPECT_EQ(ConvertAs(raw[i], c.encoding), expected[i]);
      EXPECT_EQ(loaded[i], expected[i]);
      if (IsAscii(raw[i])) continue;
      ++kanjiLines;
      // Lines that read as well in Shift_JIS as in EUC-JP, which the rule of old, looking at
      // each line alone, took as Shift_JIS: they take the file's encoding now.
      if (DetectAlone(raw[i]) != c.encoding) ++tiesAlone;
    }
    EXPECT_GT(kanjiLines, 20);
    std::printf("%s: %d lines, %d with kanji or kana; %d of those tie when read alone and load "
                "right in the file's context\n",
                c.converted, static_cast<int>(raw.size()), kanjiLines, tiesAlone);
  }
}

// A whole text through iconv(3), or false when iconv rejects it.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(in.size() * 2 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = &(*out)[0];
  size_t ol = out->size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  out->resize(out->size() - ol);
  return ok;
}

TEST(CorpusTest, TextsInUtf8LoadToTheirShiftJisOriginals) {
  REQUIRE_CORPUS();
  int texts = 0;
  for (const auto& entry : fs::directory_iterator(kCorpus / "aozora")) {
    if (entry.path().extension() != ".txt") continue;
    const std::string original = ReadFile(entry.path());
    std::string utf8;
    ASSERT_TRUE(Iconv("UTF-8", "CP932", original, &utf8)) << entry.path();
    const std::vector<std::string> expected = RawLines(original);
    const std::string lf = ReplaceChar(utf8, "\r\n", "\n"); // no byte of UTF-8 is a lead byte there
    const struct {
      const char* what;
      std::string bytes;
    } forms[] = {{"CR LF", utf8},
                 {"LF", lf},
                 {"byte order mark, CR LF", "\xEF\xBB\xBF" + utf8},
                 {"byte order mark, LF", "\xEF\xBB\xBF" + lf}};
    for (const auto& [what, bytes] : forms) {
      SCOPED_TRACE(::testing::Message() << entry.path().filename().string() << ", " << what);
      std::vector<int> applied;
      const std::vector<std::string> loaded = LoadLines(bytes, ENCODING_DETECT, &applied);
      ASSERT_EQ(loaded.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(loaded[i], expected[i]) << "line " << i + 1;
        if (!IsAscii(expected[i])) {
          ASSERT_EQ(applied[i], ENCODING_UTF8) << "line " << i + 1;
        }
      }
    }
    ++texts;
  }
  EXPECT_EQ(texts, 13);
}

TEST(CorpusTest, Utf8CharactersOutsideCodePage932BecomeCodePointGaijiNotes) {
  REQUIRE_CORPUS();
  const std::string original = ReadFile(kCorpus / "aozora/rashomon_127_ruby_150.txt");
  std::string utf8;
  ASSERT_TRUE(Iconv("UTF-8", "CP932", original, &utf8));
  // é, an emoji, a supplementary-plane kanji (𠮷) and a Hangul syllable, put into every third
  // line at its start and at its end.
  const std::string foreign[] = {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xF0\xA0\xAE\xB7",
                                 "\xEA\xB0\x80"};
  // ※［＃U+...］ in Shift_JIS.
  const std::string open = "\x81\xA6\x81\x6D\x81\x94U+", close = "\x81\x6E";
  const std::string notes[] = {open + "00E9" + close, open + "1F600" + close,
                               open + "20BB7" + close, open + "AC00" + close};
  std::string changed;
  std::vector<int> inserted;
  size_t start = 0;
  for (int line = 0; start <= utf8.size(); ++line) {
    size_t stop = utf8.find("\r\n", start);
    if (stop == std::string::npos) stop = utf8.size();
    std::string text = utf8.substr(start, stop - start);
    int count = 0;
    if (line % 3 == 0) {
      text = foreign[line % 4] + text;
      ++count;
      text += foreign[(line + 1) % 4];
      ++count;
    }
    inserted.push_back(count);
    changed += text;
    if (stop == utf8.size()) break;
    changed += "\r\n";
    start = stop + 2;
  }
  const std::vector<std::string> expected = RawLines(original);
  const std::vector<std::string> loaded = LoadRecords(changed);
  ASSERT_EQ(loaded.size(), expected.size());
  ASSERT_EQ(inserted.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string want = expected[i];
    if (inserted[i] >= 1) want = notes[i % 4] + want;
    if (inserted[i] == 2) want += notes[(i + 1) % 4];
    EXPECT_EQ(loaded[i], want) << "line " << i + 1;
  }
}

// Every Shift_JIS and EUC-JP text of the corpus, with the encoding its lines are in.
std::vector<std::pair<fs::path, int>> ShiftJisAndEucJpTexts() {
  std::vector<std::pair<fs::path, int>> texts;
  auto add = [&](const fs::path& dir, int encoding) {
    if (!fs::is_directory(kCorpus / dir)) return;
    for (const auto& entry : fs::directory_iterator(kCorpus / dir))
      if (entry.is_regular_file() && entry.path().extension() != ".md" &&
          entry.path().filename() != "SHA256SUMS" && entry.path().filename() != "EXPECTED.tsv")
        texts.emplace_back(entry.path(), encoding);
  };
  add("aozora", ENCODING_SHIFT_JIS);
  add("chardet-tests/SHIFT_JIS", ENCODING_SHIFT_JIS);
  add("chardet-tests/CP932", ENCODING_SHIFT_JIS);
  add("chardet-tests/EUC-JP", ENCODING_EUC_JP);
  for (const char* name : {"aozora-converted/rashomon_127_ruby_150.eucjp.txt",
                           "aozora-converted/wagahai_wa_neko_789_ruby_5639.eucjp.txt",
                           "aozora-converted/odoru_chiheisen_niji_4368_ruby_8013.eucjp-ms.txt",
                           "aozora-converted/wagaya_no_kogan_3798_ruby_27269.eucjp-jisx0212.txt",
                           "uchardet-tests/ja/euc-jp.txt", "inquisitor-tests/ja/eucjp.txt",
                           "inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.eucjp"})
    texts.emplace_back(kCorpus / name, ENCODING_EUC_JP);
  for (const char* name : {"uchardet-tests/ja/shift_jis.txt", "inquisitor-tests/ja/sjis.txt",
                           "inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.sjis"})
    texts.emplace_back(kCorpus / name, ENCODING_SHIFT_JIS);
  return texts;
}

// UTF-8 is taken for a valid line with a multi-byte character before the scores are looked at.
// That is sound only if real Shift_JIS and EUC-JP lines are seldom valid UTF-8, and the few that
// are must still be read right: they are lines that also tie between Shift_JIS and EUC-JP, and
// take their text's encoding from the lines before them.
TEST(CorpusTest, ShiftJisAndEucJpLinesAreNotTakenAsUtf8) {
  REQUIRE_CORPUS();
  int lines[5] = {}, nonAscii[5] = {}, validUtf8[5] = {}, takenAsUtf8[5] = {};
  for (const auto& [path, encoding] : ShiftJisAndEucJpTexts()) {
    SCOPED_TRACE(path.string());
    const std::string bytes = ReadFile(path);
    const std::vector<std::string> raw = RawLines(bytes);
    std::vector<int> applied;
    LoadLines(bytes, ENCODING_DETECT, &applied);
    ASSERT_EQ(applied.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      ++lines[encoding];
      if (IsAscii(raw[i])) continue;
      ++nonAscii[encoding];
      if (Utf8Validity(raw[i].data(), raw[i].data() + raw[i].size()) == 2) {
        ++validUtf8[encoding];
        std::printf("  valid UTF-8: %s line %zu\n", path.filename().string().c_str(), i + 1);
      }
      if (applied[i] == ENCODING_UTF8) {
        ++takenAsUtf8[encoding];
        ADD_FAILURE() << "line " << i + 1 << " taken as UTF-8";
      }
    }
  }
  for (int encoding : {ENCODING_SHIFT_JIS, ENCODING_EUC_JP}) {
    std::printf("%s: %d lines, %d not ASCII, %d of those valid UTF-8, %d taken as UTF-8\n",
                encoding == ENCODING_SHIFT_JIS ? "Shift_JIS" : "EUC-JP", lines[encoding],
                nonAscii[encoding], validUtf8[encoding], takenAsUtf8[encoding]);
    EXPECT_GT(nonAscii[encoding], 5000);
    // A handful at most: were it more, the order of the tests would need rethinking.
    EXPECT_LE(validUtf8[encoding] * 1000, nonAscii[encoding]);
  }
}

// The detection samples with the encoding their lines are in.
std::vector<std::pair<fs::path, int>> DetectionSamples() {
  std::vector<std::pair<fs::path, int>> samples;
  const std::pair<const char*, int> dirs[] = {{"chardet-tests/EUC-JP", ENCODING_EUC_JP},
                                              {"chardet-tests/SHIFT_JIS", ENCODING_SHIFT_JIS},
                                              {"chardet-tests/CP932", ENCODING_SHIFT_JIS},
                                              {"chardet-tests/iso-2022-jp", ENCODING_ISO2022JP}};
  for (const auto& [dir, encoding] : dirs)
    if (fs::is_directory(kCorpus / dir))
      for (const auto& entry : fs::directory_iterator(kCorpus / dir))
        if (entry.is_regular_file()) samples.emplace_back(entry.path(), encoding);
  const std::pair<const char*, int> files[] = {
      {"uchardet-tests/ja/euc-jp.txt", ENCODING_EUC_JP},
      {"uchardet-tests/ja/shift_jis.txt", ENCODING_SHIFT_JIS},
      {"uchardet-tests/ja/iso-2022-jp.txt", ENCODING_ISO2022JP},
      {"uchardet-tests/ja/utf-8.txt", ENCODING_UTF8},
      {"inquisitor-tests/ja/eucjp.txt", ENCODING_EUC_JP},
      {"inquisitor-tests/ja/sjis.txt", ENCODING_SHIFT_JIS},
      {"inquisitor-tests/ja/jis.txt", ENCODING_ISO2022JP},
      {"inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.eucjp", ENCODING_EUC_JP},
      {"inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.sjis", ENCODING_SHIFT_JIS},
      {"inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.jis", ENCODING_ISO2022JP},
      {"inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.utf8", ENCODING_UTF8},
  };
  for (const auto& [name, encoding] : files)
    if (fs::exists(kCorpus / name)) samples.emplace_back(kCorpus / name, encoding);
  return samples;
}

// A line is read right when it loads as its sample's encoding converts it. Every line the rule of
// old (each line alone, ties to Shift_JIS, no UTF-8) read right must still be read right.
TEST(CorpusTest, DetectionSamplesReadRightStayRight) {
  REQUIRE_CORPUS();
  int samples = 0, lines = 0, oldRight = 0, newRight = 0, differ = 0, samplesOld = 0,
      samplesNew = 0;
  for (const auto& [path, encoding] : DetectionSamples()) {
    SCOPED_TRACE(path.string());
    const std::string bytes = ReadFile(path);
    const std::vector<std::string> raw = RawLines(bytes);
    const std::vector<std::string> loaded = LoadRecords(bytes);
    ASSERT_EQ(loaded.size(), raw.size());
    bool allOld = true, allNew = true;
    int changed = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      const std::string& line = raw[i];
      const std::string right = ConvertAs(line, encoding);
      const bool wasRight = ConvertAs(line, DetectAlone(line)) == right;
      const bool isRight = loaded[i] == right;
      ++lines;
      oldRight += wasRight;
      newRight += isRight;
      allOld = allOld && wasRight;
      allNew = allNew && isRight;
      if (wasRight != isRight) ++changed;
      EXPECT_TRUE(isRight || !wasRight) << "line " << i + 1 << " was read right before";
    }
    differ += changed;
    samplesOld += allOld;
    samplesNew += allNew;
    if (changed)
      std::printf("  %s: %d lines read differently\n", path.filename().string().c_str(), changed);
    ++samples;
  }
  std::printf("%d samples, %d lines: read right %d lines before, %d now (%d read differently); "
              "samples read right throughout %d before, %d now\n",
              samples, lines, oldRight, newRight, differ, samplesOld, samplesNew);
  EXPECT_GE(samples, 70);
}

TEST(CorpusTest, ShiftJisOriginalsLoadUnchanged) {
  REQUIRE_CORPUS();
  for (const auto& entry : fs::directory_iterator(kCorpus / "aozora")) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ReadFile(entry.path());
    const std::vector<std::string> raw = RawLines(bytes);
    const std::vector<std::string> loaded = LoadRecords(bytes);
    ASSERT_EQ(loaded.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
      EXPECT_EQ(loaded[i], raw[i]) << "line " << i + 1 << " was not taken as Shift_JIS";
  }
}

TEST(CorpusTest, MixedLinesAreDetectedAsLabelled) {
  REQUIRE_CORPUS();
  const std::string mixed = ReadFile(kCorpus / "mixed-derived/kojiki_mixed_lines.txt");
  const std::vector<std::string> lines = RawLines(mixed);
  std::vector<int> applied;
  LoadLines(mixed, ENCODING_DETECT, &applied);
  ASSERT_EQ(applied.size(), lines.size());
  std::istringstream labels(ReadFile(kCorpus / "mixed-derived/kojiki_mixed_lines.labels.tsv"));
  std::string row;
  std::getline(labels, row); // header
  int checked = 0;
  while (std::getline(labels, row)) {
    std::istringstream fields(row);
    std::string number, offset, encoding;
    std::getline(fields, number, '\t');
    std::getline(fields, offset, '\t');
    std::getline(fields, encoding, '\t');
    const size_t index = std::stoul(number) - 1;
    ASSERT_LT(index, lines.size());
    // ASCII lines score the same for both and take the Shift_JIS side of the tie.
    const int expected = encoding == "EUC-JP"        ? ENCODING_EUC_JP
                         : encoding == "ISO-2022-JP" ? ENCODING_ISO2022JP
                                                     : ENCODING_SHIFT_JIS;
    EXPECT_EQ(DetectLine(lines[index]), expected) << "line " << number << " labelled " << encoding;
    // In the file's context too, where ASCII lines take the encoding of the lines before them.
    if (encoding != "ASCII") {
      EXPECT_EQ(applied[index], expected) << "line " << number << " in context";
    }
    ++checked;
  }
  EXPECT_EQ(checked, 120);
  // The same lines through the loader come out as the Shift_JIS original of 古事記, line by line.
  const std::vector<std::string> loaded =
      LoadRecords(ReadFile(kCorpus / "mixed-derived/kojiki_mixed_lines.txt"));
  const std::vector<std::string> original =
      RawLines(ReadFile(kCorpus / "inquisitor-tests/ja/kojiki/03gendaigoyaku_kojiki.txt.sjis"));
  ASSERT_GE(original.size(), 120u);
  for (size_t i = 0; i < 120; ++i) EXPECT_EQ(loaded[i], original[i]) << "line " << i + 1;
}

TEST(CorpusTest, EveryFileSurvivesDetectionConversionSplittingAndTheColumnWalk) {
  REQUIRE_CORPUS();
  // Kinsoku sets in Shift_JIS: 、。）」』 may not begin a column, （「『 may not end one.
  static const char kStart[] = "\x81\x41\x81\x42\x81\x6A\x81\x76\x81\x78";
  static const char kEnd[] = "\x81\x69\x81\x75\x81\x77";
  ColumnLayout layout;
  BuildColumnLayout(layout, LayoutParams{40, 8, kStart, kEnd});
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = ReadFile(entry.path());
    for (int encoding :
         {ENCODING_DETECT, ENCODING_SHIFT_JIS, ENCODING_ISO2022JP, ENCODING_EUC_JP}) {
      for (const std::string& line : LoadLines(bytes, encoding)) {
        const int columns = CountColumns(layout, line.c_str());
        ASSERT_GE(columns, 1);
        ColumnWalk w;
        StartColumnWalk(w, layout, line.c_str());
        size_t steps = 0;
        while (StepColumnWalk(w)) ASSERT_LE(++steps, line.size()) << "the walk must end";
      }
    }
    ++files;
  }
  EXPECT_GT(files, 50);
}

} // namespace
