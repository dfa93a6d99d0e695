// Benchmark of the layout core: column counting throughput over a real novel, and the cost of
// the column mapping on a document of a million lines. Prints figures next to their targets;
// it passes or fails nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/layout/ColumnMap.h"
#include "core/document/LineIndex.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "tests/unit/LayoutFixture.h"
#include "tests/unit/TextLines.h"

namespace {

// Loads the text and splits it before the clock starts, then counts whole passes over the lines
// for at least a second. A missing corpus only skips this benchmark and the others still run.
void BenchCountColumns() {
  const std::string path =
      std::string(SENDARA_CORPUS_DIR) + "/aozora/ooka_seidan_50685_ruby_67979.txt";
  // Binary mode hands over the Shift_JIS bytes and line ends untranslated on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::printf("CountColumns throughput: skipped, %s not found\n", path.c_str());
    return;
  }
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines = SplitLines(all);
  size_t bytes = 0;
  // Sizes are summed after the split, so the MB/s figure covers only the text that CountColumns is
  // given.
  for (const std::string& l : lines) bytes += l.size();
  const ColumnLayout layout = DefaultLayout(80); // 40 rows per column
  long long columns = 0;
  int passes = 0;
  Clock::time_point start = Clock::now();
  // The body runs before the test, so passes is at least 1 when it divides below, and the clock is
  // looked at only between complete passes.
  do {
    // The sum grows over all passes and is divided by their number when printed: 3 passes of
    // 50,000 columns add up to 150,000 and print as 50,000.
    for (const std::string& l : lines) columns += CountColumns(layout, l.c_str());
    ++passes;
  } while (Seconds(start) < 1.0);
  double s = Seconds(start);
  std::printf("CountColumns over %s (%zu lines, %.2f MB, 40 rows per column): %.0f MB/s  [target "
              ">= 250 MB/s]"
              "  (%lld columns per pass)\n",
              "ooka_seidan", lines.size(), bytes / 1e6, bytes * passes / 1e6 / s, columns / passes);
}

// The lines of every corpus text with their opening block states, as the loader keeps them.
struct NotedLine {
  std::string text;
  // The state before the line's first character, not after its last; CountColumns takes it as its
  // starting point.
  uint32_t block;
};

// Reads the named texts in order, the whole sequence `times` times over. One unreadable file
// discards everything gathered so far, so callers need only test for an empty result.
std::vector<NotedLine> CorpusLines(const std::vector<std::string>& names, int times) {
  std::vector<NotedLine> lines;
  for (int t = 0; t < times; ++t) {
    for (const std::string& name : names) {
      std::ifstream in(std::string(SENDARA_CORPUS_DIR) + "/aozora/" + name, std::ios::binary);
      if (!in) return {};
      // Each text starts again from state 0, so a block left open at the end of one cannot run on
      // into the next, nor into the next copy of the same text.
      uint32_t block = 0;
      for (std::string& l : SplitLines(std::string((std::istreambuf_iterator<char>(in)),
                                                   std::istreambuf_iterator<char>()))) {
        // Must be worked out before the push below, which moves the text out of l.
        const uint32_t next = NextBlockState(block, l.c_str());
        lines.push_back(NotedLine{std::move(l), block});
        block = next;
      }
    }
  }
  return lines;
}

