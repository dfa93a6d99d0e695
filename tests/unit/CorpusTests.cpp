// Real texts from the shared corpus: converted versions load to exactly the lines of their
// Shift_JIS originals, per-line detection meets the labels of the mixed file, and every corpus
// file goes through detection, conversion, splitting and the column walk without a sanitizer
// report. Skips when the corpus is absent (a user's clone has none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/Encoding.h"
#include "document/LineSplitter.h"
#include "layout/ColumnBreaker.h"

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

// Lines as the loader stores them: split, terminated, detected (or fixed) and converted.
std::vector<std::string> LoadLines(const std::string& bytes, int encoding = ENCODING_DETECT) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back(0);
  std::vector<std::string> lines;
  SplitBuffer(buffer.data(), bytes.size(), [&](char* begin, char* end) {
    LineRecord* r = MakeLineRecord(begin, end, encoding);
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
              [&](char* begin, char* end) { lines.emplace_back(TerminateLine(begin, end)); });
  return lines;
}

int DetectLine(const std::string& line) {
  return DetectEncoding(line.data(), static_cast<int>(line.size()));
}

struct Converted {
  const char* original;
  const char* converted;
  int encoding;
};

const Converted kConverted[] = {
    {"aozora/rashomon_127_ruby_150.txt", "aozora-converted/rashomon_127_ruby_150.eucjp.txt",
     ENCODING_EUC_JP},
    {"aozora/rashomon_127_ruby_150.txt", "aozora-converted/rashomon_127_ruby_150.iso2022jp.txt",
     ENCODING_ISO2022JP},
    {"aozora/wagahai_wa_neko_789_ruby_5639.txt",
     "aozora-converted/wagahai_wa_neko_789_ruby_5639.eucjp.txt", ENCODING_EUC_JP},
    {"aozora/wagahai_wa_neko_789_ruby_5639.txt",
     "aozora-converted/wagahai_wa_neko_789_ruby_5639.iso2022jp.txt", ENCODING_ISO2022JP},
};

bool IsAscii(const std::string& line) {
  return std::all_of(line.begin(), line.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80 && ch != '\x1B'; });
}

TEST(CorpusTest, ConvertedTextsLoadToTheirShiftJisOriginals) {
  REQUIRE_CORPUS();
  for (const Converted& c : kConverted) {
    SCOPED_TRACE(c.converted);
    const std::vector<std::string> expected = RawLines(ReadFile(kCorpus / c.original));
    const std::string bytes = ReadFile(kCorpus / c.converted);
    const std::vector<std::string> raw = RawLines(bytes);
    const std::vector<std::string> loaded = LoadLines(bytes);
    ASSERT_EQ(loaded.size(), expected.size());
    ASSERT_EQ(raw.size(), expected.size());
    int kanjiLines = 0, ties = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "line " << i + 1);
      const std::string& line = raw[i];
      // The converter itself reproduces every line.
      std::vector<char> out(line.size() + 1);
      ConvertLine(line.data(), line.data() + line.size(), c.encoding, out.data());
      EXPECT_EQ(std::string(out.data()), expected[i]);
      if (IsAscii(line)) {
        EXPECT_EQ(loaded[i], expected[i]); // ASCII ties, stays Shift_JIS and is the same text
        continue;
      }
      ++kanjiLines;
      if (loaded[i] == expected[i]) continue;
      // Detection looks at each line alone and gives ties to Shift_JIS. An EUC-JP line of kana
      // and common kanji can be valid Shift_JIS too (A4 xx is a pair of half-width katakana, and
      // a lead byte from 0xE0 up finds a trail byte in the next EUC-JP byte): both score 100,
      // and such a line is taken as Shift_JIS. That is the only way a line may differ.
      const char* b = line.data();
      const char* e = b + line.size();
      EXPECT_EQ(c.encoding, ENCODING_EUC_JP) << "escape sequences always decide";
      EXPECT_EQ(ScoreShiftJis(b, e), 100);
      EXPECT_EQ(ScoreEucJp(b, e), 100);
      EXPECT_EQ(loaded[i], line);
      ++ties;
    }
    EXPECT_GT(kanjiLines, 50);
    // 2 of 61 lines of 羅生門 and 172 of 2,343 of 吾輩は猫である, short dialogue lines in 「」
    // for the most part; the rest, and every ISO-2022-JP line, load exactly.
    EXPECT_LT(ties * 10, kanjiLines);
    std::printf("%s: %d of %d non-ASCII lines tie and stay Shift_JIS\n", c.converted, ties,
                kanjiLines);
  }
}

TEST(CorpusTest, ShiftJisOriginalsLoadUnchanged) {
  REQUIRE_CORPUS();
  for (const auto& entry : fs::directory_iterator(kCorpus / "aozora")) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ReadFile(entry.path());
    const std::vector<std::string> raw = RawLines(bytes);
    const std::vector<std::string> loaded = LoadLines(bytes);
    ASSERT_EQ(loaded.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
      EXPECT_EQ(loaded[i], raw[i]) << "line " << i + 1 << " was not taken as Shift_JIS";
  }
}

TEST(CorpusTest, MixedLinesAreDetectedAsLabelled) {
  REQUIRE_CORPUS();
  const std::vector<std::string> lines =
      RawLines(ReadFile(kCorpus / "mixed-derived/kojiki_mixed_lines.txt"));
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
    ++checked;
  }
  EXPECT_EQ(checked, 120);
  // The same lines through the loader come out as the Shift_JIS original of 古事記, line by line.
  const std::vector<std::string> loaded =
      LoadLines(ReadFile(kCorpus / "mixed-derived/kojiki_mixed_lines.txt"));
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
  SetLayoutParams(LayoutParams{40, 8, kStart, kEnd});
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = ReadFile(entry.path());
    for (int encoding :
         {ENCODING_DETECT, ENCODING_SHIFT_JIS, ENCODING_ISO2022JP, ENCODING_EUC_JP}) {
      for (const std::string& line : LoadLines(bytes, encoding)) {
        const int columns = CountColumns(line.c_str());
        ASSERT_GE(columns, 1);
        ColumnWalk w;
        StartColumnWalk(w, line.c_str());
        size_t steps = 0;
        while (StepColumnWalk(w)) ASSERT_LE(++steps, line.size()) << "the walk must end";
      }
    }
    ++files;
  }
  EXPECT_GT(files, 50);
}

} // namespace
