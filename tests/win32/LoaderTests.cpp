// The loader through its real thread into a real view with a message loop: every corpus text
// arrives as exactly the lines the core makes of its bytes; loads replaced mid-way leak nothing
// and leave nothing behind; a 21 MB novel answers scroll commands while it loads; hostile files
// load without harm.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/Commands.h"
#include "app/Open.h"
#include "core/document/List.h"
#include "core/layout/ColumnMap.h"
#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/LineIndex.h"
#include "core/document/LineSplitter.h"
#include "core/layout/ColumnBreaker.h"
#include "loading/Loader.h"
#include "OpenTestSupport.h"
#include "resources/resource.h"
#include "tests/unit/ZipWriter.h"
#include "tests/win32/DialogScript.h"
#include "tests/win32/ImportPatch.h"
#include "render/Geometry.h"
#include "render/Restore.h"

using namespace opentest;
using namespace win32_test;

namespace {

std::vector<std::string> FilesIn(const std::string& dir, const char* pattern) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((dir + "\\" + pattern).c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(dir + "\\" + f.cFileName);
  } while (FindNextFileA(h, &f));
  FindClose(h);
  std::sort(files.begin(), files.end());
  return files;
}

int ScrollTotal(HWND view) {
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  GetScrollInfo(view, SB_HORZ, &si);
  return si.nMax - static_cast<int>(si.nPage);
}

// The document must hold exactly `expected`, its index must agree with the list, and the scroll
// range must have grown by every line's columns.
void ExpectDocument(TestApp& app, const std::vector<std::string>& expected,
                    const std::string& what) {
  const std::vector<std::string> got = DocumentLines(app.state());
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], expected[i]) << what << ", line " << i + 1;
  EXPECT_TRUE(LineIndexCheck(app.state().Lines)) << what;
  EXPECT_EQ(ScrollTotal(app.view), TotalColumns(app.state().Columns)) << what;
}

size_t HeapBusyBytes() {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  size_t busy = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return busy;
}

DWORD HandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

// Lines tagged with their file's letter and number, long enough that a load takes a while.
std::string TaggedText(char tag, int lines) {
  std::string text;
  char line[64];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, "%c%06d 吾輩は猫である。名前はまだ無い。\r\n", tag, i);
    text += line;
  }
  return text;
}

} // namespace

TEST(Loader, EveryCorpusTextLoadsToTheLinesTheCoreMakes) {
  SKIP_WITHOUT_CORPUS();
  std::vector<std::string> files = FilesIn(CorpusDir() + "\\aozora", "*.txt");
  const std::vector<std::string> converted = FilesIn(CorpusDir() + "\\aozora-converted", "*.txt");
  files.insert(files.end(), converted.begin(), converted.end());
  ASSERT_GE(files.size(), 20u);
  TestApp app;
  for (const std::string& file : files) {
    OpenDocument(app.view, file.c_str());
    ASSERT_TRUE(app.WaitLoaded()) << file;
    ExpectDocument(app, CoreLines(ReadBytes(file)), file);
    EXPECT_EQ(app.Status(0), "") << file;
  }
}

// The lines of the bytes, split but not converted: a Shift_JIS original as it must appear.
std::vector<std::string> RawLines(std::vector<char> bytes) {
  std::vector<std::string> lines;
  const size_t n = bytes.size();
  bytes.push_back('\0');
  SplitBuffer(bytes.data(), n,
              [&](char* begin, char* end) { lines.emplace_back(TerminateLine(begin, end)); });
  return lines;
}

// Code page 932 bytes in UTF-8, through the system's own conversions.
std::string Cp932ToUtf8(const std::vector<char>& bytes) {
  const int n = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(932, 0, bytes.data(), n, nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(932, 0, bytes.data(), n, &wide[0], units);
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &utf8[0], length, nullptr, nullptr);
  return utf8;
}

// The novel in EUC-JP, and in UTF-8 with and without a byte order mark, loads through the real
// loader to exactly the lines of its Shift_JIS original: no line is taken as half-width katakana.
TEST(Loader, ANovelInEucJpOrUtf8LoadsToItsShiftJisOriginal) {
  SKIP_WITHOUT_CORPUS();
  const std::vector<char> original =
      ReadBytes(CorpusDir() + "\\aozora\\wagahai_wa_neko_789_ruby_5639.txt");
  ASSERT_FALSE(original.empty());
  const std::vector<std::string> expected = RawLines(original);
  const std::string utf8 = Cp932ToUtf8(original);
  TempDir dir;
  const std::string plain = dir / "neko-utf8.txt", marked = dir / "neko-utf8-bom.txt";
  ASSERT_TRUE(WriteText(plain, utf8));
  ASSERT_TRUE(WriteText(marked, "\xEF\xBB\xBF" + utf8));
  TestApp app;
  for (const std::string& file :
       {CorpusDir() + "\\aozora-converted\\wagahai_wa_neko_789_ruby_5639.eucjp.txt", plain,
        marked}) {
    OpenDocument(app.view, file.c_str());
    ASSERT_TRUE(app.WaitLoaded()) << file;
    ExpectDocument(app, expected, file);
  }
}

// The decoding of the copy's Unicode text against the system's: every code page 932 character
// that the system decodes without its default character decodes alike.
TEST(Loader, Cp932DecodingAgreesWithTheSystems) {
  int both = 0;
  for (unsigned code = 1; code < 0x10000; ++code) {
    if (code >= 0x100 && (code & 0xFF) < 0x40) continue;
    const char bytes[3] = {static_cast<char>(code < 0x100 ? code : code >> 8),
                           static_cast<char>(code & 0xFF), 0};
    const int n = code < 0x100 ? 1 : 2;
    int length = 0;
    const char32_t ours = UnicodeOfCp932(bytes, &length);
    if (length != n) continue; // not one character as the reader steps it
    WCHAR system[4] = {};
    const int m = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, n, system, 4);
    if (m != 1) {
      // Single bytes 0xA0 and 0xFD..0xFF decode to private-use characters in Windows's table,
      // which Wine's lacks.
      if (!(code == 0xA0 || code >= 0xFD) || ours < 0xF8F0 || ours > 0xF8F3) {
        EXPECT_EQ(ours, 0u) << std::hex << code;
      }
      continue;
    }
    if (ours == 0) continue; // a lead byte 0x80 pair, or a code the codec leaves out
    ++both;
    EXPECT_EQ(ours, static_cast<char32_t>(system[0])) << std::hex << code;
  }
  EXPECT_GT(both, 9000);
}

// The generated code page 932 table against the system's: every character both map (the system
// asked for no best fit) must get the same code. The table maps a few JIS characters more (WAVE
// DASH, MINUS SIGN, YEN SIGN and the like, as other JIS X 0208 mappings write them).
TEST(Loader, Utf8TableAgreesWithTheSystemsCodePage932) {
  int both = 0, oursOnly = 0, systemOnly = 0;
  for (unsigned cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const WCHAR wide[1] = {static_cast<WCHAR>(cp)};
    char utf8[8];
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, 1, utf8, sizeof utf8, nullptr, nullptr);
    ASSERT_GT(n, 0);
    char ours[8] = {};
    Utf8ToShiftJis(utf8, utf8 + n, ours);
    const bool weMap = std::strcmp(ours, "\x81\xAC") != 0 || cp == 0x3013;
    char system[8] = {};
    BOOL usedDefault = FALSE;
    const int m = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, 1, system, sizeof system - 1,
                                      nullptr, &usedDefault);
    // A one-way mapping in the system's table (the reverse gives another character) is a best fit.
    WCHAR back[2] = {};
    const bool theyMap = m > 0 && !usedDefault &&
                         MultiByteToWideChar(932, 0, system, m, back, 2) == 1 && back[0] == wide[0];
    if (weMap && theyMap) {
      ++both;
      EXPECT_STREQ(ours, system) << "U+" << std::hex << cp;
    } else if (weMap) {
      ++oursOnly;
    } else if (theyMap && cp != 0x80) { // 0x80 is a lead byte to the reader: U+0080 is 〓
      ++systemOnly;
      ADD_FAILURE() << "U+" << std::hex << cp << " has a code page 932 code that the table lacks";
    }
  }
  std::printf("code page 932: %d characters mapped by the table and the system, %d by the table "
              "only, %d by the system only\n",
              both, oursOnly, systemOnly);
  EXPECT_GT(both, 9000);
}

