// Throughput of loading a novel's bytes line by line (split, detect, convert to Shift_JIS) for
// 吾輩は猫である in Shift_JIS, EUC-JP and ISO-2022-JP, next to glibc's iconv(3) converting the
// same files to CP932, and the number of heap allocations made while doing it. Prints figures;
// it checks nothing about speed.
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/Encoding.h"
#include "document/LineSplitter.h"

namespace {

struct Text {
  const char* label;
  const char* path;      // under the corpus
  const char* iconvFrom; // null: no iconv comparison
};

const Text kTexts[] = {
    {"Shift_JIS", "aozora/wagahai_wa_neko_789_ruby_5639.txt", nullptr},
    {"EUC-JP", "aozora-converted/wagahai_wa_neko_789_ruby_5639.eucjp.txt", "EUC-JP-MS"},
    {"ISO-2022-JP", "aozora-converted/wagahai_wa_neko_789_ruby_5639.iso2022jp.txt", "ISO-2022-JP"},
};

constexpr int kRounds = 7;             // the best round is reported
constexpr double kRoundSeconds = 0.15; // each round repeats the pass for at least this long

// One pass as the loader makes it: split at LF, CR LF and lone CR, drop the CR of a CR LF,
// detect each line and convert it into a preallocated buffer. With `count`, also returns the
// Shift_JIS bytes produced (measured outside the timed passes).
size_t LoadPass(const std::vector<char>& text, std::vector<char>& out, bool count = false) {
  const char* buf = text.data();
  const size_t n = text.size();
  size_t produced = 0;
  auto emit = [&](size_t b, size_t e) {
    if (e > b && buf[e - 1] == '\r') --e;
    ConvertLine(buf + b, buf + e, ENCODING_DETECT, out.data());
    if (count) produced += std::strlen(out.data());
  };
  LineSplitter s;
  StartSplitting(s);
  size_t b, e;
  for (size_t i = 0; SplitUntilLineEnd(s, buf, &i, n, &b, &e);) emit(b, e);
  FinishSplitting(s, n, &b, &e);
  emit(b, e);
  return produced;
}

// The whole file through iconv(3) in one call per pass; false when iconv rejects it.
bool IconvPass(iconv_t cd, const std::vector<char>& text, std::vector<char>& out,
               size_t* produced) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return false;
  *produced = out.size() - outLeft;
  return true;
}

// Best throughput in MB/s (10^6 bytes of input per second) over the rounds.
template <class Pass> double BestThroughput(size_t bytes, Pass pass) {
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    int passes = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      pass();
      ++passes;
      elapsed = Seconds(start);
    } while (elapsed < kRoundSeconds);
    best = std::max(best, static_cast<double>(bytes) * passes / elapsed / 1e6);
  }
  return best;
}

} // namespace

int main() {
  const std::string corpus = SENDARA_CORPUS_DIR;
  std::printf(
      "bench_encoding: split + detect + convert, line by line, into preallocated buffers\n");
  std::printf("iconv: glibc iconv(3) API, whole file per call, to CP932 (no process start-up)\n");
  std::printf("%-12s %9s %12s %12s %8s %12s\n", "encoding", "bytes", "ours MB/s", "iconv MB/s",
              "ratio", "allocations");
  int shown = 0;
  for (const Text& t : kTexts) {
    std::ifstream in(corpus + "/" + t.path, std::ios::binary);
    if (!in) {
      std::printf("%-12s skipped: %s/%s not found\n", t.label, corpus.c_str(), t.path);
      continue;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    const std::vector<char> text(bytes.begin(), bytes.end());
    std::vector<char> out(text.size() + 1);
    std::vector<char> iconvOut(text.size() * 2 + 16);

    const size_t produced = LoadPass(text, out, true);
    const unsigned long long before = allocations;
    const double ours = BestThroughput(text.size(), [&] { LoadPass(text, out); });
    const unsigned long long allocated = allocations - before;

    double theirs = 0;
    if (t.iconvFrom) {
      iconv_t cd = iconv_open("CP932", t.iconvFrom);
      size_t iconvBytes = 0;
      if (cd != reinterpret_cast<iconv_t>(-1) && IconvPass(cd, text, iconvOut, &iconvBytes)) {
        theirs = BestThroughput(text.size(), [&] { IconvPass(cd, text, iconvOut, &iconvBytes); });
      } else {
        std::printf("%-12s iconv %s -> CP932 not available or rejected the file\n", t.label,
                    t.iconvFrom);
      }
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    if (theirs > 0)
      std::printf("%-12s %9zu %12.1f %12.1f %7.1fx %12llu\n", t.label, text.size(), ours, theirs,
                  ours / theirs, allocated);
    else
      std::printf("%-12s %9zu %12.1f %12s %8s %12llu\n", t.label, text.size(), ours, "-", "-",
                  allocated);
    std::printf("%-12s (%zu bytes of Shift_JIS out per pass)\n", "", produced);
    ++shown;
  }
  if (!shown) std::printf("bench_encoding: the corpus is absent; nothing measured\n");
  return 0;
}
