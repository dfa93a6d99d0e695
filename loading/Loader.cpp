// The background loader and the clipboard import. One thread reads the file (or a .zip's text, or
// a UTF-16 text converted as it arrives) in chunks, splits it
// into lines with the splitting rule shared with the core, carves each line out of large blocks
// and sends the lines to the view in batches: one notification for everything split in the last
// few milliseconds, or more while the view is busy. Each notification carries its load's number,
// so a notification that outlives its load is recognised and freed on arrival.
#include "loading/Loader.h"

#include <cstring>

#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/LineSplitter.h"
#include "core/document/List.h"
#include "core/document/ZipArchive.h"
#include "loading/ZipFile.h"
#include "core/layout/ColumnBreaker.h"
#include "resources/resource.h"
#include "core/text/PathText.h"

namespace {

struct LoaderRequest {
  HWND view;                  // receives the notifications
  volatile LONG cancel;       // 1 asks the loader to stop; tested before every read and line
  volatile LONG attached;     // 1 once `view` and `load` are set: an early load starts without
  char path[kPathBufferSize]; // the file to read
  UINT load;                  // the number every notification of this load carries
  int encoding;               // ENCODING_DETECT, or the one every line is read in
  BlockAllocator allocate;    // where the blocks the lines are carved from come from
  LoadBatchHook atBatch;      // a test's; called on the loader thread before each batch is sent
};

// Load numbers live in the high word of wParam. 0 and 1 are the codes of menu items and
// accelerators, so numbers run from 2 to 0xFFFF and wrap.
constexpr UINT kFirstLoadNumber = 2;
constexpr UINT kLastLoadNumber = 0xFFFF;

// The file is asked for this much at a time, an archive's inflater for more: larger pieces
// inflate faster, and a piece still takes well under a millisecond's worth of lines.
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kInflateChunk = 256 * 1024;

// Bytes are read into a buffer that holds the current line from its start: this much to begin
// with (less for a smaller file), doubled for a line that does not fit.
constexpr size_t kReadBuffer = 256 * 1024;

// Batches. The loader sends what it has split once its batch's first line is this old, or the
// batch is full, whichever comes first; while the receiver is busy the batch keeps growing.
constexpr DWORD kBatchInterval = 8;         // ms
constexpr int32_t kFirstBatchLines = 64;    // the first batch goes at once: the first columns
constexpr int32_t kBatchRoom = 1024;        // a new batch's room, doubled as it fills
constexpr int32_t kMostBatchLines = 65536;  // then it is full
constexpr size_t kMostBatchBytes = 1 << 20; // so is a batch holding this much text
constexpr int32_t kClockEvery = 256;        // lines between two looks at the clock

// Flow control: the loader sends a batch only while fewer than this many are in flight and the
// receiver does not hold it. The user-interface thread handles sent notifications before any
// key, posted command or paint, so without a pause a fast reader would keep the view from
// answering until the whole file was in.
constexpr LONG kMaxBatchesInFlight = 2;
constexpr DWORD kDrainPoll = 100; // ms; a safety net under the resume event

LoaderRequest s_request;
HANDLE s_thread;         // the newest loader thread; only the user-interface thread closes it
volatile LONG s_running; // 1 from StartLoader until the loader's last action
bool s_early;            // the running loader was started early, before the view, and not taken
UINT s_currentLoad;      // notifications with this number are accepted; 0 before any load

volatile LONG s_inFlight; // batches of load s_flowLoad sent and not yet handled
volatile LONG s_held;     // the receiver wants the loader to wait until its input is handled
UINT s_flowLoad;          // the load whose batches s_inFlight counts
HANDLE s_resume;          // auto-reset: wakes a waiting loader
UINT_PTR s_resumeTimer;   // thread timer that ends a hold once input and painting are done
bool s_yielding;          // the running loader is lowered to idle priority
BlockAllocator s_lineAllocator = AllocBlock; // taken by each load when it starts
LoadBatchHook s_batchHook;                   // taken by each load when it starts
int s_encoding = ENCODING_DETECT;            // the reader's choice, for every load from now on
// The layout the loader is to count columns with from its next batch on; it takes it from here.
ColumnLayout* volatile s_offeredLayout; // a copy of its own, which the loader frees

UINT NextLoadNumber(UINT n) {
  return n >= kFirstLoadNumber && n < kLastLoadNumber ? n + 1 : kFirstLoadNumber;
}

void EndHold() {
  if (s_resumeTimer) {
    KillTimer(nullptr, s_resumeTimer);
    s_resumeTimer = 0;
  }
  InterlockedExchange(&s_held, 0);
}

VOID CALLBACK ResumeAfterInput(HWND, UINT, UINT_PTR, DWORD) {
  EndHold();
  if (s_resume) SetEvent(s_resume);
}

// A load that reached its text's end; one that ran out of memory says so in its last batch.
void SendLoadDone(HWND view, UINT load) {
  SendNotifyMessageA(view, WM_COMMAND, MAKEWPARAM(ID_LOAD_DONE, load), LOAD_COMPLETE);
}

// One load's lines on their way into batches, on the thread that splits them: the loader
// thread, or the user-interface thread for the clipboard's text. A finished batch joins the
// queue of batches not yet sent; it is counted there, by the splitting thread or by a counting
// thread, while the splitting goes on, and the batches are sent in their order once counted.
// The lines of a batch are counted alone: the block a line opens in is set as it is carved, and
// page breaks are padded by the receiver.
struct Queued {
  Queued* next;
  LineBatch* batch;
  const ColumnLayout* layout; // what it is counted with; null while there is none
  volatile LONG state;        // kWaiting, kCounting, kCounted
};
enum : LONG { kWaiting = 0, kCounting = 1, kCounted = 2 };

// Counting threads beside the loader's own, at most; none on a single processor. Under Wine a
// thread keeps about a megabyte resident while it lives: a third would cost more than the
// 21 MB text's memory allows for the little time it saves.
constexpr int kMostCounters = 2;
// Batches, and lines in them, queued at most before the splitting waits for the receiver (or,
// in an early load, for the view): each line waits with a pointer of its batch's.
constexpr int32_t kMostQueued = 2 * (kMostCounters + 1);
constexpr int32_t kMostQueuedLines = 4 * kMostBatchLines;

struct Producer {
  HWND view;
  UINT load;
  const volatile LONG* cancel; // the loader's; null for the clipboard
  LoaderRequest* request;      // the loader's; null for the clipboard
  bool awaitingView;           // an early load: view and load are not known yet
  int encoding;                // the lines' (ENCODING_DETECT: each line's own)
  BlockAllocator allocate;     // the carver's blocks come from it
  LineCarver carver;
  BeyondQueue* beyond;  // a UTF-16 text's characters beyond code page 932; null for others
  LineBatch* batch;     // being filled; null between batches
  LineRecord* last;     // the load's line before the next one; null before the first
  ColumnLayout* layout; // the newest layout offered; null: the receiver counts
  size_t batchBytes;    // text bytes in it
  DWORD batchStarted;
  DetectionContext context;
  bool sentAny;      // a batch was queued
  bool deliveredAny; // a batch reached the receiver
  int32_t delivered; // batches that did
  bool ended;        // memory ran out or nobody receives: nothing more is sent
  bool dropped;      // nobody receives: what is queued can never be sent
  // The queue, shared with the counting threads: the lock guards its links and every move of a
  // batch out of kWaiting; the rest of a batch belongs to whoever moved it.
  CRITICAL_SECTION lock;
  Queued* head; // the oldest batch not yet sent
  Queued** tail;
  int32_t waiting;     // batches in kWaiting with a layout
  int32_t queued;      // batches in the queue
  int32_t queuedLines; // lines in them
  HANDLE work;         // manual reset: set while a batch waits to be counted
  HANDLE counted;      // auto reset: a batch was counted
  volatile LONG stop;  // the counting threads leave
  HANDLE counters[kMostCounters];
  LineBatch* discarded; // never to be sent: freed with the producer
  int counterCount;
  int mostCounters;
};

bool Cancelled(const Producer& p) { return p.cancel && *p.cancel != 0; }

// `request` null: the clipboard's text, split on the thread of its view.
void StartProducer(Producer& p, LoaderRequest* request, HWND view, UINT load,
                   BlockAllocator allocate) {
  p.view = view;
  p.load = load;
  p.request = request;
  p.cancel = request ? &request->cancel : nullptr;
  p.awaitingView = request && request->attached == 0;
  p.encoding = ENCODING_DETECT;
  p.allocate = allocate;
  StartCarving(p.carver, allocate);
  p.beyond = nullptr;
  p.batch = nullptr;
  p.last = nullptr;
  p.layout = nullptr;
  p.batchBytes = 0;
  p.batchStarted = 0;
  StartDetection(p.context);
  p.sentAny = false;
  p.deliveredAny = false;
  p.delivered = 0;
  p.ended = false;
  p.dropped = false;
  InitializeCriticalSection(&p.lock);
  p.head = nullptr;
  p.tail = &p.head;
  p.waiting = 0;
  p.queued = 0;
  p.queuedLines = 0;
  p.stop = 0;
  p.counterCount = 0;
  p.mostCounters = 0;
  p.discarded = nullptr;
  p.work = p.counted = nullptr;
  if (p.cancel) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const int others = static_cast<int>(system.dwNumberOfProcessors) - 1;
    p.mostCounters = others < 0 ? 0 : others > kMostCounters ? kMostCounters : others;
    p.work = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p.counted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!p.work || !p.counted) p.mostCounters = 0;
  }
}

