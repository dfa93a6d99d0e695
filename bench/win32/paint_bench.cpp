// Benchmark of the column painter under the real system: a full page of a long novel painted
// by PaintView at smoothing levels 0, 1 and 2. "PaintView" is a repaint of the page (median of
// repeated paints), "first" a paint right after the smoothed renderer dropped every glyph it
// kept. Level 0 is compared with "bare": the same glyphs drawn at the same places with one plain
// ExtTextOutA each and no layout. Levels 1 and 2 draw other pixels than ExtTextOutA does, so
// their ratio is to level 0's PaintView, a ratio between levels. Prints figures next to their
// targets; it passes or fails nothing. Then a page of the text with the most gaiji and 傍点
// painted with the notes on, beside the same page with them off. Last, paging through the novel
// with 100 figures put between its paragraphs (pictures made here, in a folder of the bench's):
// each page's scroll and paint, the picture decoded on its first paint, beside the pages of the
// same text without them.
#include <windows.h>
#define PSAPI_VERSION 2 // K32GetProcessMemoryInfo, from the kernel
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/View.h"
#include "core/layout/ColumnMap.h"
#include "core/document/List.h"
#include "render/Fonts.h"
#include "render/Geometry.h"
#include "render/Painter.h"
#include "render/PictureCache.h"
#include "bench/win32/BenchView.h"
#include "bench/win32/BenchWin32.h"
#include "tests/unit/PictureMaker.h"
#include "tests/win32/ImportPatch.h"
#include "tests/win32/ScratchFolder.h"
#include "tests/win32/ViewSetup.h"

namespace {

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kRounds = 25;

const char kNovel[] = "aozora/ooka_seidan_50685_ruby_67979.txt";
// Of the corpus texts, the one with the most gaiji and 傍点 notes (35 and 317).
const char kNotedNovel[] = "aozora/wagahai_wa_neko_789_ruby_5639.txt";

// One glyph as the painter drew it, recorded from its text output calls.
struct Drawn {
  int x;
  int y;
  UINT options;
  RECT rect;
  char text[2];
  int length;
  HGDIOBJ font;
  COLORREF color;
  COLORREF background;
};

static std::vector<Drawn> s_drawn;
static decltype(&ExtTextOutA) s_realExtTextOut;

BOOL WINAPI RecordingExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                                UINT length, const INT* dx) {
  if (length <= 2 && rect != nullptr) {
    Drawn d{x,
            y,
            options,
            *rect,
            {text[0], length > 1 ? text[1] : '\0'},
            static_cast<int>(length),
            GetCurrentObject(dc, OBJ_FONT),
            GetTextColor(dc),
            GetBkColor(dc)};
    s_drawn.push_back(d);
  }
  return s_realExtTextOut(dc, x, y, options, rect, text, length, dx);
}

double TimePaint(HWND view) {
  InvalidateRect(view, nullptr, FALSE);
  const double t0 = Now();
  UpdateWindow(view);
  GdiFlush();
  return Now() - t0;
}

// The same glyphs at the same places, one plain ExtTextOutA each, fonts and colours set only
// when they change.
double TimeBare(HWND view, const std::vector<Drawn>& glyphs) {
  HDC dc = GetDC(view);
  HGDIOBJ old = GetCurrentObject(dc, OBJ_FONT);
  const double t0 = Now();
  HGDIOBJ font = nullptr;
  COLORREF color = CLR_INVALID;
  COLORREF background = CLR_INVALID;
  for (const Drawn& d : glyphs) {
    if (d.font != font) SelectObject(dc, font = d.font);
    if (d.color != color) SetTextColor(dc, color = d.color);
    if (d.background != background) SetBkColor(dc, background = d.background);
    s_realExtTextOut(dc, d.x, d.y, d.options, &d.rect, d.text, static_cast<UINT>(d.length),
                     nullptr);
  }
  GdiFlush();
  const double elapsed = Now() - t0;
  SelectObject(dc, old);
  ReleaseDC(view, dc);
  return elapsed;
}

int Occurrences(const std::string& text, const char* word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The page that begins with the line holding the most gaiji and 傍点 (※［＃ and 傍点］), painted
// with the notes on and off at level 0: the median repaint of each, and their ratio.
void PaintNotesPage(HWND view) {
  const std::string path = CorpusPath(SENDARA_CORPUS_DIR, kNotedNovel);
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return;
  int best = 0;
  int most = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int n = Occurrences(lines[i], "\x81\xA6\x81\x6D\x81\x94") + // ※［＃
                  Occurrences(lines[i], "\x96\x54\x93\x5F\x81\x6E");  // 傍点］
    if (n > most) most = n, best = static_cast<int>(i);
  }
  static ViewState state;
  double median[2] = {0, 0};
  for (int notes = 0; notes <= 1; ++notes) {
    state = ViewState{};
    SetBenchDefaults(state, 0);
    state.AozoraNotes = notes;
    state.ConfListStart = const_cast<char*>(render_test::DefaultStartSet());
    state.ConfListEnd = const_cast<char*>(render_test::DefaultEndSet());
    OpenBenchDocument(view, state, lines);
    const ListNode* page = NthNode(state.Lines, best + 1);
    ScrollToColumn(ViewContextOf(view), FirstColumnOfLine(state.Lines, state.Columns, page) - 1);
    Pump();
    TimePaint(view);
    std::vector<double> paint;
    for (int round = 0; round < kRounds; ++round) paint.push_back(TimePaint(view));
    median[notes] = Median(paint);
    DetachViewState(view);
  }
  std::printf("paint_bench: %s, the page from line %d (%d gaiji and emphasis notes in it)\n",
              kNotedNovel, best + 1, most);
  std::printf("notes off %7.2f ms, notes on %7.2f ms, ratio %.2f   target ratio <= 1.2\n",
              median[0], median[1], median[1] / median[0]);
}

