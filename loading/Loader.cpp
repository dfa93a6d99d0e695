// The background loader. One thread reads the file (or a .zip's text, or a UTF-16 text converted
// as it arrives) in chunks, splits it into lines with the splitting rule shared with the core,
// carves each line out of large blocks and hands the lines to its sink in batches: one for
// everything split in the last few milliseconds, or more while the receiver is busy. The batches
// are counted in order of their queue by the loader thread and a pool of counting threads.
#include "loading/Loader.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/document/LineBatch.h"
#include "core/document/LineSplitter.h"
#include "core/document/List.h"
#include "core/document/ZipArchive.h"
#include "core/layout/ColumnLayout.h"
#include "core/layout/CountingPool.h"
#include "core/text/Encoding.h"
#include "core/text/PathText.h"
#include "loading/LineBatcher.h"
#include "loading/ZipFile.h"
#include "resources/resource.h"
#include "system/CountingThreads.h"

namespace {

// Load numbers: 0 and 1 are the codes of menu items and accelerators in a command's high word,
// where the receiver carries them, so numbers run from 2 to 0xFFFF and wrap.
constexpr UINT kFirstLoadNumber = 2;
constexpr UINT kLastLoadNumber = 0xFFFF;

// The file is asked for this much at a time, an archive's inflater for more: larger pieces
// inflate faster, and a piece still takes well under a millisecond's worth of lines.
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kInflateChunk = 256 * 1024;

// Bytes are read into a buffer that holds the current line from its start: this much to begin
// with (less for a smaller file), doubled for a line that does not fit.
constexpr size_t kReadBuffer = 256 * 1024;

// Flow control: the loader hands on a batch only while fewer than this many are in flight and
// the receiver does not hold it. The user-interface thread handles sent notifications before
// any key, posted command or paint, so without a pause a fast reader would keep the view from
// answering until the whole file was in.
constexpr LONG kMaxBatchesInFlight = 2;
constexpr DWORD kDrainPoll = 100; // ms; a safety net under the resume event

// Counting threads beside the loader's own: at most one a processor but the loader's, none on a
// single processor. Counting a line with ruby takes several times as long as reading, converting
// and carving it, so a large text gains up to about six (past that the loader's own thread is the
// limit). Under Wine a thread keeps about a megabyte resident while it lives, so a text has one a
// `kBytesPerCounter`, and at least two: a third would cost more than a 21 MB text's memory
// allows for the little time it saves there.
constexpr int kMostCounters = 6;
constexpr size_t kBytesPerCounter = 16 * 1024 * 1024;
// Batches, and lines in them, queued at most before the splitting waits for the receiver (or,
// in an early load, for the sink): each line waits with a pointer of its batch's.
constexpr int32_t kMostQueued = 2 * (kMostCounters + 1);
constexpr int32_t kMostQueuedLines = 4 * kMostBatchLines;

// The spare blocks a load keeps beyond its text's size and a quarter: its records, and a block.
constexpr size_t kSpareSlack = 4 * 1024 * 1024;

// What the loader thread shares with the user-interface thread. The user-interface thread
// writes it only while no loader thread runs, but for `cancel`, and for `sink` and `load` of an
// early load, which it publishes by setting `attached`.
struct SharedRequest {
  std::atomic<int> cancel;   // 1 asks the loader to stop; tested before every read and line
  std::atomic<int> attached; // 1 once `sink` and `load` are set: an early load starts without
  LoadSink* sink;            // receives the reports
  UINT load;                 // the number every report of this load carries
  char path[kPathBufferSize];
  int encoding; // ENCODING_DETECT, or the one every line is read in
  LoadHooks hooks;
  LineBlock* spare; // blocks to carve into before new ones; the loader thread's from its launch
};

// The batches in flight to the receiver, and its hold on the loader.
struct Flow {
  std::atomic<LONG> inFlight; // batches of load `load` handed on and not yet handled
  std::atomic<int> held;      // the receiver wants the loader to wait until its input is handled
  UINT load;                  // the load whose batches inFlight counts
  HANDLE resume;              // auto-reset: wakes a waiting loader
  UINT_PTR resumeTimer;       // thread timer that ends a hold once input and painting are done
};

// New blocks made ahead of the carver by a thread of their own, which touches each of their
// pages: a fresh page is faulted in at its first touch, and the faults of a large text's blocks
// took a fifth of the loader thread's time, the load's limit. The carver asks for blocks of one
// size (a megabyte) but near the text's end: the first ask sets the size made ahead, and any
// other is allocated as it comes.
constexpr int kBlocksAhead = 4;
constexpr size_t kPageBytes = 4096;
// A text smaller than this is not worth the thread, nor the blocks it makes and the carver, near
// the text's end, may not take.
constexpr size_t kLeastTextAhead = 32 * 1024 * 1024;

struct BlocksAhead {
  std::mutex lock;
  std::condition_variable wanted; // a block was taken, or the maker is to stop
  void* ready[kBlocksAhead];      // made and touched
  int count = 0;
  size_t bytes = 0;  // the size made; 0 until the carver first asks
  size_t budget = 0; // bytes the maker may still make: the text's size
  bool stop = false;
  HANDLE thread = nullptr;
  ~BlocksAhead();
};

// The one loader of the process: one document is loaded at a time, and the command line's is
// started before any window exists. Only the user-interface thread touches it, but for the
// request's shared fields, `running`, the flow's counters and the offered layout.
struct Load {
  SharedRequest request;
  std::unique_ptr<LoadSink> sink; // the running (or last) load's; request.sink points to it
  HANDLE thread;                  // the newest loader thread; only the user-interface thread closes it
  std::atomic<int> running;       // 1 from the start until the loader's last action
  bool early;                     // the running loader was started early and not taken yet
  bool yielding;                  // the running loader is lowered to idle priority
  UINT currentLoad;               // reports with this number are accepted; 0 before any load
  Flow flow;
  int encoding = ENCODING_DETECT; // the reader's choice, for every load from now on
  // The layout the loader is to count columns with from its next batch on; it takes it from here.
  std::atomic<ColumnLayout*> offeredLayout; // a copy of its own, which the loader frees
  LineBlock* spare; // the blocks of the document freed last, for the next load to carve into
  BlocksAhead* ahead; // the running load's, set and read by its loader thread alone
};

Load s_load;

UINT NextLoadNumber(UINT n) {
  return n >= kFirstLoadNumber && n < kLastLoadNumber ? n + 1 : kFirstLoadNumber;
}

void EndHold() {
  Flow& flow = s_load.flow;
  if (flow.resumeTimer) {
    KillTimer(nullptr, flow.resumeTimer);
    flow.resumeTimer = 0;
  }
  flow.held = 0;
}

VOID CALLBACK ResumeAfterInput(HWND, UINT, UINT_PTR, DWORD) {
  EndHold();
  if (s_load.flow.resume) SetEvent(s_load.flow.resume);
}

} // namespace