// Whether the view of the load is known, taking its window and the load's number once it is.
bool ViewKnown(Producer& p) {
  if (!p.awaitingView) return true;
  // The exchange orders the reads of view and load after the user-interface thread's writes.
  if (InterlockedCompareExchange(&p.request->attached, 0, 0) == 0) return false;
  p.view = p.request->view;
  p.load = p.request->load;
  p.awaitingView = false;
  return true;
}

// Waits until the view of an early load is known; false when the load was stopped first.
bool AwaitView(Producer& p) {
  while (!ViewKnown(p) && !Cancelled(p)) WaitForSingleObject(s_resume, kDrainPoll);
  return !Cancelled(p);
}

bool ReceiverHasRoom() { return s_inFlight < kMaxBatchesInFlight && !s_held; }

void WaitForRoom(Producer& p) {
  // The clipboard's receiver runs inside each send; an early load keeps its batches meanwhile.
  if (!p.cancel || !ViewKnown(p)) return;
  while (!Cancelled(p) && !ReceiverHasRoom()) WaitForSingleObject(s_resume, kDrainPoll);
}

// The first batch waiting to be counted, now kCounting; null when there is none.
Queued* TakeCountingWork(Producer& p) {
  EnterCriticalSection(&p.lock);
  Queued* q = p.head;
  while (q && !(q->state == kWaiting && q->layout)) q = q->next;
  if (q) {
    q->state = kCounting;
    --p.waiting;
  }
  if (p.waiting == 0 && p.work) ResetEvent(p.work);
  LeaveCriticalSection(&p.lock);
  return q;
}