TEST(Loader, OpeningAnotherDocumentDuringALoadKeepsOnlyItsOwnLines) {
  TempDir dir;
  const std::string paths[2] = {dir / "x.txt", dir / "y.txt"};
  const std::string texts[2] = {TaggedText('X', 200000), TaggedText('Y', 200000)};
  std::vector<std::string> expected[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(WriteText(paths[k], texts[k]));
    expected[k] = CoreLines(std::vector<char>(texts[k].begin(), texts[k].end()));
  }
  TestApp app;
  size_t heapBefore = 0;
  DWORD handlesBefore = 0;
  int interrupted = 0;
  for (int i = 0; i < 200; ++i) {
    const int k = i % 2;
    OpenDocument(app.view, paths[k].c_str());
    // Let a varying share of the file arrive before the next open replaces it.
    const size_t wanted = static_cast<size_t>(i * 37 % 400);
    PumpUntil(
        [&] {
          return CountElements(app.state().Lines) >= static_cast<int>(wanted) ||
                 !app.MenuEnabled(ID_LOAD_STOP);
        },
        20000);
    if (app.MenuEnabled(ID_LOAD_STOP)) ++interrupted;
    const std::vector<std::string> got = DocumentLines(app.state());
    ASSERT_LE(got.size(), expected[k].size());
    for (size_t j = 0; j < got.size(); ++j)
      ASSERT_EQ(got[j], expected[k][j]) << "open " << i << ", line " << j + 1;
    if (i == 9) {
      // Measured once the loader's event, the fonts and the heaps exist; the document held then
      // is the same size as the one at the end.
      ASSERT_TRUE(app.WaitLoaded());
      ExpectDocument(app, expected[k], "open 10");
      heapBefore = HeapBusyBytes();
      handlesBefore = HandleCount();
    }
  }
  ASSERT_TRUE(app.WaitLoaded());
  ExpectDocument(app, expected[1], "after 200 opens");
  // Nothing of an earlier load may still be on its way.
  PumpFor(200);
  ExpectDocument(app, expected[1], "a while after the last load");
  EXPECT_GT(interrupted, 100) << "the loads were meant to be replaced while running";
  EXPECT_LE(HeapBusyBytes(), heapBefore + 256 * 1024)
      << "heap bytes grew over 190 interrupted loads";
  EXPECT_LE(HandleCount(), handlesBefore) << "handles grew over 190 interrupted loads";
  EXPECT_FALSE(LoaderRunning());

  // The next load carves into the blocks of the load it stopped, whatever they still hold, and
  // its text is the file's to the byte.
  OpenDocument(app.view, paths[0].c_str());
  PumpUntil([&] {
    return CountElements(app.state().Lines) >= 1000 || !app.MenuEnabled(ID_LOAD_STOP);
  });
  std::vector<const LineBlock*> stopped;
  for (const LineBlock* b = LineIndexBlocks(app.state().Lines->index); b; b = b->next)
    stopped.push_back(b);
  ASSERT_FALSE(stopped.empty());
  OpenDocument(app.view, paths[1].c_str());
  ASSERT_TRUE(app.WaitLoaded());
  ExpectDocument(app, expected[1], "after a stopped load");
  size_t reused = 0;
  for (const LineBlock* b = LineIndexBlocks(app.state().Lines->index); b; b = b->next)
    reused += static_cast<size_t>(std::count(stopped.begin(), stopped.end(), b));
  EXPECT_GT(reused, 0u) << "no block of the stopped load was carved into again";
}

namespace {
// The loader thread and the test meet at batch boundaries. The loader is held before it sends
// batch kHoldAt until the test has answered a scroll; before batch kHoldAt + 1 it posts a scroll
// of its own, as a reader's key would arrive, and waits there until that scroll was answered (a
// program that kept scrolls until the load's end never answers it, and the wait runs out).
constexpr int32_t kHoldAt = 2;
HANDLE s_atHold;  // set by the loader once it waits at kHoldAt
HANDLE s_release; // set by the test to let it go on
HWND s_loadingView;
volatile LONG s_scrollsHandled;
volatile LONG s_batchesSent;    // the loader's count, as it last said
volatile LONG s_answeredBefore; // the batches sent before the posted scroll was answered, or 0
volatile LONG s_linesAtSecondScroll = -1;

void AtBatch(UINT, int32_t sentBefore) {
  InterlockedExchange(&s_batchesSent, sentBefore);
  if (sentBefore == kHoldAt) {
    SetEvent(s_atHold);
    WaitForSingleObject(s_release, 120000);
  } else if (sentBefore == kHoldAt + 1) {
    PostMessageA(s_loadingView, WM_COMMAND, ID_COLUMN_NEXT, 0);
    const DWORD start = GetTickCount();
    while (s_scrollsHandled < 2 && GetTickCount() - start < 30000) Sleep(1);
    if (s_scrollsHandled >= 2) InterlockedExchange(&s_answeredBefore, sentBefore);
  }
}

void TraceScroll(UINT id) {
  if (id != ID_COLUMN_NEXT) return;
  if (InterlockedIncrement(&s_scrollsHandled) == 2)
    InterlockedExchange(&s_linesAtSecondScroll, CountElements(TheViewState().Lines));
}
} // namespace

// Scrolls are answered while a load runs: one while the loader is held at a batch boundary, and
// one posted by the loader between two batches, answered while the loader waits for it, so
// before the load has sent all that follow, however fast the file is read.
TEST(Loader, ATwentyMegabyteNovelLoadsWholeAndAnswersScrollsMeanwhile) {
  SKIP_WITHOUT_CORPUS();
  const std::vector<char> one =
      ReadBytes(CorpusDir() + "\\aozora\\ooka_seidan_50685_ruby_67979.txt");
  ASSERT_GT(one.size(), 2000000u);
  std::vector<char> ten;
  for (int i = 0; i < 10; ++i) ten.insert(ten.end(), one.begin(), one.end());
  TempDir dir;
  const std::string path = dir / "ooka_x10.txt";
  ASSERT_TRUE(WriteBytes(path, ten.data(), ten.size()));
  const std::vector<std::string> expected = CoreLines(ten);
  ten.clear();

  TestApp app;
  s_atHold = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  s_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(s_atHold && s_release);
  s_loadingView = app.view;
  s_scrollsHandled = s_batchesSent = s_answeredBefore = 0;
  s_linesAtSecondScroll = -1;
  SetCommandTrace(app.frame, TraceScroll);
  app.state().BatchHook = AtBatch;
  OpenDocument(app.view, path.c_str());
  app.state().BatchHook = nullptr;

  const bool held = PumpUntil([] { return WaitForSingleObject(s_atHold, 0) == WAIT_OBJECT_0; });
  EXPECT_TRUE(held) << "the load never reached its third batch";
  PostMessageA(app.view, WM_COMMAND, ID_COLUMN_NEXT, 0);
  EXPECT_TRUE(PumpUntil([] { return s_scrollsHandled >= 1; })) << "a scroll waited for a held load";
  EXPECT_TRUE(LoaderRunning());
  EXPECT_EQ(TopColumn(app.view), 1);
  const int linesWhileHeld = CountElements(app.state().Lines);
  EXPECT_GT(linesWhileHeld, 0);
  EXPECT_LT(linesWhileHeld, static_cast<int>(expected.size()) / 2);
  SetEvent(s_release);

  ASSERT_TRUE(app.WaitLoaded());
  EXPECT_TRUE(PumpUntil([] { return s_scrollsHandled >= 2; }, 5000));
  SetCommandTrace(app.frame, nullptr);
  CloseHandle(s_atHold);
  CloseHandle(s_release);

  ExpectDocument(app, expected, "大岡政談 x10");
  const int batches = s_batchesSent + 1;
  EXPECT_GT(batches, kHoldAt + 10) << "too few batches to tell the flow control's work";
  EXPECT_GT(s_answeredBefore, 0) << "the scroll posted mid-load waited for the load's end";
  EXPECT_LT(s_linesAtSecondScroll, static_cast<int>(expected.size()));
  EXPECT_EQ(TopColumn(app.view), 2);
  std::printf("[ info ] %d batches; the scroll posted before batch %d was answered before %d\n",
              batches, kHoldAt + 2, static_cast<int>(s_answeredBefore) + 1);
}