int CountingThreadsFor(size_t size) {
  const size_t bySize = size / kBytesPerCounter;
  const int forSize = bySize < 2               ? 2
                      : bySize > kMostCounters ? kMostCounters
                                               : static_cast<int>(bySize);
  return ProcessorsBeside(forSize);
}

namespace {

DWORD WINAPI MakeBlocksAhead(LPVOID parameter) {
  BlocksAhead& a = *static_cast<BlocksAhead*>(parameter);
  std::unique_lock<std::mutex> hold(a.lock);
  for (;;) {
    a.wanted.wait(hold, [&] { return a.stop || (a.bytes && a.count < kBlocksAhead); });
    if (a.stop || a.budget < a.bytes) return 0;
    const size_t bytes = a.bytes;
    a.budget -= bytes;
    hold.unlock();
    auto block = static_cast<volatile char*>(AllocBlock(bytes));
    if (block)
      for (size_t at = 0; at < bytes; at += kPageBytes) block[at] = 0;
    hold.lock();
    if (!block) return 0; // no memory: the carver finds out for itself
    a.ready[a.count++] = const_cast<char*>(block);
  }
}

// The carver's allocator while blocks are made ahead: one of those, or a new one.
void* TakeBlockAhead(size_t bytes) {
  BlocksAhead* a = s_load.ahead;
  if (!a) return AllocBlock(bytes);
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> hold(a->lock);
    if (!a->bytes) a->bytes = bytes;
    if (a->bytes == bytes && a->count > 0) block = a->ready[--a->count];
  }
  a->wanted.notify_one();
  return block ? block : AllocBlock(bytes);
}

// Starts making blocks ahead for a text of `size` bytes, with a processor to spare for it; false
// when none are made.
bool StartBlocksAhead(BlocksAhead& a, size_t size) {
  if (size < kLeastTextAhead || ProcessorsBeside(3) < 3) return false; // four processors at least
  a.budget = size;
  a.thread = CreateThread(nullptr, 0, MakeBlocksAhead, &a, 0, nullptr);
  if (!a.thread) return false;
  SetThreadPriority(a.thread, THREAD_PRIORITY_BELOW_NORMAL);
  s_load.ahead = &a;
  return true;
}

// Ends the making and frees what was made and not taken.
void EndBlocksAhead(BlocksAhead& a) {
  if (!a.thread) return;
  {
    std::lock_guard<std::mutex> hold(a.lock);
    a.stop = true;
  }
  a.wanted.notify_one();
  WaitForSingleObject(a.thread, INFINITE);
  CloseHandle(a.thread);
  a.thread = nullptr;
  s_load.ahead = nullptr;
  while (a.count > 0) FreeBlock(a.ready[--a.count]);
}