// Counts the lines of a batch taken from the queue (a stop leaves the rest uncounted: the batch
// is freed unsent), then hands it back.
void CountQueued(Producer& p, Queued& q) {
  LineBatch& batch = *q.batch;
  const ColumnLayout& layout = *q.layout;
  const bool pad = layout.params.notes && layout.params.pageStep > 0;
  for (int32_t i = 0; i < batch.count; ++i) {
    if (i % kClockEvery == 0 && Cancelled(p)) break;
    LineRecord* record = batch.lines[i];
    record->columns = CountColumns(layout, record->text, record->block);
    // A page break pads to the page step from where it stands in the document: the receiver
    // pads it (PadPageBreaks), the other lines' counts stand.
    if (pad && IsPageBreakLine(record->text)) batch.pageBreaks = true;
  }
  batch.generation = layout.generation;
  InterlockedExchange(&q.state, kCounted);
  if (p.counted) SetEvent(p.counted);
}

DWORD WINAPI CounterThread(LPVOID parameter) {
  Producer& p = *static_cast<Producer*>(parameter);
  while (!p.stop) {
    if (Queued* q = TakeCountingWork(p))
      CountQueued(p, *q);
    else
      WaitForSingleObject(p.work, kDrainPoll);
  }
  return 0;
}

// One more counting thread, while more batches wait than the counting threads take.
void AddCounterIfNeeded(Producer& p) {
  if (p.counterCount >= p.mostCounters || p.waiting <= p.counterCount) return;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, CounterThread, &p, 0, &id);
  if (!thread) {
    p.mostCounters = p.counterCount;
    return;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  p.counters[p.counterCount++] = thread;
}

// The layout the receiver offered last becomes the producer's; the batches that wait to be
// counted are counted with it. One still counted with the layout before is done first, since
// that layout goes.
void TakeOfferedLayout(Producer& p) {
  if (!p.cancel) return;
  void* offered =
      InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&s_offeredLayout), nullptr);
  if (!offered) return;
  ColumnLayout* before = p.layout;
  EnterCriticalSection(&p.lock);
  p.layout = static_cast<ColumnLayout*>(offered);
  bool busy = false;
  for (Queued* q = p.head; q; q = q->next) {
    if (q->state == kWaiting) {
      if (!q->layout) ++p.waiting;
      q->layout = p.layout;
    }
    busy = busy || (q->state == kCounting && q->layout == before);
  }
  if (p.waiting && p.work) SetEvent(p.work);
  LeaveCriticalSection(&p.lock);
  while (busy) {
    WaitForSingleObject(p.counted, kDrainPoll);
    busy = false;
    EnterCriticalSection(&p.lock);
    for (Queued* q = p.head; q; q = q->next)
      busy = busy || (q->state == kCounting && q->layout == before);
    LeaveCriticalSection(&p.lock);
  }
  FreeBlock(before);
}