// A text of 32 MB or more is carved into blocks that a thread of the loader's makes ahead and
// touches: it loads to the lines the core makes, and a load of it stopped with blocks made ahead
// and not taken leaves none of them behind.
TEST(Loader, ALargeTextLoadsWholeIntoBlocksMadeAhead) {
  TempDir dir;
  const std::string text = TaggedText('B', 900000);
  ASSERT_GT(text.size(), 33u * 1024 * 1024);
  const std::string path = dir / "large.txt", small = dir / "small.txt";
  ASSERT_TRUE(WriteText(path, text));
  ASSERT_TRUE(WriteText(small, "small\r\n"));
  const std::vector<std::string> expected = CoreLines(std::vector<char>(text.begin(), text.end()));
  // Blocks of a megabyte are the system's pages, not the heap's: the working set shows them.
  auto resident = [] {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? static_cast<size_t>(counters.WorkingSetSize)
               : 0;
  };
  TestApp app;
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  ExpectDocument(app, expected, "36 MB");
  // Measured once the heaps have held a whole load of it.
  OpenDocument(app.view, small.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  const size_t before = resident();
  ASSERT_GT(before, 0u);
  OpenDocument(app.view, path.c_str());
  PumpUntil([&] {
    return CountElements(app.state().Lines) >= 1000 || !app.MenuEnabled(ID_LOAD_STOP);
  });
  OpenDocument(app.view, small.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  EXPECT_LE(resident(), before + 1024 * 1024) << "blocks made ahead stayed";
}

TEST(Loader, HostileFilesLoadWithoutHarm) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string binary;
  for (int i = 0; i < 300000; ++i) binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  std::string fifty;
  fifty.reserve(50000000);
  while (fifty.size() < 50000000) fifty += "\x82\xA0"; // あ, one line without an end
  const Case cases[] = {
      {"binary with NUL bytes", binary},
      {"a single line of 50 MB", fifty},
      {"1,000,000 empty lines", std::string(1000000, '\n')},
      {"CR CR LF and a lone CR at the end", std::string("A\r\r\nB\rC\r")},
      {"empty", std::string()},
  };
  TestApp app;
  for (const Case& c : cases) {
    const std::string path = dir / "hostile.txt";
    ASSERT_TRUE(WriteBytes(path, c.bytes.data(), c.bytes.size())) << c.name;
    OpenDocument(app.view, path.c_str());
    ASSERT_TRUE(app.WaitLoaded(600000)) << c.name;
    ExpectDocument(app, CoreLines(std::vector<char>(c.bytes.begin(), c.bytes.end())), c.name);
  }
}

TEST(Loader, AFileDeletedOrTruncatedWhileItLoadsEndsSoundly) {
  TempDir dir;
  const std::string path = dir / "shrinking.txt";
  const std::string text = TaggedText('S', 300000);
  const std::vector<std::string> full = CoreLines(std::vector<char>(text.begin(), text.end()));
  TestApp app;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(WriteText(path, text));
    OpenDocument(app.view, path.c_str());
    PumpUntil([&] { return CountElements(app.state().Lines) >= 100; });
    ASSERT_TRUE(app.MenuEnabled(ID_LOAD_STOP)) << "the load ended before the file could be changed";
    if (attempt == 0) {
      DeleteFileA(path.c_str()); // the loader shares only reading: this may be refused
    } else {
      HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        SetFilePointer(f, 1000, nullptr, FILE_BEGIN);
        SetEndOfFile(f);
        CloseHandle(f);
      }
    }
    ASSERT_TRUE(app.WaitLoaded()) << "attempt " << attempt;
    // Whatever the system allowed, the lines that arrived are the file's, in order, with at
    // most the last one cut short.
    const std::vector<std::string> got = DocumentLines(app.state());
    ASSERT_GE(got.size(), 100u);
    ASSERT_LE(got.size(), full.size());
    for (size_t j = 0; j + 1 < got.size(); ++j) ASSERT_EQ(got[j], full[j]) << "attempt " << attempt;
    EXPECT_EQ(full[got.size() - 1].compare(0, got.back().size(), got.back()), 0);
    EXPECT_TRUE(LineIndexCheck(app.state().Lines));
  }
}

TEST(Loader, StoppingKeepsWhatArrivedAndNothingMoreComes) {
  TempDir dir;
  const std::string path = dir / "long.txt";
  const std::string text = TaggedText('Q', 300000);
  ASSERT_TRUE(WriteText(path, text));
  const std::vector<std::string> full = CoreLines(std::vector<char>(text.begin(), text.end()));
  TestApp app;
  OpenDocument(app.view, path.c_str());
  PumpUntil([&] { return CountElements(app.state().Lines) >= 50; });
  SetStatusText(StatusBarWindow(), 0, "before the stop");
  DispatchCommand(app.view, ID_LOAD_STOP, 0, 1);
  EXPECT_FALSE(LoaderRunning());
  EXPECT_FALSE(app.MenuEnabled(ID_LOAD_STOP));
  EXPECT_EQ(app.Status(0), "");
  const size_t kept = DocumentLines(app.state()).size();
  PumpFor(300);
  const std::vector<std::string> got = DocumentLines(app.state());
  EXPECT_EQ(got.size(), kept) << "lines of the stopped load still arrived";
  ASSERT_LT(got.size(), full.size());
  for (size_t j = 0; j < got.size(); ++j) ASSERT_EQ(got[j], full[j]);
}

namespace {

// Holds the loader at a block boundary: the second block the lines are carved from is given
// only once the test lets it go, so that the load stands still after its first batch.
HANDLE s_blockGate;
volatile LONG s_gatedBlocks;

void* GatedAllocator(size_t bytes) {
  if (InterlockedIncrement(&s_gatedBlocks) == 2) WaitForSingleObject(s_blockGate, 60000);
  return AllocBlock(bytes);
}

std::string LoadingText() {
  char text[256] = "";
  LoadStringA(GetModuleHandleA(nullptr), IDS_LOADING, text, sizeof text);
  return text;
}

// The view's answer to WM_LOAD_STATE: whether a load runs, and how many ended.
std::pair<bool, unsigned> LoadStateOf(HWND view) {
  const LRESULT answer = SendMessageA(view, WM_LOAD_STATE, 0, 0);
  return {(answer & 1) != 0, static_cast<unsigned>(answer) >> 1};
}

} // namespace

// "Loading" stands in status part 0 from the moment the load starts, through the reading of the
// bookmark file and a relayout, until the load ends; a file that is not there is never said to
// be loading. The view's load-state answer follows the same load.
TEST(Loader, TheLoadingTextStandsFromTheStartToTheEnd) {
  TempDir dir;
  const std::string path = dir / "long.txt";
  ASSERT_TRUE(WriteText(path, TaggedText('L', 100000))); // several blocks of lines
  ASSERT_TRUE(WriteText(path + ".siori", "1,0,0\r\n"));
  TestApp app;
  const unsigned endedBefore = LoadStateOf(app.view).second;
  s_blockGate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(s_blockGate, nullptr);
  s_gatedBlocks = 0;
  app.state().LineAllocator = GatedAllocator;
  OpenDocument(app.view, path.c_str());
  EXPECT_EQ(app.Status(0), LoadingText()) << "before the first batch";
  ASSERT_TRUE(PumpUntil([&] { return CountElements(app.state().Lines) > 0; }));
  EXPECT_EQ(app.Status(0), LoadingText()) << "with the first batch";
  EXPECT_EQ(LoadStateOf(app.view), std::make_pair(true, endedBefore));
  SetWindowPos(app.frame, nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOMOVE); // a relayout
  PumpFor(50);
  EXPECT_EQ(app.Status(0), LoadingText()) << "after a relayout";
  SetEvent(s_blockGate);
  ASSERT_TRUE(app.WaitLoaded());
  app.state().LineAllocator = nullptr;
  CloseHandle(s_blockGate);
  EXPECT_EQ(app.Status(0), "");
  EXPECT_EQ(LoadStateOf(app.view), std::make_pair(false, endedBefore + 1));

  OpenDocument(app.view, (dir / "missing.txt").c_str());
  EXPECT_EQ(app.Status(0), "");
  PumpFor(100);
  EXPECT_EQ(app.Status(0), "");
  EXPECT_TRUE(LoadStateOf(app.view).first) << "a missing file's load can still be stopped";
  DispatchCommand(app.view, ID_LOAD_STOP, 0, 1);
  EXPECT_EQ(LoadStateOf(app.view), std::make_pair(false, endedBefore + 2));
}

TEST(Loader, StrayLoaderCommandsWithoutALoadNumberAreIgnored) {
  TestApp app;
  // A menu-style command (code 0) or an accelerator (code 1) with this id carries no record:
  // it must be neither freed nor appended.
  LineRecord fake = {const_cast<char*>("not a heap block"), 0};
  OpenDocument(app.view, "Z:\\no\\such\\file.txt");
  DispatchCommand(app.view, ID_LINE_LOADED, reinterpret_cast<LPARAM>(&fake), 0);
  DispatchCommand(app.view, ID_LINE_LOADED, reinterpret_cast<LPARAM>(&fake), 1);
  EXPECT_EQ(CountElements(app.state().Lines), 0);
  EXPECT_FALSE(IsLoadNumber(0));
  EXPECT_FALSE(IsLoadNumber(1));
}