BlocksAhead::~BlocksAhead() { EndBlocksAhead(*this); }

// One load's lines on their way to the sink, on the loader thread. A finished batch joins the
// pool's queue of batches not yet handed on; it is counted there, by this thread or a counting
// thread, while the splitting goes on, and the batches go in their order once counted.
struct Producer final : BatchTaker {
  SharedRequest& request;
  LoadSink* sink = nullptr; // known once the request is attached
  UINT load = 0;
  LineBatcher lines;
  SystemThreads threads{THREAD_PRIORITY_BELOW_NORMAL}; // the counting threads, at the loader's
  CountingPool pool;
  bool deliveredAny = false; // a batch reached the receiver
  int32_t delivered = 0;     // batches that did
  bool dropped = false;      // nobody receives: what is queued can never be handed on

  // `size`: the text's bytes, which bound its counting threads.
  Producer(SharedRequest& r, size_t size)
      : request(r), pool(&threads, CountingThreadsFor(size), &r.cancel) {
    StartBatcher(lines, r.hooks.allocate);
  }
  ~Producer() {
    DropBatch(lines);
    FreeLineBlocks(TakeSpareBlocks(lines.carver));
  }

  void TakeBatch(LineBatch* batch) override;
  bool TakesDueBatch() override;
};

bool Cancelled(const Producer& p) { return p.request.cancel.load() != 0; }

// Whether the sink of the load is known, taking it and the load's number once it is.
bool SinkKnown(Producer& p) {
  if (p.sink) return true;
  // The acquire orders the reads of sink and load after the user-interface thread's writes.
  if (p.request.attached.load(std::memory_order_acquire) == 0) return false;
  p.sink = p.request.sink;
  p.load = p.request.load;
  return true;
}

// Waits until the sink of an early load is known; false when the load was stopped first.
bool AwaitSink(Producer& p) {
  while (!SinkKnown(p) && !Cancelled(p)) WaitForSingleObject(s_load.flow.resume, kDrainPoll);
  return !Cancelled(p);
}

bool ReceiverHasRoom() {
  return s_load.flow.inFlight.load() < kMaxBatchesInFlight && !s_load.flow.held.load();
}

void WaitForRoom(Producer& p) {
  // An early load keeps its batches until its sink is known.
  if (!SinkKnown(p)) return;
  while (!Cancelled(p) && !ReceiverHasRoom()) WaitForSingleObject(s_load.flow.resume, kDrainPoll);
}

bool Producer::TakesDueBatch() { return !SinkKnown(*this) || ReceiverHasRoom(); }

// The layout the receiver offered last becomes the pool's; the batches that wait to be counted
// are counted with it.
void TakeOfferedLayout(Producer& p) {
  if (ColumnLayout* offered = s_load.offeredLayout.exchange(nullptr)) p.pool.UseLayout(offered);
}

// AwaitSink for a loader that has read all it may before its sink is known: it counts the
// batches that wait meanwhile, as the counting threads do, once a layout is offered.
bool AwaitSinkCounting(Producer& p) {
  while (!SinkKnown(p) && !Cancelled(p)) {
    TakeOfferedLayout(p);
    p.pool.AddThreadIfNeeded();
    if (!p.pool.CountOne()) WaitForSingleObject(s_load.flow.resume, kDrainPoll);
  }
  return !Cancelled(p);
}

// Hands a batch to the sink; it belongs to the receiver once taken.
void Deliver(Producer& p, LineBatch* batch) {
  if (p.request.hooks.atBatch) p.request.hooks.atBatch(p.load, p.delivered);
  // Counted before the hand-over: the receiver may handle the batch before it returns.
  ++s_load.flow.inFlight;
  switch (p.sink->LinesDelivered(p.load, batch)) {
  case Delivery::Taken:
    p.deliveredAny = true;
    ++p.delivered;
    return;
  case Delivery::Refused:
    --s_load.flow.inFlight;
    p.pool.Discard(batch); // no receiver: nobody else will free it, nor its blocks
    break;
  case Delivery::Ended:
    break;
  }
  // The blocks carried so far may be gone: nothing more may be carved into them.
  StartCarving(p.lines.carver, p.lines.allocate, TakeSpareBlocks(p.lines.carver));
  p.lines.ended = p.dropped = true;
}