// AwaitView for a loader that has read all it may before its view is known: it counts the
// batches that wait meanwhile, as the counting threads do, once a layout is offered.
bool AwaitViewCounting(Producer& p) {
  while (!ViewKnown(p) && !Cancelled(p)) {
    TakeOfferedLayout(p);
    AddCounterIfNeeded(p);
    if (Queued* q = TakeCountingWork(p))
      CountQueued(p, *q);
    else
      WaitForSingleObject(s_resume, kDrainPoll);
  }
  return !Cancelled(p);
}

// A batch that will never be sent is freed with the producer, once no counting thread is left:
// later batches, which they may be counting, can hold lines carved in its blocks.
void Discard(Producer& p, LineBatch* batch) {
  batch->next = p.discarded;
  p.discarded = batch;
}

// Hands a batch to the receiver; it belongs to the receiver once sent.
void Deliver(Producer& p, LineBatch* batch) {
  if (p.request && p.request->atBatch) p.request->atBatch(p.load, p.delivered);
  // Counted before the send: the receiver may handle the batch before the send returns.
  if (p.cancel) InterlockedIncrement(&s_inFlight);
  const WPARAM command = MAKEWPARAM(ID_LINE_LOADED, p.load);
  if (!SendNotifyMessageA(p.view, WM_COMMAND, command, reinterpret_cast<LPARAM>(batch))) {
    if (p.cancel) InterlockedDecrement(&s_inFlight);
    Discard(p, batch); // no receiver: nobody else will free it, nor its blocks
    StartCarving(p.carver, p.allocate);
    p.ended = p.dropped = true;
    return;
  }
  p.deliveredAny = true;
  ++p.delivered;
  // The receiver runs inside the send on its own thread; if it dropped the load there, the
  // blocks carried so far may be gone, and nothing more may be carved into them.
  if (!p.cancel && !IsCurrentLoad(p.load)) {
    StartCarving(p.carver, p.allocate);
    p.ended = p.dropped = true;
  }
}

// Sends the batches at the head of the queue that are counted, or that nothing can count (no
// layout was offered: the receiver counts them). With `all` every batch goes: this thread
// counts what no counting thread has taken and waits for the rest; otherwise it counts when
// more batches wait than the counting threads can take, and until the first batch is sent (it
// fills the first columns). Nothing is sent before the view is known (an early load with too
// many lines queued waits for it here), nor once the load is stopped or nobody receives.
void SendQueued(Producer& p, bool all) {
  TakeOfferedLayout(p);
  if (!ViewKnown(p)) {
    // Before the view, the batches are counted as soon as there is a layout.
    AddCounterIfNeeded(p);
    if (p.queuedLines <= kMostQueuedLines || !AwaitViewCounting(p)) return;
  }
  while (!p.dropped && !Cancelled(p)) {
    while (Queued* q = p.head) {
      if (q->state != kCounted && (q->layout || p.layout)) break;
      WaitForRoom(p);
      if (p.dropped || Cancelled(p)) return; // what is queued is freed with the producer
      EnterCriticalSection(&p.lock);
      p.head = q->next;
      if (!p.head) p.tail = &p.head;
      --p.queued;
      p.queuedLines -= q->batch->count;
      LeaveCriticalSection(&p.lock);
      LineBatch* batch = q->batch;
      FreeBlock(q);
      Deliver(p, batch);
    }
    if (!p.head || p.dropped || Cancelled(p)) return;
    AddCounterIfNeeded(p);
    // A queue this long waits for the receiver rather than grow: the splitting pauses.
    const bool behind = p.queued > kMostQueued || p.queuedLines > kMostQueuedLines;
    const bool waitHere = all || behind || !p.deliveredAny;
    if (!waitHere && p.waiting <= p.counterCount) return;
    if (Queued* q = TakeCountingWork(p))
      CountQueued(p, *q);
    else if (waitHere)
      WaitForSingleObject(p.counted, kDrainPoll);
    else
      return;
  }
}

