// The counting of a load's batches in order of their queue, on the queuing thread and the pool's.
#include "core/layout/CountingPool.h"

#include <chrono>
#include <cstring>
#include <new>

#include "core/document/LineBatch.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"

namespace {
constexpr int32_t kCancelEvery = 256; // lines between two looks at the cancel flag
// A relayout's batches: some sixteen for each thread, so that the threads stay busy to the end
// however long the lines, and never so small that queueing costs anything beside the count.
// Documents of fewer lines than two batches are counted on the calling thread.
constexpr int32_t kFewestRecountLines = 256;
constexpr int32_t kMostRecountLines = 8192;
constexpr int32_t kRecountBatchesPerThread = 16;

// The counts of a batch taken off the pool go into the map from line `first` on.
void StoreCounts(ColumnMap* map, int32_t first, const LineBatch& batch) {
  for (int32_t done = 0; done < batch.count;) {
    int32_t room = 0;
    int32_t* at = ColumnsInPlace(map, first + done, &room);
    if (!at) return;
    const int32_t n = room < batch.count - done ? room : batch.count - done;
    std::memcpy(at, batch.columns + done, sizeof(int32_t) * n);
    done += n;
  }
}
} // namespace

bool RecountOnThreads(const ColumnLayout& layout, const LineList* lines, ColumnMap* map,
                      ThreadStarter* starter, int mostThreads) noexcept {
  if (!lines || !map) return false;
  const int32_t count = CountElements(lines);
  if (count < 2 * kFewestRecountLines || !starter || mostThreads <= 0)
    return RecountAllColumns(layout, lines, map, lines);
  int32_t per = count / ((mostThreads + 1) * kRecountBatchesPerThread);
  per = per < kFewestRecountLines ? kFewestRecountLines
        : per > kMostRecountLines ? kMostRecountLines
                                  : per;
  // The pool owns its layout: a copy whose tables the walk reads; the kinsoku strings stay the
  // caller's and are not handed over.
  auto own = static_cast<ColumnLayout*>(AllocBlock(sizeof(ColumnLayout)));
  if (!own || !ResizeColumnMap(map, count)) {
    FreeBlock(own);
    return false;
  }
  *own = layout;
  own->params.startSet = nullptr;
  own->params.endSet = nullptr;
  bool whole = true, pageBreaks = false;
  int32_t stored = 1; // the first line whose count is not in the map yet
  {
    CountingPool pool(starter, mostThreads, nullptr);
    pool.UseLayout(own);
    auto takeCounted = [&] {
      while (LineBatch* batch = pool.TakeReady()) {
        StoreCounts(map, stored, *batch);
        stored += batch->count;
        pageBreaks = pageBreaks || batch->pageBreaks;
        FreeLineBatch(batch);
      }
    };
    // The threads count the first batches while the list is walked for the next.
    for (const ListNode* node = lines->next; node && whole;) {
      LineBatch* batch = NewLineBatch(per);
      if (!batch) {
        whole = false;
        break;
      }
      for (; node && batch->count < batch->capacity; node = node->next) {
        auto record = static_cast<LineRecord*>(node->payload);
        if (!record) {
          whole = false; // no line of a view's list; the plain recount knows it
          break;
        }
        batch->lines[batch->count++] = record;
      }
      if (!whole || !pool.Queue(batch)) {
        FreeLineBatch(batch);
        whole = false;
        break;
      }
      pool.AddThreadIfNeeded();
      takeCounted();
    }
    while (whole && !pool.Empty()) {
      takeCounted();
      if (!pool.Empty() && !pool.ReadyAtHead() && !pool.CountOne()) pool.WaitCounted(2);
    }
  } // the pool's threads end here, and what it still holds is freed
  if (!whole || stored != count + 1) return false;
  ColumnsChangedFrom(map, 1);
  if (pageBreaks) PadPageBreaks(layout, lines, map, lines->next);
  SetColumnMapGeneration(map, layout.generation);
  return true;
}

void CountBatch(const ColumnLayout& layout, LineBatch& batch,
                const std::atomic<int>* cancel) noexcept {
  const bool pad = layout.params.notes && layout.params.pageStep > 0;
  for (int32_t i = 0; i < batch.count; ++i) {
    if (i % kCancelEvery == 0 && cancel && cancel->load(std::memory_order_relaxed) != 0) return;
    const LineRecord* record = batch.lines[i];
    // A line sharing the record before it counts alike; a page break pads to the page step from
    // where it stands in the document: the receiver pads it (PadPageBreaks), the other lines'
    // counts stand.
    if (i > 0 && record == batch.lines[i - 1]) {
      batch.columns[i] = batch.columns[i - 1];
      continue;
    }
    batch.columns[i] = CountColumns(layout, record->text, record->block);
    if (pad && IsPageBreakLine(record->text)) batch.pageBreaks = true;
  }
  batch.generation = layout.generation;
}

CountingPool::CountingPool(ThreadStarter* starter, int mostThreads,
                           const std::atomic<int>* cancel) noexcept
    : starter_(starter), cancel_(cancel),
      mostThreads_(!starter || mostThreads < 0 ? 0
                   : mostThreads > kMostThreads ? kMostThreads
                                                : mostThreads) {}