// Hands on the batches at the head of the queue that are counted, or that nothing can count (no
// layout was offered: the receiver counts them). With `all` every batch goes: this thread
// counts what no counting thread has taken and waits for the rest; otherwise it counts when
// more batches wait than the counting threads can take, and until the first batch is handed on
// (it fills the first columns). Nothing goes before the sink is known (an early load with too
// many lines queued waits for it here), nor once the load is stopped or nobody receives.
void SendQueued(Producer& p, bool all) {
  TakeOfferedLayout(p);
  if (!SinkKnown(p)) {
    // Before the sink, the batches are counted as soon as there is a layout.
    p.pool.AddThreadIfNeeded();
    if (p.pool.QueuedLines() <= kMostQueuedLines || !AwaitSinkCounting(p)) return;
  }
  while (!p.dropped && !Cancelled(p)) {
    while (p.pool.ReadyAtHead()) {
      WaitForRoom(p);
      if (p.dropped || Cancelled(p)) return; // what is queued is freed with the pool
      Deliver(p, p.pool.TakeReady());
    }
    if (p.pool.Empty() || p.dropped || Cancelled(p)) return;
    p.pool.AddThreadIfNeeded();
    // A queue this long waits for the receiver rather than grow: the splitting pauses.
    const bool behind =
        p.pool.Queued() > kMostQueued || p.pool.QueuedLines() > kMostQueuedLines;
    const bool waitHere = all || behind || !p.deliveredAny;
    if (!waitHere && p.pool.Waiting() <= p.pool.Threads()) return;
    if (!p.pool.CountOne()) {
      if (!waitHere) return;
      p.pool.WaitCounted(kDrainPoll);
    }
  }
}

// A finished batch joins the queue. Without memory for its place there, it is counted and
// handed on after everything before it.
void Producer::TakeBatch(LineBatch* batch) {
  Producer& p = *this;
  if (p.pool.Queue(batch)) {
    SendQueued(p, false);
    return;
  }
  if (AwaitSink(p)) SendQueued(p, true);
  if (p.dropped || Cancelled(p) || !p.pool.Empty()) {
    p.pool.Discard(batch);
    return;
  }
  TakeOfferedLayout(p);
  p.pool.CountAlone(*batch);
  WaitForRoom(p);
  Deliver(p, batch);
}

// A buffer that holds the current line from its first byte, and a spare byte after its end for
// the terminating NUL of the last line.
struct ReadBuffer {
  char* bytes;
  size_t capacity; // bytes[capacity] is the spare byte
  size_t have;     // bytes read into it
};

// Where the text's bytes come from: the file itself, or the text entry of a .zip inflated as it
// is read. A UTF-16 text is converted to Shift_JIS in the buffer as it arrives, so that the
// splitter and the lines see Shift_JIS as from any file; there is no room for the gaiji notes of
// characters that code page 932 lacks, so they stand as 〓 and wait in a queue, by where they
// stand in the text, for the carver to write their notes.
struct TextSource {
  HANDLE file;
  bool zip;
  ZipInflater inflater;
  unsigned char* input; // compressed bytes read ahead (zip)
  DWORD inputHave, inputAt;
  ZipStatus failure; // why the archive's text ended early, or ZIP_OK
  int utf16;         // ENCODING_UTF16LE or ENCODING_UTF16BE; 0 not (or not yet) UTF-16, -1
                     // never (an 8-bit encoding was chosen)
  bool decided;      // whether the text is UTF-16 has been decided
  size_t pending;    // raw UTF-16 bytes after the converted text, not converted yet
  bool rawEnded;     // the raw bytes are all in
  size_t made;       // bytes of text the UTF-16 converter wrote so far
  BeyondQueue beyond;
  uint64_t rawRead;  // bytes read from a plain file: its size at the end unless it changed
};

// Raw bytes of the text, at most `want`, appended at `to`; 0 at the end or on a failure. An
// archive's text is asked for more even when `want` is 0: only the inflater can tell whether
// its data ends where the directory says, with the right CRC.
DWORD ReadRaw(TextSource& source, char* to, DWORD want) {
  if (!source.zip) {
    DWORD got = 0;
    if (want == 0 || !ReadFile(source.file, to, want, &got, nullptr)) return 0; // as the end
    source.rawRead += got;
    return got;
  }
  for (;;) {
    if (source.inflater.finished || source.failure != ZIP_OK) return 0;
    if (source.inputAt == source.inputHave && source.inflater.compressedLeft > 0) {
      DWORD ask =
          source.inflater.compressedLeft < kReadChunk ? source.inflater.compressedLeft : kReadChunk;
      DWORD got = 0;
      if (!ReadFile(source.file, source.input, ask, &got, nullptr)) got = 0;
      source.inputHave = got;
      source.inputAt = 0;
    }
    size_t consumed = 0, written = 0;
    const ZipStatus status =
        Inflate(source.inflater, source.input + source.inputAt, source.inputHave - source.inputAt,
                &consumed, reinterpret_cast<unsigned char*>(to), want, &written);
    source.inputAt += static_cast<DWORD>(consumed);
    if (status != ZIP_OK) source.failure = status;
    if (written) return static_cast<DWORD>(written);
    if (status != ZIP_OK || source.inflater.finished) return 0;
    // No progress with input at hand, or no input to be had: the file is not what its directory
    // says.
    if (consumed == 0 &&
        (source.inputAt < source.inputHave || source.inflater.compressedLeft > 0)) {
      source.failure = ZIP_DAMAGED;
      return 0;
    }
  }
}

