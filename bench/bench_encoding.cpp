// Throughput of loading a novel's bytes line by line (split, detect in the text's context, convert
// to Shift_JIS) for 吾輩は猫である in Shift_JIS, EUC-JP and ISO-2022-JP, and for 21 MB (大岡政談
// ten times over) in Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8 and UTF-16LE, next to glibc's iconv(3)
// converting the same bytes to CP932, and the number of heap allocations made while doing it;
// and the 21 MB in a .zip, inflated and loaded, against its target in MB/s of text.
// Prints figures and whether the ratios reach their targets; it fails on nothing about speed.
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/text/Encoding.h"
#include "core/document/LineSplitter.h"
#include "core/document/ZipArchive.h"
#include "tests/unit/ZipWriter.h"

namespace {

struct Source {
  const char* label;
  const char* path;      // under the corpus
  const char* iconvFrom; // null: no iconv comparison
};

enum Form {
  kLines, // split, detected and converted line by line
  kUtf16, // UTF-16LE: converted in 64 KB pieces as it would arrive, then split and copied
  kZip,   // a .zip: its text inflated in 64 KB pieces, then loaded as kLines
};

struct Text {
  std::string label;
  std::vector<char> bytes;
  const char* iconvFrom; // null: no iconv comparison
  double target;         // the ratio to iconv aimed at; 0: none
  Form form = kLines;
  double targetMBs = 0; // MB/s of text aimed at; 0: none
};

constexpr size_t kPiece = 256 * 1024; // what the loader reads or inflates at a time

const Source kSources[] = {
    {"Shift_JIS", "aozora/wagahai_wa_neko_789_ruby_5639.txt", nullptr},
    {"EUC-JP", "aozora-converted/wagahai_wa_neko_789_ruby_5639.eucjp.txt", "EUC-JP-MS"},
    {"ISO-2022-JP", "aozora-converted/wagahai_wa_neko_789_ruby_5639.iso2022jp.txt", "ISO-2022-JP"},
};

constexpr int kRounds = 11;            // the best round is reported
constexpr double kRoundSeconds = 0.15; // each round repeats the pass for at least this long

// One pass as the loader makes it: split at LF, CR LF and lone CR, drop the CR of a CR LF,
// detect each line in the text's context and convert it into a preallocated buffer. With
// `count`, also returns the Shift_JIS bytes produced (measured outside the timed passes).
size_t LoadLines(const char* buf, size_t n, int encoding, std::vector<char>& out, bool count) {
  size_t produced = 0;
  DetectionContext context;
  StartDetection(context);
  auto emit = [&](size_t b, size_t e) {
    if (e > b && buf[e - 1] == '\r') --e;
    ConvertLine(buf + b, buf + e, encoding, out.data(), out.size(), nullptr, &context);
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

// The text of a UTF-16LE or .zip form, as the loader's source hands it to the splitter.
size_t SourceText(const Text& t, std::vector<char>& text) {
  if (t.form == kUtf16) {
    size_t have = 0;
    for (size_t at = 0; at < t.bytes.size();) {
      const size_t n = std::min(kPiece, t.bytes.size() - at);
      size_t consumed = 0;
      have += Utf16ToShiftJis(t.bytes.data() + at, n, false, at + n == t.bytes.size(),
                              text.data() + have, &consumed);
      at += consumed;
    }
    return have;
  }
  const unsigned char* archive = reinterpret_cast<const unsigned char*>(t.bytes.data());
  ZipEntry entry;
  uint32_t data = 0;
  ZipInflater z;
  if (FindZipText(archive, t.bytes.size(), &entry, &data) != ZIP_OK ||
      StartInflating(z, entry) != ZIP_OK)
    return 0;
  size_t have = 0, at = data;
  ZipStatus status = ZIP_OK;
  while (status == ZIP_OK && !z.finished) {
    size_t consumed = 0, written = 0;
    status = Inflate(z, archive + at, std::min(kPiece, t.bytes.size() - at), &consumed,
                     reinterpret_cast<unsigned char*>(text.data() + have),
                     std::min(kPiece, text.size() - have), &written);
    at += consumed;
    have += written;
  }
  EndInflating(z);
  return status == ZIP_OK ? have : 0;
}

// One pass as the loader makes it; `text` holds the source's text for the UTF-16 and zip forms.
size_t LoadPass(const Text& t, std::vector<char>& out, std::vector<char>& text,
                bool count = false) {
  if (t.form == kLines)
    return LoadLines(t.bytes.data(), t.bytes.size(), ENCODING_DETECT, out, count);
  const size_t n = SourceText(t, text);
  return LoadLines(text.data(), n, t.form == kUtf16 ? ENCODING_SHIFT_JIS : ENCODING_DETECT, out,
                   count);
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

// Best throughput in MB/s (10^6 bytes of input per second) of each of two passes over the
// rounds. The two take turns round by round, so that both meet the same load of the machine.
template <class PassA, class PassB>
void BestThroughputs(size_t bytes, PassA a, PassB b, bool withB, double* bestA, double* bestB) {
  *bestA = *bestB = 0;
  auto round = [&](auto pass) {
    int passes = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      pass();
      ++passes;
      elapsed = Seconds(start);
    } while (elapsed < kRoundSeconds);
    return static_cast<double>(bytes) * passes / elapsed / 1e6;
  };
  for (int r = 0; r < kRounds; ++r) {
    *bestA = std::max(*bestA, round(a));
    if (withB) *bestB = std::max(*bestB, round(b));
  }
}

// The whole of `in` through iconv(3); empty when iconv rejects it.
std::vector<char> IconvAll(const char* to, const char* from, const std::vector<char>& in) {
  std::vector<char> out(in.size() * 2 + 16);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  size_t produced = 0;
  const bool ok = IconvPass(cd, in, out, &produced);
  iconv_close(cd);
  if (!ok) return {};
  out.resize(produced);
  return out;
}

std::vector<char> ReadCorpus(const std::string& corpus, const char* path) {
  std::ifstream in(corpus + "/" + path, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  return std::vector<char>(bytes.begin(), bytes.end());
}

// 大岡政談 ten times over, 21 MB, in each encoding: the Shift_JIS original repeated, and iconv's
// conversions of it.
std::vector<Text> LargeTexts(const std::string& corpus) {
  const std::vector<char> one = ReadCorpus(corpus, "aozora/ooka_seidan_50685_ruby_67979.txt");
  if (one.empty()) return {};
  std::vector<char> sjis;
  for (int i = 0; i < 10; ++i) sjis.insert(sjis.end(), one.begin(), one.end());
  std::vector<Text> texts;
  texts.push_back({"SJIS-21MB", sjis, nullptr, 0});
  const struct {
    const char* label;
    const char* iconvName;
    double target;
  } forms[] = {{"EUC-21MB", "EUC-JP-MS", 3},
               {"JIS-21MB", "ISO-2022-JP", 3},
               {"UTF8-21MB", "UTF-8", 2},
               {"UTF16-21MB", "UTF-16LE", 2}};
  for (const auto& form : forms) {
    std::vector<char> bytes = IconvAll(form.iconvName, "CP932", sjis);
    if (bytes.empty()) {
      std::printf("%-12s iconv CP932 -> %s not available or rejected the text\n", form.label,
                  form.iconvName);
      continue;
    }
    texts.push_back({form.label, std::move(bytes), form.iconvName, form.target,
                     std::strcmp(form.iconvName, "UTF-16LE") == 0 ? kUtf16 : kLines});
  }
  // The library's way: the text deflated in a .zip. Throughput counts the text's bytes.
  const zipwriter::Bytes zip =
      zipwriter::Build({{"ooka/ooka.txt", std::string(sjis.begin(), sjis.end())}}).bytes;
  texts.push_back({"ZIP-21MB", std::vector<char>(zip.begin(), zip.end()), nullptr, 0, kZip, 150});
  return texts;
}

} // namespace

int main() {
  const std::string corpus = SENDARA_CORPUS_DIR;
  std::printf("bench_encoding: split + detect in context + convert, line by line, into "
              "preallocated buffers\n");
  std::printf("iconv: glibc iconv(3) API, whole text per call, to CP932 (no process start-up)\n");
  std::vector<Text> texts;
  for (const Source& source : kSources) {
    std::vector<char> bytes = ReadCorpus(corpus, source.path);
    if (bytes.empty()) {
      std::printf("%-12s skipped: %s/%s not found\n", source.label, corpus.c_str(), source.path);
      continue;
    }
    texts.push_back({source.label, std::move(bytes), source.iconvFrom, 0});
  }
  for (Text& t : LargeTexts(corpus)) texts.push_back(std::move(t));

  std::printf("%-12s %9s %12s %12s %8s %12s  %s\n", "encoding", "bytes", "ours MB/s", "iconv MB/s",
              "ratio", "allocations", "target");
  for (const Text& t : texts) {
    const std::vector<char>& text = t.bytes;
    // The text the source hands over: never more bytes than UTF-16 has, or than the zip's text.
    std::vector<char> sourceText(t.form == kZip ? 10 * text.size() + 64 * 1024 * 1024
                                                : text.size() + 1);
    const size_t textBytes = t.form == kZip ? SourceText(t, sourceText) : text.size();
    std::vector<char> out(std::max(text.size(), textBytes) + 1);
    std::vector<char> iconvOut(text.size() * 2 + 16);

    const size_t produced = LoadPass(t, out, sourceText, true);
    iconv_t cd = t.iconvFrom ? iconv_open("CP932", t.iconvFrom) : reinterpret_cast<iconv_t>(-1);
    size_t iconvBytes = 0;
    const bool withIconv =
        cd != reinterpret_cast<iconv_t>(-1) && IconvPass(cd, text, iconvOut, &iconvBytes);
    if (t.iconvFrom && !withIconv)
      std::printf("%-12s iconv %s -> CP932 not available or rejected the file\n", t.label.c_str(),
                  t.iconvFrom);
    // Our allocations only: iconv's passes allocate nothing either, but are not ours to count.
    unsigned long long allocated = 0;
    double ours = 0, theirs = 0;
    BestThroughputs(
        textBytes,
        [&] {
          const unsigned long long before = allocations;
          LoadPass(t, out, sourceText);
          allocated += allocations - before;
        },
        [&] { IconvPass(cd, text, iconvOut, &iconvBytes); }, withIconv, &ours, &theirs);
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    char target[48] = "";
    if (t.target > 0 && theirs > 0)
      std::snprintf(target, sizeof target, "at least %.0fx: %s", t.target,
                    ours / theirs >= t.target ? "met" : "NOT MET");
    if (t.targetMBs > 0)
      std::snprintf(target, sizeof target, "at least %.0f MB/s of text: %s", t.targetMBs,
                    ours >= t.targetMBs ? "met" : "NOT MET");
    if (theirs > 0)
      std::printf("%-12s %9zu %12.1f %12.1f %7.1fx %12llu  %s\n", t.label.c_str(), text.size(),
                  ours, theirs, ours / theirs, allocated, target);
    else
      std::printf("%-12s %9zu %12.1f %12s %8s %12llu  %s\n", t.label.c_str(), text.size(), ours,
                  "-", "-", allocated, target);
    std::printf("%-12s (%zu bytes of Shift_JIS out per pass)\n", "", produced);
  }
  if (texts.empty()) std::printf("bench_encoding: the corpus is absent; nothing measured\n");
  return 0;
}