// The batch being filled joins the queue. Without memory for its place there, it is counted and
// sent after everything before it.
void SendBatch(Producer& p) {
  LineBatch* batch = p.batch;
  if (!batch) return;
  p.batch = nullptr;
  p.batchBytes = 0;
  p.sentAny = true;
  auto q = static_cast<Queued*>(AllocBlock(sizeof(Queued)));
  if (!q) {
    if (AwaitView(p)) SendQueued(p, true);
    if (p.dropped || Cancelled(p) || p.head) {
      Discard(p, batch);
      return;
    }
    TakeOfferedLayout(p);
    Queued alone{nullptr, batch, p.layout, kCounting};
    if (alone.layout) CountQueued(p, alone);
    WaitForRoom(p);
    Deliver(p, batch);
    return;
  }
  q->batch = batch;
  EnterCriticalSection(&p.lock);
  q->layout = p.layout;
  q->state = kWaiting;
  *p.tail = q;
  p.tail = &q->next;
  ++p.queued;
  p.queuedLines += batch->count;
  if (q->layout) {
    ++p.waiting;
    if (p.work) SetEvent(p.work);
  }
  LeaveCriticalSection(&p.lock);
  SendQueued(p, false);
}

// The load is over: the counting threads leave, and whatever could not be sent is freed; later
// batches may hold lines carved in earlier batches' blocks, so they all go together.
void EndProducer(Producer& p) {
  p.stop = 1;
  if (p.work) SetEvent(p.work);
  for (int i = 0; i < p.counterCount; ++i) {
    WaitForSingleObject(p.counters[i], INFINITE);
    CloseHandle(p.counters[i]);
  }
  p.counterCount = 0;
  while (Queued* q = p.head) {
    p.head = q->next;
    FreeLineBatch(q->batch);
    FreeBlock(q);
  }
  p.tail = &p.head;
  while (LineBatch* batch = p.discarded) {
    p.discarded = batch->next;
    FreeLineBatch(batch);
  }
  FreeLineBatch(p.batch);
  p.batch = nullptr;
  FreeBlock(p.layout);
  p.layout = nullptr;
  if (p.work) CloseHandle(p.work);
  if (p.counted) CloseHandle(p.counted);
  p.work = p.counted = nullptr;
  DeleteCriticalSection(&p.lock);
}

// Memory ran out for the next line: the load stops at this line boundary, and the batch of the
// lines before it says so.
void EndForMemory(Producer& p) {
  if (p.ended) return;
  if (!p.batch) p.batch = NewLineBatch(1);
  if (p.batch) {
    p.batch->memoryRanOut = true;
    SendBatch(p);
  }
  p.ended = true;
}

LineBatch* StartBatch(Producer& p, int32_t room) {
  p.batch = NewLineBatch(room);
  p.batchStarted = GetTickCount();
  return p.batch;
}

// Takes one split line into the current batch; false when the load must end here (memory ran
// out: the lines before this one are sent, marked so). `at` is where the line begins in the text,
// which the characters of the producer's queue are told by.
bool TakeLine(Producer& p, char* begin, char* end, size_t remaining, size_t at = 0) {
  if (p.ended) return false;
  if (!p.batch) StartBatch(p, p.sentAny ? kBatchRoom : kFirstBatchLines);
  LineBatch* batch = p.batch;
  if (batch && batch->count == batch->capacity && !GrowLineBatch(*batch, kMostBatchLines)) {
    SendBatch(p);
    if (p.ended) return false;
    batch = StartBatch(p, kBatchRoom);
  }
  LineRecord* record = batch ? CarveLine(p.carver, *batch, begin, end, p.encoding, &p.context,
                                         remaining, p.beyond, at)
                             : nullptr;
  if (!record) {
    EndForMemory(p);
    return false;
  }
  // The block a line opens in follows from the line before it. A line the same as the one
  // before it in the batch shares its record, unless where it stands decides its columns (a
  // page break).
  record->block = OpeningBlockAfter(p.last);
  if (p.last && batch->count >= 2 && batch->lines[batch->count - 2] == p.last &&
      record->block == p.last->block && !IsPageBreakLine(record->text) &&
      SameAsLineBefore(p.carver, *batch))
    record = p.last;
  p.last = record;
  p.batchBytes += static_cast<size_t>(end - begin);
  // The first batch goes when it can fill the first columns; later ones when they are due and
  // the receiver has room, or when they are full whatever the receiver does.
  const int32_t count = batch->count;
  bool due;
  if (!p.sentAny)
    due = count >= kFirstBatchLines;
  else
    due = count % kClockEvery == 0 && GetTickCount() - p.batchStarted >= kBatchInterval;
  const bool full = count >= kMostBatchLines || p.batchBytes >= kMostBatchBytes;
  if (full || (due && (!p.cancel || !ViewKnown(p) || ReceiverHasRoom()))) SendBatch(p);
  return !p.ended;
}