// Appends text at buffer + have (room bytes left there); returns how much, 0 at the end.
size_t FillText(TextSource& source, char* buffer, size_t have, size_t room) {
  if (!source.decided) {
    // Whether the text is UTF-16 is told by its first bytes: read enough of them first.
    size_t got = 0;
    const size_t sample = room < kUtf16Sample ? room : kUtf16Sample;
    while (got < sample || got == 0) {
      const DWORD want = static_cast<DWORD>(room - got < kReadChunk ? room - got : kReadChunk);
      const DWORD n = ReadRaw(source, buffer + have + got, want);
      if (n == 0) break;
      got += n;
    }
    source.decided = true;
    size_t mark = 0;
    const int detected = DetectUtf16(buffer + have, got, &mark);
    if (source.utf16 == 0) source.utf16 = detected;
    if (source.utf16 != detected) mark = 0; // a mark of the other order is no mark
    if (source.utf16 <= 0) {
      source.utf16 = 0;
      return got;
    }
    std::memmove(buffer + have, buffer + have + mark, got - mark);
    source.pending = got - mark;
    if (got < sample) source.rawEnded = true;
  } else if (!source.utf16) {
    const DWORD chunk = source.zip ? kInflateChunk : kReadChunk;
    const DWORD want = static_cast<DWORD>(room < chunk ? room : chunk);
    return ReadRaw(source, buffer + have, want);
  }
  // UTF-16: raw bytes follow the converted text; each call converts what has come.
  for (;;) {
    char* raw = buffer + have;
    if (!source.rawEnded && source.pending < 4) {
      const size_t space = room - source.pending;
      const DWORD want = static_cast<DWORD>(space < kReadChunk ? space : kReadChunk);
      const DWORD n = ReadRaw(source, raw + source.pending, want);
      if (n == 0) source.rawEnded = true;
      source.pending += n;
    }
    if (source.pending == 0) return 0;
    size_t consumed = 0;
    source.beyond.origin = source.made;
    const BeyondSink sink = QueueSink(source.beyond);
    const size_t made = Utf16ToShiftJis(raw, source.pending, source.utf16 == ENCODING_UTF16BE,
                                        source.rawEnded, raw, &consumed, &sink);
    source.made += made;
    std::memmove(raw + made, raw + consumed, source.pending - consumed);
    source.pending -= consumed;
    if (made) return made;
    if (source.rawEnded) return 0;
  }
}

// The encoding a line is read in: a UTF-16 text is Shift_JIS by the time it is split.
int LineEncoding(const TextSource& source, int requested) {
  return source.utf16 > 0 ? ENCODING_SHIFT_JIS : requested;
}

// A source is asked for more only with room for a whole UTF-16 character after the raw bytes
// waiting to be converted, or for all that can still come: with less it would take the text for
// ended.
constexpr size_t kLeastRoom = 4;

bool HasRoom(const ReadBuffer& b, const TextSource& source, size_t left) {
  const size_t free = b.capacity - b.have;
  return free >= left || free >= source.pending + kLeastRoom;
}

// Makes room and reads the next bytes of text. The current line (from the splitter's line
// start) moves to the front, with the raw UTF-16 bytes not yet converted that follow the text; a
// buffer without room for more is doubled. `left` bounds the bytes still to come (the text's
// size less what arrived: converted UTF-16 only ever shrinks). False at the text's end, on a read
// error or an archive's failure (taken as the end), and with *outOfMemory set when the buffer
// could not grow.
bool Refill(ReadBuffer& b, LineSplitter& s, size_t& i, TextSource& source, size_t& left,
            bool* outOfMemory) {
  if (s.lineStart > 0) {
    const size_t keep = b.have - s.lineStart;
    std::memmove(b.bytes, b.bytes + s.lineStart, keep + source.pending);
    i -= s.lineStart;
    s.lineStart = 0;
    b.have = keep;
  }
  if (!HasRoom(b, source, left)) {
    const size_t least = b.have + source.pending + kLeastRoom;
    size_t capacity = b.capacity * 2 < least ? least : b.capacity * 2;
    if (capacity - b.have > left) capacity = b.have + left;
    void* grown = capacity > b.capacity
                      ? HeapReAlloc(GetProcessHeap(), 0, b.bytes, static_cast<SIZE_T>(capacity) + 1)
                      : nullptr;
    if (!grown) {
      *outOfMemory = true;
      return false;
    }
    b.bytes = static_cast<char*>(grown);
    b.capacity = capacity;
  }
  // Fills the room, but never beyond the text's size; an archive is asked even without room, for
  // its end.
  bool any = false;
  while (HasRoom(b, source, left)) {
    const size_t free = b.capacity - b.have;
    const size_t got = FillText(source, b.bytes, b.have, free < left ? free : left);
    if (got == 0) break;
    b.have += got;
    left -= got < left ? got : left;
    any = true;
  }
  return any;
}