namespace {

std::string Utf16Of(const std::string& sjis, bool bigEndian, bool mark) {
  const int units =
      MultiByteToWideChar(932, 0, sjis.data(), static_cast<int>(sjis.size()), nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(units));
  MultiByteToWideChar(932, 0, sjis.data(), static_cast<int>(sjis.size()), wide.data(), units);
  std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (WCHAR w : wide) {
    const char hi = static_cast<char>(w >> 8), lo = static_cast<char>(w & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

// UTF-16LE with its mark, of characters that code page 932 may lack.
std::string Utf16LeOf(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string Archive(const std::string& name, const std::string& text, uint16_t method) {
  const zipwriter::Bytes bytes = zipwriter::Build({{name, text, method}}).bytes;
  return std::string(bytes.begin(), bytes.end());
}

// A batch as the loader makes it, of the given lines (Shift_JIS, without terminators); with a
// layout snapshot, counted under it and tagged with its generation, as the loader counts.
LineBatch* BatchOf(const std::vector<std::string>& lines, const ColumnLayout* layout = nullptr) {
  LineBatch* batch = NewLineBatch(static_cast<int32_t>(lines.size()));
  LineCarver carver;
  StartCarving(carver);
  for (const std::string& line : lines) {
    std::vector<char> bytes(line.begin(), line.end());
    bytes.push_back('\0');
    LineRecord* record = CarveLine(carver, *batch, bytes.data(), bytes.data() + line.size(),
                                   ENCODING_SHIFT_JIS, nullptr, 0);
    if (record && layout) batch->columns[batch->count - 1] = CountColumns(*layout, record->text);
  }
  if (layout) batch->generation = layout->generation;
  return batch;
}

void SendBatch(HWND view, UINT load, LineBatch* batch) {
  SendMessageA(view, WM_COMMAND, MAKEWPARAM(ID_LINE_LOADED, load), reinterpret_cast<LPARAM>(batch));
}

// A document whose loader ended at once (its file does not exist): batches are handed to it by
// the test with the load's number, as the loader would.
UINT OpenWithoutLoader(TestApp& app, const char* name) {
  OpenDocument(app.view, (std::string("Z:\\no\\such\\") + name).c_str());
  PumpUntil([] { return !LoaderRunning(); });
  return CurrentLoadNumber();
}

// Every line's columns as they were loaded are the ones one recount of the whole document gives.
void ExpectColumnsOfARecount(TestApp& app) {
  ViewState& state = app.state();
  std::vector<int32_t> loaded;
  for (ListNode* node = state.Lines->next; node; node = node->next)
    loaded.push_back(ColumnsOfLine(state.Lines, state.Columns, node));
  RecountAllColumns(state.Layout, state.Lines, state.Columns, state.Lines);
  size_t line = 0;
  for (ListNode* node = state.Lines->next; node; node = node->next, ++line)
    ASSERT_EQ(loaded[line], ColumnsOfLine(state.Lines, state.Columns, node)) << "line " << line + 1;
}

// A text of the test's own, opened through the real loader and loaded to its end.
void OpenText(TestApp& app, const TempDir& dir, const char* name, const std::string& text) {
  const std::string path = dir / name;
  ASSERT_TRUE(WriteBytes(path, text.data(), text.size()));
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(app.WaitLoaded());
}

} // namespace

// Blocks the loader has carved lines from so far.
volatile LONG s_carvedBlocks;

void* CountingAllocator(size_t bytes) {
  InterlockedIncrement(&s_carvedBlocks);
  return AllocBlock(bytes);
}

// True once nobody holds the file open for reading: a write may open it again.
bool Released(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// A load started before the view, as the command line's document is: the opening of the same
// file takes what it read (the file changed on disk after the early load had read it to its end,
// and the document holds the text as it was read); the opening of another file ends it; one that
// nobody takes is ended and leaves nothing behind.
TEST(Loader, AnEarlyLoadIsTakenByTheOpeningOfItsFileAndEndedOtherwise) {
  TempDir dir;
  const std::string early = TaggedText('E', 30000), other = TaggedText('O', 3000);
  const std::string path = dir / "early.txt", otherPath = dir / "other.txt";
  ASSERT_TRUE(WriteBytes(path, early.data(), early.size()));
  ASSERT_TRUE(WriteBytes(otherPath, other.data(), other.size()));
  const auto lines = [](const std::string& t) { return CoreLines({t.begin(), t.end()}); };
  TestApp app;

  // Once the loader has carved lines, it has opened the file; once it has let go of it, it has
  // read it to its end.
  app.state().LineAllocator = CountingAllocator;
  s_carvedBlocks = 0;
  StartEarlyLoading(path.c_str());
  OfferLayoutToLoader(app.state().Layout); // as start-up does once the frame is made
  EXPECT_FALSE(LoaderRunning()) << "an early load is no load of the view yet";
  ASSERT_TRUE(PumpUntil([&] { return s_carvedBlocks > 0 && Released(path); }))
      << "the early load never read its file";
  const std::string changed = TaggedText('C', 10);
  ASSERT_TRUE(WriteBytes(path, changed.data(), changed.size()));
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  ExpectDocument(app, lines(early), "the early load taken");
  app.state().LineAllocator = nullptr;
  ExpectColumnsOfARecount(app);

  StartEarlyLoading(path.c_str());
  OpenDocument(app.view, otherPath.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  ExpectDocument(app, lines(other), "another file opened");

  OpenDocument(app.view, otherPath.c_str()); // the heaps settle on a document of this size
  ASSERT_TRUE(app.WaitLoaded());
  const size_t heapBefore = HeapBusyBytes();
  const DWORD handlesBefore = HandleCount();
  for (int i = 0; i < 5; ++i) {
    StartEarlyLoading(path.c_str());
    EndEarlyLoader();
  }
  PumpFor(100);
  ExpectDocument(app, lines(other), "early loads that nobody took");
  EXPECT_LE(HeapBusyBytes(), heapBefore + 64 * 1024) << "an ended early load left memory behind";
  EXPECT_LE(HandleCount(), handlesBefore) << "an ended early load left a handle open";
}

// Archives and UTF-16 texts arrive as exactly the lines of the Shift_JIS text they hold, through
// the loader's thread; a text of ASCII lines in UTF-16 without a mark is told by its NULs.
TEST(Loader, ArchivesAndUtf16TextsLoadToTheLinesOfTheirText) {
  TempDir dir;
  const std::string text = TaggedText('Z', 20000);
  std::string ascii;
  for (int i = 0; i < 2000; ++i) ascii += "line " + std::to_string(i) + " of plain text\r\n";
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    std::string text; // Shift_JIS
  } cases[] = {
      {"a deflated archive", "novel.zip", Archive("novel/novel.txt", text, 8), text},
      {"a stored archive, its extension in capitals", "novel.ZIP", Archive("novel.txt", text, 0),
       text},
      {"UTF-16LE with its mark", "novel16le.txt", Utf16Of(text, false, true), text},
      {"UTF-16BE with its mark", "novel16be.txt", Utf16Of(text, true, true), text},
      {"UTF-16LE without a mark", "ascii16.txt", Utf16Of(ascii, false, false), ascii},
      {"UTF-16BE without a mark", "ascii16be.txt", Utf16Of(ascii, true, false), ascii},
      {"UTF-16LE inside an archive", "utf16.zip", Archive("u.txt", Utf16Of(text, false, true), 8),
       text},
  };
  TestApp app;
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    ASSERT_TRUE(WriteBytes(path, c.bytes.data(), c.bytes.size())) << c.what;
    OpenDocument(app.view, path.c_str());
    ASSERT_TRUE(app.WaitLoaded()) << c.what;
    ExpectDocument(app, CoreLines(std::vector<char>(c.text.begin(), c.text.end())), c.what);
  }
}

namespace {

// A dialog-script step that reads the message box's text and presses its OK.
DialogScript::Step ReadAndCloseMessage(std::string* message) {
  return [message] {
    const std::vector<HWND> dialogs = VisibleDialogs();
    if (dialogs.empty()) return false;
    char shown[512] = {};
    GetDlgItemTextA(dialogs[0], 0xFFFF, shown, sizeof shown);
    *message = shown;
    PostMessageA(dialogs[0], WM_COMMAND, IDOK, 0);
    return true;
  };
}

std::string StringOf(UINT id) {
  char text[512] = {};
  LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
  return text;
}

} // namespace

// An archive whose data turns out damaged while it loads keeps what arrived, and the user is
// told. Garbled deflate data may still inflate (to the wrong text): the size or the CRC tells at
// the end.
TEST(Loader, AnArchiveDamagedInItsDataEndsTheLoadWithAMessage) {
  TempDir dir;
  const std::string text = TaggedText('D', 20000);
  std::string bytes = Archive("d.txt", text, 8);
  // Garbles the middle of the deflate data (it starts after the 30-byte header and the name).
  const size_t data = 30 + 5, middle = data + (bytes.find("PK\x01\x02") - data) / 2;
  for (size_t i = middle; i < middle + 64; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  const std::string path = dir / "damaged.zip";
  ASSERT_TRUE(WriteBytes(path, bytes.data(), bytes.size()));
  TestApp app;
  std::string message;
  DialogScript script({ReadAndCloseMessage(&message)});
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }, 20000));
  // The text's start is shown: the message and the status bar say it is only a part.
  EXPECT_EQ(StringOf(IDS_ZIP_DAMAGED_PART), message);
  const std::string status = app.Status(0);
  EXPECT_EQ(status.find(StringOf(IDS_ZIP_DAMAGED_PART)), 0u) << status;
  EXPECT_NE(status.find(std::to_string(CountElements(app.state().Lines))), std::string::npos)
      << status;
  EXPECT_EQ(app.Title(), path);
  // What arrived before the garbled part is the text's own start.
  const std::vector<std::string> full = CoreLines(std::vector<char>(text.begin(), text.end()));
  const std::vector<std::string> got = DocumentLines(app.state());
  ASSERT_GT(got.size(), 100u);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(full[i], got[i]) << i;
  EXPECT_EQ(app.state().FilePath, path);
  EXPECT_FALSE(LoaderRunning());
  EXPECT_EQ(1, app.state().Incomplete) << "a document read only in part would save bookmarks";
}

// An archive that is refused when it is read again (it was replaced by an encrypted one) is
// told in a message box, and the load ends: nothing keeps loading.
TEST(Loader, ReloadingAnArchiveThatIsRefusedNowTellsWhyAndEndsTheLoad) {
  TempDir dir;
  const std::string text = TaggedText('R', 200);
  const std::string path = dir / "changed.zip";
  std::string bytes = Archive("r.txt", text, 8);
  ASSERT_TRUE(WriteBytes(path, bytes.data(), bytes.size()));
  TestApp app;
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  ASSERT_EQ(DocumentLines(app.state()).size(), 201u);
  // Flag bit 0, encrypted, in the local header and in the central record.
  bytes[6] = static_cast<char>(bytes[6] | 1);
  bytes[bytes.find("PK\x01\x02") + 8] |= 1;
  ASSERT_TRUE(WriteBytes(path, bytes.data(), bytes.size()));
  std::string message;
  DialogScript script({ReadAndCloseMessage(&message)});
  PumpUntil([&] { return !RestoreIsPending(app.state()); }, 5000);
  DispatchCommand(app.view, ID_RELOAD, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return script.Finished(); }, 20000));
  EXPECT_EQ(StringOf(IDS_ZIP_ENCRYPTED), message);
  ASSERT_TRUE(app.WaitLoaded(20000)) << "the refused load never ended";
  EXPECT_TRUE(PumpUntil([&] { return app.state().Loading == 0; }, 5000)) << "still loading";
  EXPECT_FALSE(LoaderRunning());
  EXPECT_EQ(app.state().FilePath, path);
  EXPECT_EQ(1, app.state().Incomplete);
  // Nothing is shown, and the title and the status bar agree with the message.
  for (const std::string& line : DocumentLines(app.state())) EXPECT_EQ(line, "");
  EXPECT_EQ(app.Title(), "Sendara");
  EXPECT_EQ(app.Status(0), message);
}