// `spaced`: ruby gets room as in the program at its default cells (16 and 8 pixels).
ColumnLayout NotesLayout(bool on, bool spaced = false) {
  LayoutParams p{80, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
  p.notes = on;
  p.pageStep = 30;
  if (spaced) {
    p.textHalf = 8;
    p.rubyHalf = 4;
  }
  return MakeLayout(p);
}

// CountColumns with the notes read, over every corpus text, beside the same walk with them off;
// and the column count of the ten-fold 大岡政談 either way.
void BenchNotes() {
  const std::vector<std::string> names = {"asakusa_koen_21_ruby_1427.txt",
                                          "dokubo_43684_ruby_24734.txt",
                                          "gingatetsudo_no_yoru_456_ruby_145.txt",
                                          "hashire_merosu_1567_ruby_4948.txt",
                                          "kyo_no_nihon_no_bunka_mondai_3466_ruby_7712.txt",
                                          "odoru_chiheisen_niji_4368_ruby_8013.txt",
                                          "ooka_seidan_50685_ruby_67979.txt",
                                          "rashomon_127_ruby_150.txt",
                                          "terada_hikaku_gengogaku_2345_ruby_4623.txt",
                                          "tomurai_kikansha_1264_ruby_32718.txt",
                                          "wagahai_wa_neko_789_ruby_5639.txt",
                                          "wagaya_no_kogan_3798_ruby_27269.txt",
                                          "yume_juya_799_ruby_6024.txt"};
  const std::vector<NotedLine> lines = CorpusLines(names, 1);
  if (lines.empty()) {
    std::printf("CountColumns with notes: skipped, the corpus texts were not found\n");
    return;
  }
  size_t bytes = 0;
  for (const NotedLine& l : lines) bytes += l.text.size();
  for (int mode = 0; mode < 4; ++mode) {
    const bool on = mode % 2 == 0, spaced = mode >= 2;
    const ColumnLayout layout = NotesLayout(on, spaced);
    long long columns = 0;
    int passes = 0;
    Clock::time_point start = Clock::now();
    do {
      for (const NotedLine& l : lines) columns += CountColumns(layout, l.text.c_str(), l.block);
      ++passes;
    } while (Seconds(start) < 1.0);
    const double s = Seconds(start);
    std::printf("CountColumns over the %zu corpus texts (%.2f MB), notes %s%s: %.0f MB/s%s  (%lld "
                "columns per pass)\n",
                names.size(), bytes / 1e6, on ? "on " : "off", spaced ? ", ruby spaced" : "",
                bytes * passes / 1e6 / s, on ? "  [target >= 250 MB/s]" : "", columns / passes);
  }

  const std::vector<NotedLine> ooka = CorpusLines({"ooka_seidan_50685_ruby_67979.txt"}, 10);
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  for (const NotedLine& l : ooka) {
    LineRecord* r = Record(l.text);
    r->block = l.block;
    AppendNode(head, r);
  }
  // Each way three times, the best kept; ruby spacing against the same count without it.
  double plain[2] = {0, 0};
  for (int mode = 0; mode < 4; ++mode) {
    const bool on = mode % 2 == 0, spaced = mode >= 2;
    const ColumnLayout layout = NotesLayout(on, spaced);
    double best = 1e9;
    int total = 0;
    for (int pass = 0; pass < 3; ++pass) {
      Clock::time_point start = Clock::now();
      RecountAllColumns(layout, head, map, head);
      total = TotalColumns(map);
      best = std::min(best, Seconds(start));
    }
    if (!spaced) plain[on] = best;
    char ratio[64] = "";
    if (spaced)
      std::snprintf(ratio, sizeof ratio, "  (%.2f x unspaced)  [target <= 1.3 x]", best / plain[on]);
    std::printf("ooka_seidan x10 (%zu lines, 40 rows, page step 30), notes %s%s: %d columns, "
                "recounted in %.0f ms%s\n",
                ooka.size(), on ? "on " : "off", spaced ? ", ruby spaced" : "", total, best * 1e3,
                ratio);
  }
  FreeLineList(head);
  FreeColumnMap(map);
}

// The length counts pieces, not bytes: up to 39 pieces of 1 to 8 bytes each. Pieces are appended
// whole, so a multi-byte one is never cut.
std::string RandomLine(std::mt19937& rng) {
  static const char* const pieces[] = {"\x82\xA0", "\x8A\xBF\x8E\x9A",
                                       "\x81\x42", "\x81\x76",
                                       "\x81\x75", "\x81\x73\x82\xA9\x82\xF1\x81\x74",
                                       "\x81\x62", "\t",
                                       "a",        "12"};
  std::string line;
  int length = static_cast<int>(rng() % 40);
  // Adds empty lines to the 1 in 40 that the draw above already gives, making about 15% of the
  // document: 1/8 + 7/8 * 1/40 = 0.147.
  if (rng() % 8 == 0) length = 0;
  for (int i = 0; i < length; ++i) line += pieces[rng() % 10];
  return line;
}

void BenchMapping() {
  const int kLines = 1000000;
  std::mt19937 rng(1);
  const ColumnLayout layout = DefaultLayout(40);
  unsigned long long atStart = allocations;
  Clock::time_point start = Clock::now();
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  for (int i = 0; i < kLines; ++i) {
    std::string text = RandomLine(rng);
    auto record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
    record->text = static_cast<char*>(AllocBlock(text.size() + 1));
    std::memcpy(record->text, text.c_str(), text.size() + 1);
    // As each loaded line is received.
    RecountAllColumns(layout, head, map, AppendNode(head, record));
  }
  // The counter's own proof: building the document allocates every record, text and chunk.
  std::printf("appending and counting %d lines: %.0f ms (%.2f us per line, %llu allocations)\n",
              kLines, Seconds(start) * 1e3, Seconds(start) * 1e6 / kLines, allocations - atStart);

  start = Clock::now();
  RecountAllColumns(DefaultLayout(30), head, map, head);
  int total = TotalColumns(map); // the first query after a relayout fills the sums
  std::printf("relayout of %d lines and the first TotalColumns: %.0f ms (%d columns)\n", kLines,
              Seconds(start) * 1e3, total);

  const int kQueries = 2000000;
  std::vector<int> columns(kQueries);
  std::vector<ListNode*> nodes(kQueries);
  for (int i = 0; i < kQueries; ++i) {
    columns[i] = 1 + static_cast<int>(rng() % total);
    nodes[i] = NthNode(head, 1 + static_cast<int>(rng() % kLines));
  }

  unsigned long long before = allocations;
  long long sink = 0;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i) {
    int n = columns[i];
    sink += reinterpret_cast<uintptr_t>(FindLineByColumn(head, map, n)) + n;
  }
  double find = Seconds(start) * 1e9 / kQueries;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i) sink += FirstColumnOfLine(head, map, nodes[i]);
  double first = Seconds(start) * 1e9 / kQueries;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i)
    sink += reinterpret_cast<uintptr_t>(NthNode(head, columns[i] % kLines));
  double nth = Seconds(start) * 1e9 / kQueries;
  start = Clock::now();
  for (int i = 0; i < kQueries; ++i) sink += TotalColumns(map);
  double totalNs = Seconds(start) * 1e9 / kQueries;
  unsigned long long during = allocations - before;

  std::printf("on %d lines: FindLineByColumn %.0f ns, FirstColumnOfLine %.0f ns, NthNode %.0f ns, "
              "TotalColumns %.0f ns per call  [target < 1 us]\n",
              kLines, find, first, nth, totalNs);
  std::printf("allocations during mapping: %llu  [target 0]\n", during);
  std::printf("index check: %s  (checksum %lld)\n",
              LineIndexCheck(head) ? "agrees with the list" : "DISAGREES", sink & 0xFFFF);
  FreeLineList(head);
  FreeColumnMap(map);
}

