// The counting of a load's batches in order of their queue, on the queuing thread and the pool's.
#include "core/layout/CountingPool.h"

#include <chrono>
#include <new>

#include "core/document/LineBatch.h"
#include "core/layout/ColumnBreaker.h"

namespace {
constexpr int32_t kCancelEvery = 256; // lines between two looks at the cancel flag
} // namespace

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