// Reads and splits the whole text into batches. The cancel flag is tested before every read and
// after every line. Returns why an archive's text ended early, or ZIP_OK.
ZipStatus ReadAndSplit(Producer& p, TextSource& source, size_t size, int requested) {
  ReadBuffer b;
  b.capacity = size < kReadBuffer ? size : kReadBuffer;
  b.have = 0;
  b.bytes = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, b.capacity + 1));
  if (!b.bytes) {
    EndForMemory(p.lines, p);
    return ZIP_OK;
  }
  LineSplitter s;
  StartSplitting(s);
  size_t left = size;
  size_t i = 0;
  bool outOfMemory = false;
  for (;;) {
    if (Cancelled(p)) break;
    size_t begin, end;
    // Where a line begins in a UTF-16 text: the buffer's text ends where the converter is.
    auto at = [&](size_t offset) { return source.made - (b.have - offset); };
    if (SplitUntilLineEnd(s, b.bytes, &i, b.have, &begin, &end)) {
      if (!TakeLine(p.lines, p, b.bytes + begin, b.bytes + end, left + (b.have - i), at(begin)))
        break;
      continue;
    }
    if (Refill(b, s, i, source, left, &outOfMemory)) {
      // Whether the text is UTF-16 is known from its first bytes on.
      p.lines.encoding = LineEncoding(source, requested);
      if (source.utf16 > 0) p.lines.beyond = &source.beyond;
      continue;
    }
    if (outOfMemory) {
      EndForMemory(p.lines, p);
    } else if (!Cancelled(p)) {
      FinishSplitting(s, b.have, &begin, &end);
      if (TakeLine(p.lines, p, b.bytes + begin, b.bytes + end, 0, at(begin)) && !Cancelled(p))
        FinishBatches(p.lines, p);
    }
    break;
  }
  DropBatch(p.lines);
  HeapFree(GetProcessHeap(), 0, b.bytes);
  return source.failure;
}