namespace {

// The loader's view of a file that changes while it loads: reads that end once `s_readLimit`
// bytes have come (the file was cut there), and a size the loader thread asks after its first
// time that is `s_laterSize` (the file's new size).
void* s_readFile;
void* s_getFileSize;
DWORD s_readLimit, s_readSoFar, s_laterSize, s_testThread;
LONG s_sizeCalls;

BOOL WINAPI CutReadFile(HANDLE file, LPVOID to, DWORD want, LPDWORD got, LPOVERLAPPED overlapped) {
  if (GetCurrentThreadId() != s_testThread && s_readSoFar + want > s_readLimit)
    want = s_readLimit - s_readSoFar;
  const BOOL ok = reinterpret_cast<decltype(&ReadFile)>(s_readFile)(file, to, want, got, overlapped);
  if (ok && got && GetCurrentThreadId() != s_testThread) s_readSoFar += *got;
  return ok;
}

DWORD WINAPI ChangedFileSize(HANDLE file, LPDWORD high) {
  const DWORD real = reinterpret_cast<decltype(&GetFileSize)>(s_getFileSize)(file, high);
  if (GetCurrentThreadId() == s_testThread || real == INVALID_FILE_SIZE ||
      InterlockedIncrement(&s_sizeCalls) == 1)
    return real;
  if (high) *high = 0;
  return s_laterSize;
}

} // namespace

// A file cut while it loads, or grown: the load ends with the lines that came, the message
// "ファイルが読み込み中に変更されました。", the status bar says so, and the document is incomplete,
// so that neither the bookmarks nor a last-read record are saved from it.
TEST(Loader, AFileThatChangesWhileItLoadsIsToldAndSavesNothing) {
  TempDir dir;
  const std::string text = TaggedText('F', 20000);
  const std::string path = dir / "changing.txt";
  ASSERT_TRUE(WriteBytes(path, text.data(), text.size()));
  const DWORD size = static_cast<DWORD>(text.size());
  struct Case {
    const char* what;
    DWORD readLimit, laterSize;
  } cases[] = {
      {"cut to half", size / 2, size / 2},
      {"grown", size, size + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app([](ViewState& s) {
      s.SaveBookMark = 1;
      s.SaveLastBookMark = 1;
    });
    void** readSlot = ImportSlot("kernel32.dll", "ReadFile");
    void** sizeSlot = ImportSlot("kernel32.dll", "GetFileSize");
    ASSERT_TRUE(readSlot && sizeSlot);
    s_readFile = *readSlot;
    s_getFileSize = *sizeSlot;
    s_readLimit = c.readLimit;
    s_readSoFar = 0;
    s_laterSize = c.laterSize;
    s_sizeCalls = 0;
    s_testThread = GetCurrentThreadId();
    SetImportSlot(readSlot, reinterpret_cast<void*>(&CutReadFile));
    SetImportSlot(sizeSlot, reinterpret_cast<void*>(&ChangedFileSize));
    std::string message;
    {
      DialogScript script({ReadAndCloseMessage(&message)});
      OpenDocument(app.view, path.c_str());
      ASSERT_TRUE(app.WaitLoaded());
      EXPECT_TRUE(PumpUntil([&] { return script.Finished(); }, 20000));
    }
    SetImportSlot(readSlot, s_readFile);
    SetImportSlot(sizeSlot, s_getFileSize);
    EXPECT_EQ(StringOf(IDS_FILE_CHANGED_WHILE_LOADING), message);
    EXPECT_EQ(app.Status(0).find(message), 0u) << app.Status(0);
    EXPECT_EQ(1, app.state().Incomplete);
    // The lines that came are the text's own start.
    const std::vector<std::string> full = CoreLines(std::vector<char>(text.begin(), text.end()));
    const std::vector<std::string> got = DocumentLines(app.state());
    ASSERT_GT(got.size(), 100u);
    ASSERT_LE(got.size(), full.size());
    for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(full[i], got[i]) << i;
    // Scrolled on, as a reader would be: leaving still writes no bookmark file.
    ScrollToColumn(app.Ctx(), 50);
    SendMessageA(app.frame, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(app.frame));
    EXPECT_FALSE(FileExists(path + ".siori"));
  }
}

namespace {

// A line allocator that runs out after `s_allocationBudget` blocks: the loader runs out of
// memory part-way through a file. Lines are carved out of blocks of up to a megabyte, so a
// budget counts blocks, not lines.
volatile LONG s_allocations;
LONG s_allocationBudget;

void* RunOutAfterBudget(size_t bytes) {
  return InterlockedIncrement(&s_allocations) <= s_allocationBudget ? AllocBlock(bytes) : nullptr;
}

} // namespace

// Running out of memory ends the load at a line boundary: every line before it is there, the
// status bar says how many lines that is and that memory ran out, and leaving the document
// writes no bookmark file, where a whole load of the same file does.
TEST(Loader, RunningOutOfMemoryKeepsThePrefixSaysSoAndSavesNothing) {
  TempDir dir;
  const std::string text = TaggedText('M', 60000); // more than two blocks' worth
  const std::string path = dir / "memory.txt", other = dir / "other.txt";
  ASSERT_TRUE(WriteText(path, text));
  ASSERT_TRUE(WriteText(other, "other\r\n"));
  const std::vector<std::string> full = CoreLines(std::vector<char>(text.begin(), text.end()));
  TestApp app([](ViewState& s) {
    s.SaveBookMark = 1;
    s.SaveLastBookMark = 1;
  });
  char format[256] = "";
  ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_OUT_OF_MEMORY_AT, format, sizeof format), 0);
  const std::string bookmarks = path + ".siori";

  for (const bool starved : {true, false}) {
    s_allocations = 0;
    s_allocationBudget = 1; // the lines of the first block, and no more
    app.state().LineAllocator = starved ? RunOutAfterBudget : nullptr;
    OpenDocument(app.view, path.c_str());
    const bool ended = app.WaitLoaded();
    app.state().LineAllocator = nullptr;
    ASSERT_TRUE(ended);

    const std::vector<std::string> got = DocumentLines(app.state());
    EXPECT_TRUE(LineIndexCheck(app.state().Lines));
    if (starved) {
      ASSERT_GT(got.size(), 0u);
      ASSERT_LT(got.size(), full.size());
      for (size_t j = 0; j < got.size(); ++j) ASSERT_EQ(got[j], full[j]) << "line " << j + 1;
      char expected[512];
      std::snprintf(expected, sizeof expected, format, static_cast<int>(got.size()));
      EXPECT_EQ(app.Status(0), expected);
      EXPECT_EQ(app.state().Incomplete, 1);
    } else {
      ASSERT_EQ(got.size(), full.size());
      EXPECT_EQ(app.Status(0), "");
      EXPECT_EQ(app.state().Incomplete, 0);
    }
    // Inside the document, leaving it would store a last-read position.
    ScrollToColumn(app.Ctx(), 500);
    ASSERT_GT(TopColumn(app.view), 0);
    OpenDocument(app.view, other.c_str());
    ASSERT_TRUE(app.WaitLoaded());
    EXPECT_EQ(FileExists(bookmarks), !starved) << (starved ? "starved" : "whole");
  }
}