// The last batch of a load that reached its end; what waits in the queue is sent after
// (SendQueued), once the text is let go of.
void FinishProducer(Producer& p) {
  if (!p.ended) SendBatch(p);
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
};

// Raw bytes of the text, at most `want`, appended at `to`; 0 at the end or on a failure. An
// archive's text is asked for more even when `want` is 0: only the inflater can tell whether
// its data ends where the directory says, with the right CRC.
DWORD ReadRaw(TextSource& source, char* to, DWORD want) {
  if (!source.zip) {
    DWORD got = 0;
    if (want == 0 || !ReadFile(source.file, to, want, &got, nullptr)) return 0; // as the end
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
    EndForMemory(p);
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
      if (!TakeLine(p, b.bytes + begin, b.bytes + end, left + (b.have - i), at(begin))) break;
      continue;
    }
    if (Refill(b, s, i, source, left, &outOfMemory)) {
      // Whether the text is UTF-16 is known from its first bytes on.
      p.encoding = LineEncoding(source, requested);
      if (source.utf16 > 0) p.beyond = &source.beyond;
      continue;
    }
    if (outOfMemory) {
      EndForMemory(p);
    } else if (!Cancelled(p)) {
      FinishSplitting(s, b.have, &begin, &end);
      if (TakeLine(p, b.bytes + begin, b.bytes + end, 0, at(begin)) && !Cancelled(p))
        FinishProducer(p);
    }
    break;
  }
  FreeLineBatch(p.batch);
  p.batch = nullptr;
  HeapFree(GetProcessHeap(), 0, b.bytes);
  return source.failure;
}

// Opens the request's file as a text source: the file itself, or its archive's text entry. The
// capacity is the text's size in bytes before any UTF-16 conversion. False when nothing can be
// read (a missing file is an empty document, as before); *failure tells an archive's refusal.
bool OpenSource(const LoaderRequest* request, TextSource& source, size_t* capacity,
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

void CloseSource(TextSource& source) {
  FreeBeyondQueue(source.beyond);
  EndInflating(source.inflater);
  if (source.input) HeapFree(GetProcessHeap(), 0, source.input);
  source.input = nullptr;
  if (source.file != INVALID_HANDLE_VALUE) CloseHandle(source.file);
  source.file = INVALID_HANDLE_VALUE;
}

void SendLoadFailed(HWND view, UINT load, ZipStatus status) {
  SendNotifyMessageA(view, WM_COMMAND, MAKEWPARAM(ID_LOAD_FAILED, load),
                     static_cast<LPARAM>(ZipStatusMessage(status)));
}

DWORD WINAPI LoaderThread(LPVOID parameter) {
  LoaderRequest* request = static_cast<LoaderRequest*>(parameter);
  TextSource source;
  size_t size = 0;
  ZipStatus failure = ZIP_OK;
  Producer p;
  StartProducer(p, request, request->view, request->load, request->allocate);
  if (OpenSource(request, source, &size, &failure)) {
    // A UTF-16 text arrives in Shift_JIS and is copied.
    const int requested = request->encoding > 0 ? request->encoding : ENCODING_DETECT;
    p.encoding = requested;
    failure = ReadAndSplit(p, source, size, requested);
    CloseSource(source);
    // What waits is sent, an early load's once its view is known (counted meanwhile); a load
    // that ran out of memory says so in its last batch.
    if (AwaitViewCounting(p)) SendQueued(p, true);
    // What arrived before an archive's failure is kept, and the reason told.
    if (!p.ended && AwaitView(p)) {
      if (failure != ZIP_OK) SendLoadFailed(p.view, p.load, failure);
      SendLoadDone(p.view, p.load);
    }
  } else if (failure != ZIP_OK && AwaitView(p)) {
    // The archive was refused after all (it changed since it was opened, or is reloaded): the
    // user is told why, and the load ends with nothing read.
    // ID_LOAD_FAILED has marked the document incomplete already.
    SendLoadFailed(p.view, p.load, failure);
    SendLoadDone(p.view, p.load);
  }
  EndProducer(p);
  CloseSource(source);
  InterlockedExchange(&s_running, 0); // the last touch of shared state
  return 0;
}

// Closes the handle of a loader that ended by itself; the thread may still be leaving, which
// the wait covers.
void ReapFinishedLoader() {
  if (!s_thread || s_running) return;
  WaitForSingleObject(s_thread, INFINITE);
  CloseHandle(s_thread);
  s_thread = nullptr;
}

} // namespace

void SetLineAllocator(BlockAllocator allocate) {
  s_lineAllocator = allocate ? allocate : AllocBlock;
}