// Opens the request's file as a text source: the file itself, or its archive's text entry. The
// capacity is the text's size in bytes before any UTF-16 conversion. False when nothing can be
// read (a missing file is an empty document, as before); *failure tells an archive's refusal.
bool OpenSource(const SharedRequest* request, TextSource& source, size_t* capacity,
                ZipStatus* failure) {
  std::memset(&source, 0, sizeof source);
  *failure = ZIP_OK;
  source.file = CreateFileA(request->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source.file == INVALID_HANDLE_VALUE) return false;
  if (request->encoding == ENCODING_UTF16LE || request->encoding == ENCODING_UTF16BE)
    source.utf16 = request->encoding;
  else if (request->encoding > 0)
    source.utf16 = -1; // a chosen 8-bit encoding: never UTF-16
  if (IsZipPath(request->path)) {
    source.zip = true;
    ZipEntry entry;
    uint32_t data = 0;
    ZipStatus status = FindZipFileText(source.file, &entry, &data);
    if (status == ZIP_OK) status = StartInflating(source.inflater, entry);
    if (status == ZIP_OK &&
        SetFilePointer(source.file, static_cast<LONG>(data), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
      status = ZIP_DAMAGED;
    source.input = status == ZIP_OK
                       ? static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, kReadChunk))
                       : nullptr;
    if (status == ZIP_OK && !source.input) status = ZIP_DAMAGED;
    if (status != ZIP_OK) {
      *failure = status;
      return false;
    }
    *capacity = entry.size;
    return true;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(source.file, &high);
  // 4 GiB and more is outside the design, and size + 1 must not wrap: such a file fails.
  if (high != 0 || size == INVALID_FILE_SIZE) return false;
  *capacity = size;
  return true;
}

// Why a plain file's load that reached its end did not read the file it opened: a read that
// ended before the size seen at the start, or a size that is not that size any more, is a file
// that changed while it loaded; a short read of a file of the same size could not be read. 0
// when the whole file was read.
UINT ChangedWhileLoading(const TextSource& source, size_t size) {
  if (source.zip || source.file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  const DWORD now = GetFileSize(source.file, &high);
  const bool sameSize = high == 0 && now != INVALID_FILE_SIZE && now == size;
  if (!sameSize) return IDS_FILE_CHANGED_WHILE_LOADING;
  return source.rawRead == size ? 0 : IDS_FILE_UNREADABLE;
}

void CloseSource(TextSource& source) {
  FreeBeyondQueue(source.beyond);
  EndInflating(source.inflater);
  if (source.input) HeapFree(GetProcessHeap(), 0, source.input);
  source.input = nullptr;
  if (source.file != INVALID_HANDLE_VALUE) CloseHandle(source.file);
  source.file = INVALID_HANDLE_VALUE;
}

DWORD WINAPI LoaderThread(LPVOID parameter) {
  SharedRequest* request = static_cast<SharedRequest*>(parameter);
  TextSource source;
  size_t size = 0;
  ZipStatus failure = ZIP_OK;
  {
    const bool opened = OpenSource(request, source, &size, &failure);
    // Made before the producer and ended after it: the blocks in its batches are its own.
    BlocksAhead ahead;
    const bool makingAhead = !request->hooks.allocate && opened && StartBlocksAhead(ahead, size);
    Producer p(*request, size);
    if (makingAhead) {
      p.lines.allocate = TakeBlockAhead;
      p.lines.carver.allocate = TakeBlockAhead;
    }
    // Spares beyond what the text will need are freed at once.
    p.lines.carver.spare = TrimSpareBlocks(request->spare, size + size / 4 + kSpareSlack);
    request->spare = nullptr;
    if (opened) {
      // A UTF-16 text arrives in Shift_JIS and is copied.
      const int requested = request->encoding > 0 ? request->encoding : ENCODING_DETECT;
      p.lines.encoding = requested;
      failure = ReadAndSplit(p, source, size, requested);
      EndBlocksAhead(ahead); // nothing more is carved
      const UINT changed = Cancelled(p) || p.lines.ranOut ? 0 : ChangedWhileLoading(source, size);
      CloseSource(source);
      // What waits goes on, an early load's once its sink is known (counted meanwhile).
      if (AwaitSinkCounting(p)) SendQueued(p, true);
      if (!p.dropped && AwaitSink(p)) {
        if (p.lines.ranOut) {
          p.sink->Stopped(p.load);
        } else if (!p.lines.ended) {
          // What arrived before an archive's failure, or before the file was found changed, is
          // kept, and the reason told.
          if (failure != ZIP_OK) p.sink->Failed(p.load, ZipStatusMessage(failure));
          if (changed) p.sink->Failed(p.load, changed);
          p.sink->Done(p.load);
        }
      }
    } else if (failure != ZIP_OK && AwaitSink(p)) {
      // The archive was refused after all (it changed since it was opened, or is reloaded): the
      // user is told why, and the load ends with nothing read.
      p.sink->Failed(p.load, ZipStatusMessage(failure));
      p.sink->Done(p.load);
    }
  } // the counting threads leave, and whatever could not be handed on is freed
  CloseSource(source);
  s_load.running = 0; // the last touch of shared state
  return 0;
}

// Closes the handle of a loader that ended by itself; the thread may still be leaving, which
// the wait covers.
void ReapFinishedLoader() {
  if (!s_load.thread || s_load.running) return;
  WaitForSingleObject(s_load.thread, INFINITE);
  CloseHandle(s_load.thread);
  s_load.thread = nullptr;
}

// The load's number is the next one, and it reports to `sink`; nothing of it is in flight yet.
void NumberLoad(std::unique_ptr<LoadSink> sink) {
  s_load.sink = std::move(sink);
  s_load.request.sink = s_load.sink.get();
  s_load.currentLoad = NextLoadNumber(s_load.currentLoad);
  s_load.request.load = s_load.currentLoad;
  s_load.flow.load = s_load.currentLoad;
  s_load.flow.inFlight = 0;
}

// Starts the loader thread on the request; a null sink: an early load, which waits for its sink.
void LaunchLoader(std::unique_ptr<LoadSink> sink, const LoadRequest& r) {
  Flow& flow = s_load.flow;
  if (!flow.resume) flow.resume = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!flow.resume) return;
  ResetEvent(flow.resume);
  EndHold();

  SharedRequest& request = s_load.request;
  request.cancel = 0;
  request.hooks = r.hooks;
  CopyPath(request.path, r.path ? r.path : "");
  request.encoding = r.encoding;
  // A test's allocator decides alone where blocks come from.
  FreeLineBlocks(request.spare); // a launch that failed left them
  request.spare = nullptr;
  if (!r.hooks.allocate) {
    request.spare = s_load.spare;
    s_load.spare = nullptr;
  }
  const bool early = sink == nullptr;
  if (!early) {
    NumberLoad(std::move(sink));
    request.attached = 1;
  } else {
    s_load.sink.reset();
    request.sink = nullptr;
    request.load = 0;
    request.attached = 0;
  }

  s_load.running = 1;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, LoaderThread, &request, CREATE_SUSPENDED, &id);
  if (!thread) {
    s_load.running = 0;
    return;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  s_load.yielding = false;
  s_load.thread = thread;
  s_load.early = early;
  ResumeThread(thread);
}

// Stops the loader thread and waits for it.
void EndLoaderThread() {
  if (s_load.running) {
    s_load.request.cancel = 1;
    if (s_load.flow.resume) SetEvent(s_load.flow.resume);
  }
  WaitForSingleObject(s_load.thread, INFINITE);
  CloseHandle(s_load.thread);
  s_load.thread = nullptr;
  s_load.running = 0;
}

bool SameRequest(const SharedRequest& a, const LoadRequest& b) {
  return lstrcmpA(a.path, b.path ? b.path : "") == 0 && a.encoding == b.encoding &&
         a.hooks.allocate == b.hooks.allocate && a.hooks.atBatch == b.hooks.atBatch;
}

} // namespace