// One page step from the top column `column`: the scroll and the paint of the whole view, as
// PageDown does them.
double TimePageStep(HWND view, int column) {
  const double t0 = Now();
  ScrollToColumn(ViewContextOf(view), column);
  InvalidateRect(view, nullptr, FALSE);
  UpdateWindow(view);
  GdiFlush();
  return Now() - t0;
}

// Pages forward from the start over `pages` pages; the time of each step.
std::vector<double> PageThrough(HWND view, const ViewState& state, int pages) {
  const int step = std::max(GetPageMetrics(ViewContextOf(view)).columnsPerPage - 1, 1);
  std::vector<double> times;
  const int total = TotalColumns(state.Columns);
  for (int page = 1; page <= pages && page * step < total; ++page)
    times.push_back(TimePageStep(view, page * step));
  return times;
}

// The process's private bytes, in megabytes.
double PrivateMegabytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

// The novel with a figure of 300 x 400 after every eighth of its first 800 lines, and without;
// beside each tenth figure a hostile picture (20,000 x 20,000 declared, or cut short), which is
// refused and drawn as its frame.
void PaintFigurePages(HWND view, const std::vector<std::string>& novel) {
  ScratchFolder folder("paint-bench");
  std::vector<std::string> plain, figured;
  int pictureFiles = 0;
  for (size_t i = 0; i < novel.size() && i < 800; ++i) {
    plain.push_back(novel[i]);
    figured.push_back(novel[i]);
    if (i % 8 != 7) continue;
    const int k = static_cast<int>(i / 8);
    char name[32];
    std::snprintf(name, sizeof name, "fig%03d.png", k);
    // A few colours in bands, different for each picture.
    const picturemaker::Bytes png = picturemaker::Png(300, 400, [k](uint32_t x, uint32_t y) {
      return ((x / 30 + y / 40 + static_cast<uint32_t>(k)) % 3 == 0) ? 0xC01010u
             : (y / 40) % 2                                         ? 0x1010C0u
                                                                    : 0xF0F0E0u;
    });
    folder.Write(name, png);
    ++pictureFiles;
    if (k % 10 == 0) {
      // bad000.png: a 20,000 x 20,000 bomb of two rows, or the picture cut before its end.
      picturemaker::Bytes bad =
          k % 20 == 0 ? picturemaker::Png(20000, 20000, [](uint32_t, uint32_t) { return 0u; }, 2)
                      : picturemaker::Bytes(png.begin(), png.end() - 20);
      folder.Write(("bad" + std::string(name + 3)).c_str(), bad);
      ++pictureFiles;
      figured.push_back(std::string("\x81\x6D\x81\x94\x91\x7D\x8A\x47\x81\x69" "bad") + (name + 3) +
                        "\x81\x41\x89\xA1" "300" "\x81\x7E\x8F\x63" "400"
                        "\x81\x6A\x93\xFC\x82\xE9\x81\x6E");
    }
    // 挿絵（figNNN.png、横300×縦400）入る
    figured.push_back(std::string("\x81\x6D\x81\x94\x91\x7D\x8A\x47\x81\x69") + name +
                      "\x81\x41\x89\xA1" "300" "\x81\x7E\x8F\x63" "400"
                      "\x81\x6A\x93\xFC\x82\xE9\x81\x6E");
  }
  static ViewState state;
  std::vector<double> times[2];
  int decodes = 0;
  double held = 0, grown = 0;
  for (int withFigures = 0; withFigures <= 1; ++withFigures) {
    state = ViewState{};
    SetBenchDefaults(state, 0);
    state.AozoraNotes = 1;
    state.PictureCache = 64; // the settings' default
    state.ConfListStart = const_cast<char*>(render_test::DefaultStartSet());
    state.ConfListEnd = const_cast<char*>(render_test::DefaultEndSet());
    OpenBenchDocument(view, state, withFigures ? figured : plain);
    // The text's own path, beside its pictures: they are read from its folder.
    std::snprintf(state.FilePath, sizeof state.FilePath, "%s\\novel.txt", folder.path());
    ScrollToColumn(ViewContextOf(view), 0);
    Pump();
    TimePaint(view);
    const double before = PrivateMegabytes();
    times[withFigures] = PageThrough(view, state, 1000);
    if (withFigures) {
      const PictureCacheStats cache = PictureCacheState(state.Pictures);
      decodes = cache.decodes;
      held = static_cast<double>(cache.bytes) / (1024.0 * 1024.0);
      grown = PrivateMegabytes() - before;
    }
    DetachViewState(view);
  }
  const double text = Median(times[0]);
  const std::vector<double>& f = times[1];
  const double worst = f.empty() ? 0 : *std::max_element(f.begin(), f.end());
  int over = 0;
  for (double t : f) over += t > 1.5 * text;
  std::printf("paint_bench: paging through %zu lines with %d picture files of 300 x 400 and hostile "
              "ones (%d decoded), "
              "%zu pages, beside %zu pages without them\n",
              figured.size(), pictureFiles, decodes, f.size(), times[0].size());
  std::printf("text page %7.2f ms, figure pages median %7.2f ms (ratio %.2f), worst %7.2f ms "
              "(ratio %.2f), %d over 1.5   target each page <= 1.5 x a text page\n",
              text, Median(f), Median(f) / text, worst, worst / text, over);
  std::printf("private bytes grew %.1f MB over the paging, the cache holding %.1f MB   target "
              "< 64 MB (the cache's bound) + 20 MB\n",
              grown, held);
}

} // namespace