// Lines that end across the loader's reads: its buffer holds 256 KB at first and grows for a line
// that does not fit.
TEST(Loader, LinesSpanningReadsArriveWhole) {
  const size_t first = 256 * 1024;
  std::string varied;
  for (int i = 0; varied.size() < 3 * first; ++i)
    varied +=
        std::string(static_cast<size_t>(i * 7919 % 9000), 'a' + i % 26) + (i % 3 ? "\n" : "\r\n");
  const std::string euc =
      "\xB8\xE3\xC7\xDA\xA4\xCF\xC7\xAD\xA4\xC7\xA4\xA2\xA4\xEB"; // 吾輩は猫である
  // 吾輩は猫である in Shift_JIS, for the texts that arrive in UTF-16 or from an archive.
  const std::string neko = "\x8C\xE1\x94\x79\x82\xCD\x94\x4C\x82\xC5\x82\xA0\x82\xE9";
  std::string longNeko;
  while (longNeko.size() < 3 * first) longNeko += neko;
  const std::string wide = "x\r\n" + longNeko + "\r\n" + varied;
  // é and 𠮷 grow into their gaiji notes: the line is many times its raw size, and pairs of
  // surrogates fall across the reads.
  std::u16string beyond = u"x\r\n";
  std::string notes = "x\r\n";
  while (beyond.size() < first) {
    beyond += u"\u00E9\U00020BB7";
    notes += "\x81\xA6\x81\x6D\x81\x94U+00E9\x81\x6E\x81\xA6\x81\x6D\x81\x94U+20BB7\x81\x6E";
  }
  beyond += u"\r\ny";
  notes += "\r\ny";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text; // what the bytes hold in Shift_JIS, when they are not that
    const char* file;
  };
  const Case cases[] = {
      {"CR LF across the first read", std::string(first - 1, 'a') + "\r\nb", "", "spans.txt"},
      {"a lone CR ending the first read", std::string(first - 1, 'a') + "\rb\r\n", "", "spans.txt"},
      {"a line four times the buffer", "x\n" + std::string(4 * first, 'y') + "\nz", "", "spans.txt"},
      {"an EUC-JP line across the first read", std::string(first - 5, 'a') + "\n" + euc + "\n", "",
       "spans.txt"},
      {"lines of many lengths", varied, "", "spans.txt"},
      // UTF-16 waits in the buffer behind the converted text until it is converted.
      {"UTF-16LE lines longer than the buffer", Utf16Of(wide, false, true), wide, "spans.txt"},
      {"UTF-16BE lines longer than the buffer", Utf16Of(wide, true, true), wide, "spans.txt"},
      {"UTF-16 notes longer than the buffer", Utf16LeOf(beyond), notes, "spans.txt"},
      {"an archive's lines longer than the buffer", Archive("t.txt", wide, 8), wide, "spans.zip"},
  };
  TempDir dir;
  TestApp app;
  for (const Case& c : cases) {
    const std::string path = dir / c.file;
    ASSERT_TRUE(WriteBytes(path, c.bytes.data(), c.bytes.size())) << c.name;
    OpenDocument(app.view, path.c_str());
    ASSERT_TRUE(app.WaitLoaded()) << c.name;
    const std::string& text = c.text.empty() ? c.bytes : c.text;
    ExpectDocument(app, CoreLines(std::vector<char>(text.begin(), text.end())), c.name);
  }
}

TEST(Loader, ABatchOfAReplacedDocumentIsFreedAndNotAppended) {
  TestApp app;
  const UINT old = OpenWithoutLoader(app, "first.txt");
  SendBatch(app.view, old, BatchOf({"一", "二"}));
  ASSERT_EQ(DocumentLines(app.state()), (std::vector<std::string>{"一", "二"}));
  const UINT load = OpenWithoutLoader(app, "second.txt");
  ASSERT_NE(load, old);
  const std::vector<std::string> many(2000, "吾輩は猫である。");
  SendBatch(app.view, old, BatchOf(many)); // the heaps settle on their first blocks
  const size_t heapBefore = HeapBusyBytes();
  for (int i = 0; i < 50; ++i) SendBatch(app.view, old, BatchOf(many));
  EXPECT_EQ(CountElements(app.state().Lines), 0);
  EXPECT_LE(HeapBusyBytes(), heapBefore + 64 * 1024) << "late batches were not freed";
  SendBatch(app.view, load, BatchOf({"三"}));
  ExpectDocument(app, {"三"}, "the second document's own batch");
}

TEST(Loader, ABatchAfterAStopIsDropped) {
  TestApp app;
  const UINT load = OpenWithoutLoader(app, "stopped.txt");
  SendBatch(app.view, load, BatchOf({"前", "後"}));
  ASSERT_TRUE(app.MenuEnabled(ID_LOAD_STOP));
  DispatchCommand(app.view, ID_LOAD_STOP, 0, 1);
  SendBatch(app.view, load, BatchOf({"遅れて届いた行"}));
  ExpectDocument(app, {"前", "後"}, "after the stop");
  EXPECT_FALSE(app.MenuEnabled(ID_LOAD_STOP));
  EXPECT_EQ(app.Status(0), "");
}

// The loader counts each line alone; the page breaks of its batches are padded where they
// arrive. With the notes on, every line of a long text with many breaks ends with the columns
// one recount of the whole document gives it.
TEST(Loader, PageBreaksArrivingInBatchesTakeTheColumnsOfARecount) {
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += i % 97 == 5 ? "［＃改ページ］\r\n" : i % 3 ? "吾輩は猫である。\r\n" : "\r\n";
  TempDir dir;
  TestApp app([](ViewState& s) { s.AozoraNotes = 1; });
  ViewState& state = app.state();
  OpenText(app, dir, "breaks.txt", text);
  ASSERT_GT(state.Layout.params.pageStep, 0);
  ASSERT_EQ(CountElements(state.Lines), 30001);
  ExpectColumnsOfARecount(app);
  EXPECT_TRUE(LineIndexCheck(state.Lines));
  EXPECT_EQ(ScrollTotal(app.view), TotalColumns(state.Columns));
}

// A resize during a load makes a new layout while the counting threads count with the old one:
// batches counted before it are counted again where they arrive, the waiting ones are counted
// with the new one, and every line ends with the columns a recount under the new layout gives.
TEST(Loader, AResizeDuringALoadLeavesTheColumnsOfTheNewLayout) {
  TempDir dir;
  const std::string text = TaggedText('R', 400000);
  const std::string path = dir / "resized.txt";
  ASSERT_TRUE(WriteBytes(path, text.data(), text.size()));
  TestApp app([](ViewState& s) { s.AozoraNotes = 1; });
  ViewState& state = app.state();
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(PumpUntil([&] { return CountElements(state.Lines) > 0; }));
  const uint32_t before = state.Layout.generation;
  // A column of a few rows: each line takes several columns instead of one.
  SetWindowPos(app.frame, nullptr, 0, 0, 800, 200, SWP_NOZORDER | SWP_NOMOVE);
  PumpFor(20);
  EXPECT_NE(state.Layout.generation, before);
  const bool resizedWhileLoading = app.MenuEnabled(ID_LOAD_STOP);
  ASSERT_TRUE(app.WaitLoaded());
  ExpectDocument(app, CoreLines({text.begin(), text.end()}), "resized during the load");
  ExpectColumnsOfARecount(app);
  std::printf("[ info ] resized %s the load\n", resizedWhileLoading ? "during" : "after");
}