void SetLoadBatchHook(LoadBatchHook hook) { s_batchHook = hook; }

bool IsLoadNumber(UINT code) { return code >= kFirstLoadNumber && code <= kLastLoadNumber; }

void SetLoaderEncoding(int encoding) {
  s_encoding = encoding > 0 && encoding <= ENCODING_UTF16BE ? encoding : ENCODING_DETECT;
}

int LoaderEncoding() { return s_encoding; }

bool IsCurrentLoad(UINT code) { return IsLoadNumber(code) && code == s_currentLoad; }

bool LoaderRunning() { return s_thread != nullptr && s_running != 0 && !s_early; }

bool EarlyLoaderWaiting() { return s_thread != nullptr && s_early; }

namespace {

// The load's number is the next one, and its notifications go to `view`; nothing of it is in
// flight yet.
void NumberLoad(HWND view) {
  s_request.view = view;
  s_currentLoad = NextLoadNumber(s_currentLoad);
  s_request.load = s_currentLoad;
  s_flowLoad = s_currentLoad;
  InterlockedExchange(&s_inFlight, 0);
}

// Starts the loader thread on `path`; a null view: an early load, which waits for its view.
void LaunchLoader(HWND view, const char* path) {
  if (!s_resume) s_resume = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!s_resume) return;
  ResetEvent(s_resume);
  EndHold();

  s_request.cancel = 0;
  s_request.allocate = s_lineAllocator;
  s_request.atBatch = s_batchHook;
  CopyPath(s_request.path, path ? path : "");
  s_request.encoding = s_encoding;
  if (view) {
    NumberLoad(view);
    s_request.attached = 1;
  } else {
    s_request.view = nullptr;
    s_request.load = 0;
    s_request.attached = 0;
  }

  InterlockedExchange(&s_running, 1);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, LoaderThread, &s_request, CREATE_SUSPENDED, &id);
  if (!thread) {
    InterlockedExchange(&s_running, 0);
    return;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  s_yielding = false;
  s_thread = thread;
  s_early = view == nullptr;
  ResumeThread(thread);
}

// Stops the loader thread and waits for it.
void EndLoaderThread() {
  if (s_running) {
    InterlockedExchange(&s_request.cancel, 1);
    if (s_resume) SetEvent(s_resume);
  }
  WaitForSingleObject(s_thread, INFINITE);
  CloseHandle(s_thread);
  s_thread = nullptr;
  InterlockedExchange(&s_running, 0);
}

} // namespace

void StartEarlyLoader(const char* path) {
  if (s_thread) return;
  LaunchLoader(nullptr, path);
}

void EndEarlyLoader() {
  if (!s_early) return;
  s_early = false;
  EndLoaderThread();
}

void StartLoader(HWND view, const char* path) {
  if (s_early) {
    // The early load is this one when it reads the same file in the same way.
    if (lstrcmpA(s_request.path, path ? path : "") == 0 && s_request.encoding == s_encoding &&
        s_request.allocate == s_lineAllocator && s_request.atBatch == s_batchHook) {
      s_early = false;
      EndHold();
      NumberLoad(view);
      InterlockedExchange(&s_request.attached, 1);
      SetEvent(s_resume);
      return;
    }
    EndEarlyLoader();
  }
  if (LoaderRunning()) return;
  ReapFinishedLoader();
  LaunchLoader(view, path);
}

void StopLoader() {
  // An early load waits for the opening that takes it, which resets the document first.
  if (s_thread && !s_early) EndLoaderThread();
  EndHold();
  // Whatever the stopped load sent and is still queued must not reach a line list, nor count
  // as in flight.
  s_currentLoad = NextLoadNumber(s_currentLoad);
  s_flowLoad = 0;
  InterlockedExchange(&s_inFlight, 0);
}

void SetLoaderYield(BOOL yield) {
  if (!LoaderRunning()) return;
  // Changing a priority is a system call that costs more than appending a short line; it is
  // made only when the priority actually changes.
  if ((yield != FALSE) == s_yielding) return;
  if (SetThreadPriority(s_thread, yield ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_BELOW_NORMAL))
    s_yielding = yield != FALSE;
}

void OfferLayoutToLoader(const ColumnLayout& layout) {
  // The walk reads the tables only; the kinsoku strings stay the view's and are not handed over.
  auto copy = static_cast<ColumnLayout*>(AllocBlock(sizeof(ColumnLayout)));
  if (copy) {
    *copy = layout;
    copy->params.startSet = nullptr;
    copy->params.endSet = nullptr;
  }
  FreeBlock(InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&s_offeredLayout), copy));
  // A loader waiting for its view counts with it at once.
  if (s_resume) SetEvent(s_resume);
}