int main() {
  const std::string path = CorpusPath(SENDARA_CORPUS_DIR, kNovel);
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) {
    std::printf("paint_bench: skipped, %s not found (the shared corpus is absent)\n", path.c_str());
    return 0;
  }
  if (GetACP() != 932) std::printf("paint_bench: warning: code page %u, not 932\n", GetACP());

  HWND host = nullptr;
  HWND view = MakeBenchView("PaintBenchHost", "paint bench", kClientWidth, kClientHeight, &host);
  RECT client{};
  GetClientRect(view, &client);

  static ViewState state;
  std::printf("paint_bench: %s, %zu lines, view client %ld x %ld\n", kNovel, lines.size(),
              client.right, client.bottom);
  std::printf("%-6s %10s %10s %10s %8s %-18s %7s   %s\n", "level", "PaintView", "first", "bare",
              "ratio", "of", "glyphs", "target");

  for (int level = 0; level <= 2; ++level) {
    state = ViewState{};
    SetBenchDefaults(state, level);
    state.ConfListStart = const_cast<char*>(render_test::DefaultStartSet());
    state.ConfListEnd = const_cast<char*>(render_test::DefaultEndSet());
    OpenBenchDocument(view, state, lines);
    ScrollToColumn(ViewContextOf(view), 400); // well into the story, past the title page
    Pump();

    // One recorded paint gives the glyphs and their places.
    void** slot = ImportSlot("gdi32.dll", "ExtTextOutA");
    s_realExtTextOut = reinterpret_cast<decltype(&ExtTextOutA)>(*slot);
    s_drawn.clear();
    if (level == 0) SetImportSlot(slot, reinterpret_cast<void*>(&RecordingExtTextOut));
    TimePaint(view);
    SetImportSlot(slot, reinterpret_cast<void*>(s_realExtTextOut));
    static std::vector<Drawn> glyphs;
    if (level == 0) glyphs = s_drawn;

    // The bare output is timed once, with the level-0 fonts alive.
    static double b = 0;
    std::vector<double> paint;
    std::vector<double> cold;
    std::vector<double> bare;
    for (int round = 0; round < kRounds; ++round) {
      paint.push_back(TimePaint(view));
      if (level == 0) bare.push_back(TimeBare(view, glyphs));
    }
    // A page whose glyphs the smoothed renderer has not drawn before.
    for (int round = 0; round < 5; ++round) {
      ReleaseGlyphBuffers(state.Glyphs);
      cold.push_back(TimePaint(view));
    }
    const double p = Median(paint);
    const double c = Median(cold);
    static double p0 = 0;
    if (level == 0) {
      b = Median(bare);
      p0 = p;
      std::printf("%-6d %7.2f ms %7.2f ms %7.2f ms %8.2f %-18s %7zu   %s\n", level, p, c, b, p / b,
                  "PaintView / bare", glyphs.size(), "ratio <= 1.5");
    } else {
      char of[32];
      std::snprintf(of, sizeof of, "level %d / level 0", level);
      std::printf("%-6d %7.2f ms %7.2f ms %10s %8.2f %-18s %7zu   %s\n", level, p, c, "-", p / p0,
                  of, glyphs.size(), level == 2 ? "PaintView and first < 50 ms" : "-");
    }
    DetachViewState(view);
  }
  PaintNotesPage(view);
  PaintFigurePages(view, lines);
  DestroyWindow(view);
  DestroyWindow(host);
  return 0;
}