// Repeated lines share the record of the line before them: runs of empty lines and of the same
// text, but not a page break (its columns follow from where it stands) nor a line after one that
// opens a block (it opens in another). Every line keeps the columns a recount gives it.
TEST(Loader, RepeatedLinesShareARecordAndKeepTheirOwnColumns) {
  const char* unit[] = {"",
                        "",
                        "",
                        "吾輩は猫である。",
                        "吾輩は猫である。",
                        "［＃改ページ］",
                        "［＃改ページ］",
                        "［＃ここから２字下げ］",
                        "［＃ここから２字下げ］",
                        "本文",
                        "［＃ここで字下げ終わり］",
                        "本文",
                        "本文"};
  std::string text;
  for (int i = 0; i < 3000; ++i)
    for (const char* line : unit) text += std::string(line) + "\r\n";
  TempDir dir;
  TestApp app([](ViewState& s) { s.AozoraNotes = 1; });
  OpenText(app, dir, "repeated.txt", text);
  ExpectDocument(app, CoreLines({text.begin(), text.end()}), "repeated lines");
  // Page breaks share too: their columns, padded by where each stands, are the view's.
  size_t shared = 0, sharedBreaks = 0, line = 1;
  for (const ListNode* node = app.state().Lines->next; node->next; node = node->next, ++line) {
    if (node->payload != node->next->payload) continue;
    ++shared;
    const char* text = LineRecordOf(node)->text;
    if (IsPageBreakLine(text)) ++sharedBreaks;
    EXPECT_NE(std::strncmp(text, "［＃ここから", 12), 0) << "line " << line;
  }
  EXPECT_GT(shared, 3000u * 4) << "five in each of the 3,000 runs, less a few at batch ends";
  EXPECT_GT(sharedBreaks, 2900u);
  ExpectColumnsOfARecount(app);
}

TEST(Loader, ASettingsChangeBetweenTwoBatchesLeavesFreshCounts) {
  TestApp app;
  const UINT load = OpenWithoutLoader(app, "settings.txt");
  // Forty tabs take five times the units at tab width 8 that they take at 2 (well within the
  // column height at 4): the count follows the tab width.
  const std::vector<std::string> lines = {std::string(40, '\t') + "あ", "「あいう」、えお。",
                                          std::string(300, 'x'), ""};
  ViewState& state = app.state();
  const ColumnLayout before = state.Layout;
  SendBatch(app.view, load, BatchOf(lines, &before)); // counted under the layout of now
  const int32_t tabWidth = state.TabWidth;
  state.TabWidth = tabWidth == 8 ? 2 : 8;
  state.RowsPerColumn = -1; // as the settings command leaves it: the relayout recounts
  RelayoutView(app.Ctx());
  ASSERT_NE(CountColumns(before, lines[0].c_str()), CountColumns(state.Layout, lines[0].c_str()));
  SendBatch(app.view, load, BatchOf(lines, &before)); // counted under the layout of before
  ASSERT_EQ(CountElements(state.Lines), 8);
  for (ListNode* node = state.Lines->next; node; node = node->next) {
    const LineRecord* record = LineRecordOf(node);
    EXPECT_EQ(ColumnsOfLine(state.Lines, state.Columns, node),
              CountColumns(state.Layout, record->text))
        << record->text;
  }
  EXPECT_TRUE(LineIndexCheck(state.Lines));
  EXPECT_EQ(ScrollTotal(app.view), TotalColumns(state.Columns));
  state.TabWidth = tabWidth;
  state.RowsPerColumn = -1;
  RelayoutView(app.Ctx());
}