CountingPool::~CountingPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  work_.notify_all();
  for (int i = 0; i < threadCount_; ++i) starter_->Join(threads_[i]);
  threadCount_ = 0;
  while (Entry* entry = head_) {
    head_ = entry->next;
    FreeLineBatch(entry->batch);
    entry->~Entry();
    FreeBlock(entry);
  }
  tail_ = &head_;
  while (LineBatch* batch = discarded_) {
    discarded_ = batch->next;
    FreeLineBatch(batch);
  }
  FreeBlock(layout_);
  layout_ = nullptr;
}

bool CountingPool::CountingWithLocked(const ColumnLayout* layout) const noexcept {
  for (const Entry* entry = head_; entry; entry = entry->next)
    if (entry->state.load(std::memory_order_relaxed) == kCounting && entry->layout == layout)
      return true;
  return false;
}

void CountingPool::UseLayout(ColumnLayout* layout) noexcept {
  if (!layout) return;
  ColumnLayout* before = layout_;
  std::unique_lock<std::mutex> hold(lock_);
  layout_ = layout;
  for (Entry* entry = head_; entry; entry = entry->next) {
    if (entry->state.load(std::memory_order_relaxed) != kWaiting) continue;
    if (!entry->layout) ++waiting_;
    entry->layout = layout;
  }
  if (waiting_ > 0) work_.notify_all();
  // A batch still counted with the layout before is done first, since that layout goes.
  counted_.wait(hold, [&] { return !CountingWithLocked(before); });
  hold.unlock();
  FreeBlock(before);
}

bool CountingPool::Queue(LineBatch* batch) noexcept {
  void* place = AllocBlock(sizeof(Entry));
  if (!place) return false;
  Entry* entry = new (place) Entry{nullptr, batch, nullptr, {kWaiting}};
  {
    std::lock_guard<std::mutex> hold(lock_);
    entry->layout = layout_;
    *tail_ = entry;
    tail_ = &entry->next;
    ++queued_;
    queuedLines_ += batch->count;
    if (entry->layout) ++waiting_;
  }
  if (entry->layout) work_.notify_one();
  return true;
}

bool CountingPool::ReadyAtHead() const noexcept {
  const Entry* entry = head_;
  return entry &&
         (entry->state.load(std::memory_order_acquire) == kCounted || (!entry->layout && !layout_));
}

LineBatch* CountingPool::TakeReady() noexcept {
  if (!ReadyAtHead()) return nullptr;
  Entry* entry = head_;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Uncounted and without a layout it is still kWaiting, and counts as no work.
    head_ = entry->next;
    if (!head_) tail_ = &head_;
    --queued_;
    queuedLines_ -= entry->batch->count;
  }
  LineBatch* batch = entry->batch;
  entry->~Entry();
  FreeBlock(entry);
  return batch;
}

CountingPool::Entry* CountingPool::TakeWorkLocked() noexcept {
  Entry* entry = head_;
  while (entry && !(entry->state.load(std::memory_order_relaxed) == kWaiting && entry->layout))
    entry = entry->next;
  if (entry) {
    entry->state.store(kCounting, std::memory_order_relaxed);
    --waiting_;
  }
  return entry;
}

void CountingPool::Count(Entry& entry) noexcept {
  CountBatch(*entry.layout, *entry.batch, cancel_);
  entry.state.store(kCounted, std::memory_order_release);
  {
    std::lock_guard<std::mutex> hold(lock_);
    countedSignal_ = true;
  }
  counted_.notify_all();
}

bool CountingPool::CountOne() noexcept {
  Entry* entry;
  {
    std::lock_guard<std::mutex> hold(lock_);
    entry = TakeWorkLocked();
  }
  if (!entry) return false;
  Count(*entry);
  return true;
}

void CountingPool::WaitCounted(int ms) noexcept {
  std::unique_lock<std::mutex> hold(lock_);
  counted_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return countedSignal_; });
  countedSignal_ = false;
}

int32_t CountingPool::Waiting() const noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  return waiting_;
}

void CountingPool::AddThreadIfNeeded() noexcept {
  if (threadCount_ >= mostThreads_ || Waiting() <= threadCount_) return;
  void* thread = starter_->StartCounting(*this);
  if (!thread) {
    mostThreads_ = threadCount_; // the system has no more to give
    return;
  }
  threads_[threadCount_++] = thread;
}

void CountingPool::CountAlone(LineBatch& batch) noexcept {
  if (layout_) CountBatch(*layout_, batch, cancel_);
}

void CountingPool::Discard(LineBatch* batch) noexcept {
  batch->next = discarded_;
  discarded_ = batch;
}

void CountingPool::Work() noexcept {
  for (;;) {
    Entry* entry;
    {
      std::unique_lock<std::mutex> hold(lock_);
      work_.wait(hold, [&] { return stop_ || waiting_ > 0; });
      if (stop_) return;
      entry = TakeWorkLocked();
    }
    if (entry) Count(*entry);
  }
}