UINT CurrentLoadNumber() {
  if (!IsLoadNumber(s_currentLoad)) s_currentLoad = NextLoadNumber(s_currentLoad);
  return s_currentLoad;
}

void BatchNotificationHandled(UINT code) {
  if (!IsLoadNumber(code) || code != s_flowLoad) return;
  if (InterlockedDecrement(&s_inFlight) <= 0) {
    InterlockedExchange(&s_inFlight, 0);
    SetLoaderYield(FALSE); // nothing of the loader's waits any more: reading may go on
  }
  // Let waiting input, posted commands and painting go first when there are any: a thread timer
  // fires only after them.
  const DWORD waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_PAINT));
  if (waiting != 0 && LoaderRunning()) {
    InterlockedExchange(&s_held, 1);
    if (!s_resumeTimer) s_resumeTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ResumeAfterInput);
    if (s_resumeTimer) return;
    InterlockedExchange(&s_held, 0); // no timer to end the hold: do not hold at all
  }
  if (s_resume) SetEvent(s_resume);
}

namespace {

// Which of the two text formats the clipboard's owner put there: formats enumerate in the order
// they were placed, and the system's synthesized ones after them. 0 when there is neither.
UINT OriginalTextFormat() {
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
    if (format == CF_TEXT || format == CF_UNICODETEXT) return format;
  return 0;
}

// The CF_TEXT bytes up to the first NUL (or the whole block) in a private copy with a spare
// byte, so that the clipboard's own data is never changed. Null when there are none.
char* CopyClipboardBytes(size_t* n) {
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return nullptr;
  const SIZE_T size = GlobalSize(data);
  const char* text = size ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  if (!text) return nullptr;
  const void* nul = std::memchr(text, 0, size);
  *n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, *n + 1));
  if (copy) std::memcpy(copy, text, *n);
  GlobalUnlock(data);
  return copy;
}

// The CF_UNICODETEXT up to the first NUL, in UTF-8 with a spare byte. A lone surrogate becomes
// U+FFFD, which, like every character that code page 932 lacks, is shown as 〓.
char* CopyClipboardUnicodeAsUtf8(size_t* n) {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return nullptr;
  const SIZE_T size = GlobalSize(data) / sizeof(WCHAR);
  const WCHAR* text = size ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
  if (!text) return nullptr;
  SIZE_T length = 0;
  while (length < size && text[length]) ++length;
  char* copy = nullptr;
  // Three bytes of UTF-8 at most per UTF-16 unit; the length stays far below INT_MAX in practice,
  // and a text that does not is refused rather than cut.
  if (length <= 0x10000000) {
    const int units = static_cast<int>(length);
    const int bytes =
        units ? WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr) : 0;
    if (units == 0 || bytes > 0) {
      copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bytes) + 1));
      if (copy && bytes &&
          WideCharToMultiByte(CP_UTF8, 0, text, units, copy, bytes, nullptr, nullptr) != bytes) {
        HeapFree(GetProcessHeap(), 0, copy);
        copy = nullptr;
      }
      *n = static_cast<size_t>(bytes);
    }
  }
  GlobalUnlock(data);
  return copy;
}

} // namespace

void ImportClipboardText(HWND view) {
  if (!OpenClipboard(nullptr)) return;
  DetectionContext context;
  StartDetection(context);
  size_t n = 0;
  char* copy = nullptr;
  if (OriginalTextFormat() == CF_UNICODETEXT) {
    // Unicode text is read as UTF-8 is, so that a character outside code page 932 shows as 〓
    // and not as the "?" of the system's own conversion to CF_TEXT.
    copy = CopyClipboardUnicodeAsUtf8(&n);
    context.utf8Document = true;
  } else {
    copy = CopyClipboardBytes(&n);
  }
  CloseClipboard();
  if (!copy) return;
  // The view belongs to this thread: each send runs the receiver before it returns.
  Producer p;
  StartProducer(p, nullptr, view, CurrentLoadNumber(), s_lineAllocator);
  p.context = context;
  bool whole = true;
  SplitBuffer(copy, n, [&](char* begin, char* end) {
    whole = whole && TakeLine(p, begin, end, n - static_cast<size_t>(end - copy));
  });
  if (whole) FinishProducer(p);
  SendQueued(p, true);
  EndProducer(p);
  if (whole && !p.ended) SendLoadDone(view, p.load);
  HeapFree(GetProcessHeap(), 0, copy);
}