namespace {

// The clipboard's data in `format` as bytes (CF_TEXT) or UTF-16 units in bytes (CF_UNICODETEXT),
// up to the terminator; "<none>" without any. Asking makes a waiting owner render it.
std::string ClipboardData(UINT format) {
  std::string out = "<none>";
  if (!OpenClipboard(nullptr)) return "<closed>";
  if (HANDLE data = GetClipboardData(format)) {
    const size_t size = GlobalSize(data);
    if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
      size_t n = 0;
      if (format == CF_UNICODETEXT)
        while (n + 1 < size && (bytes[n] || bytes[n + 1])) n += 2;
      else
        while (n < size && bytes[n]) ++n;
      out.assign(bytes, n);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return out;
}

std::string Utf16Bytes(const std::string& sjis) {
  const int units = MultiByteToWideChar(932, 0, sjis.data(), static_cast<int>(sjis.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(932, 0, sjis.data(), static_cast<int>(sjis.size()), &wide[0], units);
  return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

} // namespace

// A copy places its formats to be made when asked: each comes exact, also for a selection across
// many batches of a load; a copy still waiting when its lines go (another document, the end of
// the program) is made first, so that the clipboard keeps the text that was copied.
TEST(Loader, ACopyIsMadeWhenAskedAndBeforeItsLinesGo) {
  TempDir dir;
  const std::string first = dir / "first.txt", second = dir / "second.txt";
  const std::string text = TaggedText('C', 30000); // many batches
  ASSERT_TRUE(WriteText(first, text));
  ASSERT_TRUE(WriteText(second, TaggedText('D', 10)));
  // The whole text: its lines joined by CR LF, and the empty line after the last line end.
  const std::string whole = text.substr(0, text.size() - 2);
  {
    TestApp app;
    OpenDocument(app.view, first.c_str());
    ASSERT_TRUE(app.WaitLoaded());
    DispatchCommand(app.view, ID_SELECT_ALL, 0, 1);
    DispatchCommand(app.view, ID_COPY, 0, 1);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(ClipboardData(CF_UNICODETEXT), Utf16Bytes(whole + "\r\n"));
    EXPECT_EQ(ClipboardData(CF_TEXT), whole + "\r\n");

    // A part from the middle of one line to the middle of another, far apart.
    ListNode* from = NthNode(app.state().Lines, 5);
    ListNode* to = NthNode(app.state().Lines, 29000);
    app.state().SelectionRange.anchor = TextPosition{0, to, LineRecordOf(to)->text + 3};
    app.state().SelectionRange.end = TextPosition{0, from, LineRecordOf(from)->text + 8};
    DispatchCommand(app.view, ID_COPY, 0, 1);
    const size_t begin = text.find("C000004") + 8;
    const std::string part = text.substr(begin, text.find("C028999") + 4 - begin);
    // Lines go before the clipboard is asked: the text is made as they go.
    OpenDocument(app.view, second.c_str());
    ASSERT_TRUE(app.WaitLoaded());
    EXPECT_EQ(ClipboardData(CF_TEXT), part);
    EXPECT_EQ(ClipboardData(CF_UNICODETEXT), Utf16Bytes(part));

    DispatchCommand(app.view, ID_SELECT_ALL, 0, 1);
    DispatchCommand(app.view, ID_COPY, 0, 1);
  } // the program's end, with the copy not asked for
  const std::string small = TaggedText('D', 10);
  EXPECT_EQ(ClipboardData(CF_TEXT), small);
  EXPECT_EQ(ClipboardData(CF_UNICODETEXT), Utf16Bytes(small));
}

namespace {

// The free address space of the process taken (reserved, never committed) in pieces, the largest
// first, until no free range of `bytes` is left; given back at the end of the scope.
class AddressSpaceTaken {
public:
  explicit AddressSpaceTaken(size_t bytes) {
    for (size_t piece = size_t{1} << 30; piece >= 65536; piece /= 2) {
      while (void* p = VirtualAlloc(nullptr, piece, MEM_RESERVE, PAGE_NOACCESS)) taken_.push_back(p);
      if (piece <= bytes) break;
    }
  }
  ~AddressSpaceTaken() {
    for (void* p : taken_) VirtualFree(p, 0, MEM_RELEASE);
  }
  AddressSpaceTaken(const AddressSpaceTaken&) = delete;
  AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

private:
  std::vector<void*> taken_;
};

} // namespace

// A copy without the memory for its text gives none, never a part of it, and the reader is told;
// asked again once there is memory, it comes whole.
TEST(Loader, ACopyWithoutMemoryForItsTextGivesNoneAndSaysSo) {
  TempDir dir;
  const std::string path = dir / "large.txt";
  const std::string text = TaggedText('E', 400000); // 16 MB: more than any free run of a heap
  ASSERT_TRUE(WriteText(path, text));
  char said[256] = "";
  ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_COPY_NO_MEMORY, said, sizeof said), 0);
  TestApp app;
  OpenDocument(app.view, path.c_str());
  ASSERT_TRUE(app.WaitLoaded());
  DispatchCommand(app.view, ID_SELECT_ALL, 0, 1);
  DispatchCommand(app.view, ID_COPY, 0, 1);
  ASSERT_NE(app.Status(0), said);
  {
    const AddressSpaceTaken taken(text.size()); // the UTF-16 text takes twice as much at first
    EXPECT_EQ(ClipboardData(CF_UNICODETEXT), "<none>");
  }
  EXPECT_EQ(app.Status(0), said);
  EXPECT_EQ(ClipboardData(CF_UNICODETEXT), Utf16Bytes(text));
  EXPECT_EQ(ClipboardData(CF_TEXT), text);
}

namespace {

// What the frame holds the moment it is first shown, taken by a hook on the move that shows it
// (SWP_SHOWWINDOW; a maximizing show sends no WM_SHOWWINDOW) before anything of it is painted.
struct FirstFrame {
  bool seen;
  size_t lines;
  std::pair<bool, unsigned> loadState;
  std::string status;
  bool restorePending;
  uint32_t layoutGeneration; // the layout the view has when it is first shown
};
FirstFrame s_firstFrame;
HHOOK s_showHook;

LRESULT CALLBACK NoteFirstShow(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  char name[32] = "";
  if (code == HC_ACTION && m->message == WM_WINDOWPOSCHANGING && !s_firstFrame.seen &&
      (reinterpret_cast<const WINDOWPOS*>(m->lParam)->flags & SWP_SHOWWINDOW) &&
      GetClassNameA(m->hwnd, name, sizeof name) && lstrcmpA(name, kFrameClassName) == 0) {
    FirstFrame& f = s_firstFrame;
    f.seen = true;
    const HWND view = ViewWindow(m->hwnd);
    f.lines = DocumentLines(TheViewState()).size();
    f.loadState = LoadStateOf(view);
    f.restorePending = RestoreIsPending(TheViewState());
    f.layoutGeneration = TheViewState().Layout.generation;
    char text[512] = "";
    SendMessageA(StatusBarOf(view), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    f.status = text;
  }
  return CallNextHookEx(s_showHook, code, wParam, lParam);
}

// Pixels of the view's client area darker than mid-grey: drawn text.
int DarkViewPixels(HWND view) {
  RECT client;
  GetClientRect(view, &client);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC window = GetDC(view);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP dib = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  int dark = 0;
  if (dib && bits) {
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const unsigned char*>(bits);
    for (long i = 0; i < static_cast<long>(client.right) * client.bottom; ++i, p += 4)
      if (p[0] < 0x80 && p[1] < 0x80 && p[2] < 0x80) ++dark;
    SelectObject(memory, old);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(view, window);
  return dark;
}

HANDLE s_secondBatchGate;
void HoldSecondBatch(UINT, int32_t sentBefore) {
  if (sentBefore == 1) WaitForSingleObject(s_secondBatchGate, 60000);
}

// The program's own start-up with `path` on its command line, the settings file set aside and
// the first show watched; the frame is closed at the end.
class Started {
public:
  explicit Started(const std::string& path, void (*batchHook)(UINT, int32_t) = nullptr,
                   const std::string& ini = "") {
    ini_.Take();
    if (!ini.empty()) ini_.Write(ini);
    s_firstFrame = FirstFrame{};
    TheViewState().BatchHook = batchHook;
    s_showHook = SetWindowsHookExA(WH_CALLWNDPROC, NoteFirstShow, nullptr, GetCurrentThreadId());
    const std::string tail = "\"" + path + "\"";
    frame = StartApplication(GetModuleHandleA(nullptr), tail.c_str(), SW_SHOWNORMAL);
    UnhookWindowsHookEx(s_showHook);
    view = ViewWindow(frame);
  }
  ~Started() {
    Close();
    ini_.Restore();
  }
  // Closes the frame; the settings file it wrote is kept until the end.
  void Close() {
    TheViewState().BatchHook = nullptr;
    TheViewState().BookmarksChanged = 0;
    if (frame && IsWindow(frame)) SendMessageA(frame, WM_CLOSE, 0, 0);
    PumpFor(20);
  }
  std::string Ini() const {
    ini_.Forget();
    return ini_.Read();
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  HWND frame = nullptr;
  HWND view = nullptr;

private:
  IniGuard ini_;
};

std::string StatusOf(HWND view) {
  char text[512] = "";
  SendMessageA(StatusBarOf(view), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
  return text;
}

} // namespace

// The command line's small file is read and laid out before the frame shows: its first frame
// holds the whole text, painted, with the status the load ends with; nothing waits to be painted.
TEST(Start, TheFirstFrameOfASmallFileHoldsItsTextAndTheStatusItEndsWith) {
  TempDir dir;
  const std::string path = dir / "small.txt";
  ASSERT_TRUE(WriteText(path, "吾輩は猫である。\r\n名前はまだ無い。\r\n"));
  Started app(path);
  ASSERT_NE(app.frame, nullptr);
  const FirstFrame& first = s_firstFrame;
  ASSERT_TRUE(first.seen);
  EXPECT_EQ(first.lines, 3u);
  EXPECT_EQ(first.loadState, std::make_pair(false, 1u)) << "the first load of the run has ended";
  EXPECT_EQ(first.status, "");
  EXPECT_FALSE(first.restorePending);
  EXPECT_TRUE(IsWindowVisible(app.frame));
  EXPECT_FALSE(GetUpdateRect(app.view, nullptr, FALSE)) << "the first frame was not painted whole";
  EXPECT_GT(DarkViewPixels(app.view), 0) << "the first frame shows no text";
}

// A file of several batches shows its first batch in the first frame and says it is loading,
// from that frame until the load ends.
TEST(Start, AFileOfManyBatchesShowsItsStartAndSaysLoadingUntilTheEnd) {
  TempDir dir;
  const std::string path = dir / "long.txt";
  ASSERT_TRUE(WriteText(path, TaggedText('S', 150000)));
  s_secondBatchGate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(s_secondBatchGate, nullptr);
  {
    Started app(path, HoldSecondBatch);
    ASSERT_NE(app.frame, nullptr);
    const FirstFrame& first = s_firstFrame;
    ASSERT_TRUE(first.seen);
    EXPECT_GT(first.lines, 0u);
    EXPECT_TRUE(first.loadState.first);
    EXPECT_EQ(first.status, LoadingText());
    EXPECT_GT(DarkViewPixels(app.view), 0) << "the first frame shows no text";
    SetEvent(s_secondBatchGate);
    bool steady = true;
    ASSERT_TRUE(PumpUntil([&] {
      const auto state = LoadStateOf(app.view);
      if (state.first && StatusOf(app.view) != LoadingText()) steady = false;
      return !state.first;
    }));
    EXPECT_TRUE(steady) << "the loading text gave way before the load's end";
    EXPECT_EQ(LoadStateOf(app.view), std::make_pair(false, 1u));
    EXPECT_EQ(StatusOf(app.view), "");
    EXPECT_EQ(DocumentLines(TheViewState()).size(), 150001u);
  }
  CloseHandle(s_secondBatchGate);
}

// A frame placed maximized is laid out at its maximized size before it shows: the first frame
// holds the text and is not laid out again as it maximizes; the placement saved keeps the stored
// normal place.
TEST(Start, AMaximizedFrameShowsItsTextLaidOutOnceAndKeepsItsNormalPlace) {
  TempDir dir;
  const std::string path = dir / "small.txt";
  ASSERT_TRUE(WriteText(path, "吾輩は猫である。\r\n"));
  Started app(path, nullptr,
              "[window]\r\nWindowRestore=1\r\nWindowState=3\r\nWindowFlags=0\r\n"
              "WindowPosX=40\r\nWindowPosY=30\r\nWindowWidth=680\r\nWindowHeight=530\r\n");
  ASSERT_NE(app.frame, nullptr);
  const FirstFrame& first = s_firstFrame;
  ASSERT_TRUE(first.seen);
  EXPECT_EQ(first.lines, 2u);
  EXPECT_EQ(first.status, "");
  EXPECT_TRUE(IsZoomed(app.frame));
  EXPECT_EQ(TheViewState().Layout.generation, first.layoutGeneration)
      << "the view was laid out again as the frame maximized";
  EXPECT_GT(DarkViewPixels(app.view), 0) << "the first frame shows no text";
  app.Close();
  const std::string ini = app.Ini();
  for (const char* kept : {"WindowState=3", "WindowPosX=40", "WindowPosY=30", "WindowWidth=680",
                           "WindowHeight=530"})
    EXPECT_NE(ini.find(kept), std::string::npos) << kept << " not kept in\n" << ini;
}