bool IsLoadNumber(UINT code) { return code >= kFirstLoadNumber && code <= kLastLoadNumber; }

void SetLoaderEncoding(int encoding) {
  s_load.encoding = encoding > 0 && encoding <= ENCODING_UTF16BE ? encoding : ENCODING_DETECT;
}

int LoaderEncoding() { return s_load.encoding; }

bool IsCurrentLoad(UINT code) { return IsLoadNumber(code) && code == s_load.currentLoad; }

bool LoaderRunning() { return s_load.thread != nullptr && s_load.running != 0 && !s_load.early; }

bool EarlyLoaderWaiting() { return s_load.thread != nullptr && s_load.early; }

void StartEarlyLoader(const LoadRequest& request) {
  if (s_load.thread) return;
  LaunchLoader(nullptr, request);
}

void EndEarlyLoader() {
  if (!s_load.early) return;
  s_load.early = false;
  EndLoaderThread();
}

void StartLoader(std::unique_ptr<LoadSink> sink, const LoadRequest& request) {
  if (!sink) return;
  if (s_load.early) {
    // The early load is this one when it reads the same file in the same way.
    if (SameRequest(s_load.request, request)) {
      s_load.early = false;
      EndHold();
      NumberLoad(std::move(sink));
      s_load.request.attached.store(1, std::memory_order_release);
      SetEvent(s_load.flow.resume);
      return;
    }
    EndEarlyLoader();
  }
  if (LoaderRunning()) return;
  ReapFinishedLoader();
  LaunchLoader(std::move(sink), request);
}

void StopLoader() {
  // An early load waits for the opening that takes it, which resets the document first.
  if (s_load.thread && !s_load.early) EndLoaderThread();
  EndHold();
  // Whatever the stopped load sent and is still queued must not reach a line list, nor count
  // as in flight.
  s_load.currentLoad = NextLoadNumber(s_load.currentLoad);
  s_load.flow.load = 0;
  s_load.flow.inFlight = 0;
}

void SetLoaderYield(BOOL yield) {
  if (!LoaderRunning()) return;
  // Changing a priority is a system call that costs more than appending a short line; it is
  // made only when the priority actually changes.
  if ((yield != FALSE) == s_load.yielding) return;
  if (SetThreadPriority(s_load.thread,
                        yield ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_BELOW_NORMAL))
    s_load.yielding = yield != FALSE;
}

void OfferLayoutToLoader(const ColumnLayout& layout) {
  // The walk reads the tables only; the kinsoku strings stay the view's and are not handed over.
  auto copy = static_cast<ColumnLayout*>(AllocBlock(sizeof(ColumnLayout)));
  if (copy) {
    *copy = layout;
    copy->params.startSet = nullptr;
    copy->params.endSet = nullptr;
  }
  FreeBlock(s_load.offeredLayout.exchange(copy));
  // A loader waiting for its sink counts with it at once.
  if (s_load.flow.resume) SetEvent(s_load.flow.resume);
}

LineList* FreeLinesKeepingBlocks(LineList* lines) {
  if (!lines) return nullptr;
  FreeLineBlocks(s_load.spare);
  s_load.spare = FreeLineListKeepingBlocks(lines);
  return nullptr;
}

UINT CurrentLoadNumber() {
  if (!IsLoadNumber(s_load.currentLoad)) s_load.currentLoad = NextLoadNumber(s_load.currentLoad);
  return s_load.currentLoad;
}

void BatchNotificationHandled(UINT code) {
  Flow& flow = s_load.flow;
  if (!IsLoadNumber(code) || code != flow.load) return;
  if (--flow.inFlight <= 0) {
    flow.inFlight = 0;
    SetLoaderYield(FALSE); // nothing of the loader's waits any more: reading may go on
  }
  // Let waiting input, posted commands and painting go first when there are any: a thread timer
  // fires only after them.
  const DWORD waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_PAINT));
  if (waiting != 0 && LoaderRunning()) {
    flow.held = 1;
    if (!flow.resumeTimer)
      flow.resumeTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ResumeAfterInput);
    if (flow.resumeTimer) return;
    flow.held = 0; // no timer to end the hold: do not hold at all
  }
  if (flow.resume) SetEvent(flow.resume);
}