// The hostile lines: 1 MB of unclosed ［＃, a million forward references 字［＃「字」に傍点］, and
// two of many 地付き and 字上げ notes. Each is read, counted and walked to its end asking for its emphasis at
// every character, as the painter does for the line's last column after Ctrl+End; beside it, a byte
// search of the same line, the floor of any reading.
void BenchHostileLines() {
  struct Hostile {
    const char* name;
    std::string line;
  } lines[4];
  lines[0].name = "1 MB of unclosed \xEF\xBC\xBB\xEF\xBC\x83"; // ［＃
  for (int i = 0; i < 262144; ++i) lines[0].line += "\x81\x6D\x81\x94";
  lines[1].name = "1,000,000 forward references";
  for (int i = 0; i < 1000000; ++i)
    lines[1].line +=
        "\x8E\x9A\x81\x6D\x81\x94\x81\x75\x8E\x9A\x81\x76\x82\xC9\x96\x54\x93\x5F\x81\x6E";
  // 地から２字上げ after every four characters, 100,000 times: each note measures only what
  // decides where its rest goes, a column at most; and a million 地付き with nothing after them.
  lines[2].name = "100,000 raised rests";
  for (int i = 0; i < 100000; ++i)
    lines[2].line += "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x81\x6D\x81\x94\x92\x6E\x82\xA9"
                     "\x82\xE7\x82\x51\x8E\x9A\x8F\xE3\x82\xB0\x81\x6E";
  lines[3].name = "1,000,000 \xE5\x9C\xB0\xE4\xBB\x98\xE3\x81\x8D notes alone"; // 地付き
  for (int i = 0; i < 1000000; ++i)
    lines[3].line += "\x81\x6D\x81\x94\x92\x6E\x95\x74\x82\xAB\x81\x6E";
  const ColumnLayout layout = NotesLayout(true);
  for (const Hostile& h : lines) {
    // The text is read through a volatile pointer, so that each of the ten searches is made.
    const char* volatile text = h.line.c_str();
    Clock::time_point start = Clock::now();
    size_t found = 0;
    for (int i = 0; i < 10; ++i) found += std::strlen(text) + (std::strchr(text, 'x') != nullptr);
    const double floor = Seconds(start) / 10;
    start = Clock::now();
    LineNotes notes;
    ReadNotes(h.line.c_str(), notes);
    const double read = Seconds(start);
    start = Clock::now();
    const int columns = CountColumns(layout, h.line.c_str());
    const double count = Seconds(start);
    // Walked to its end asking each character's emphasis, into `walkNotes`.
    LineNotes walkNotes;
    const auto walkToEnd = [&]() {
      ColumnWalk w;
      StartLineWalk(w, layout, h.line.c_str(), 0, walkNotes);
      long long marked = 0;
      while (StepColumnWalk(w))
        if (w.placed && w.notes)
          marked += NoteOver(walkNotes, NoteCover::Emphasis,
                             static_cast<int32_t>(w.item - w.line)) != nullptr;
      return marked;
    };
    start = Clock::now();
    const long long marked = walkToEnd();
    const double walk = Seconds(start);
    // And again into the same record, as the painter's repaints do: its room is kept.
    start = Clock::now();
    const long long markedAgain = walkToEnd();
    const double again = Seconds(start);
    std::printf("%s (%.1f MB): read %.1f ms, count %.1f ms, walk with lookups %.1f ms, again in "
                "the same room %.1f ms  [target each < 100 ms]  (%d notes, %d columns, %lld marked, "
                "%lld again)\n",
                h.name, h.line.size() / 1e6, read * 1e3, count * 1e3, walk * 1e3, again * 1e3,
                notes.count, columns, marked, markedAgain);
    std::printf("  the limit, a byte search of the line: %.2f ms (%zu); read %.0f x, count %.0f x, "
                "walk %.0f x, again %.0f x it\n",
                floor * 1e3, found, read / floor, count / floor, walk / floor, again / floor);
  }
}

} // namespace

int main() {
  if (DefaultStartSet().size() != 77 || DefaultEndSet().size() != 16) {
    std::printf("the default kinsoku sets are not their 77 and 16 Shift_JIS bytes\n");
    return 1;
  }
  BenchCountColumns();
  BenchNotes();
  BenchHostileLines();
  BenchMapping();
  return 0;
}
