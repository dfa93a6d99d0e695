// The counting of a load's batches. Each batch of lines waits in a queue, in text order, until
// its lines' columns are counted under the newest layout, by the thread that queued it or by a
// few threads of the pool's own, and it leaves the queue in that order once counted. The lines of
// a batch are counted alone: the block a line opens in is set as it is carved, and page breaks
// are padded by the receiver, which alone knows where they stand in the document.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct ColumnLayout;
struct ColumnMap;
struct LineBatch;
struct LineList;
class CountingPool;

// Where the pool's threads come from: the system's, at the priority it wants for them.
class ThreadStarter {
public:
  // A thread that runs pool.Work() and ends when it returns; null when none could be made.
  virtual void* StartCounting(CountingPool& pool) noexcept = 0;
  // Waits for a thread StartCounting made to end, and releases it.
  virtual void Join(void* thread) noexcept = 0;

protected:
  ~ThreadStarter() = default;
};

// Counts the batch's lines under `layout` into its columns and tags it with the layout's
// generation. Once *cancel is non-zero (looked at every few hundred lines) it stops, leaving the
// batch untagged.
void CountBatch(const ColumnLayout& layout, LineBatch& batch,
                const std::atomic<int>* cancel) noexcept;

// Counts every line of `lines` into `map`, made to hold as many, under `layout`: a long document
// in batches on a pool of up to `mostThreads` threads from `starter` and the calling thread, the
// page breaks padded after; a short one on the calling thread alone. Tags the map with the
// layout's generation. False when memory ran out, and the map's counts are then not all made.
bool RecountOnThreads(const ColumnLayout& layout, const LineList* lines, ColumnMap* map,
                      ThreadStarter* starter, int mostThreads) noexcept;

class CountingPool {
public:
  static constexpr int kMostThreads = 14;

  // Up to `mostThreads` threads of its own (none without a starter); a non-zero *cancel (may be
  // null) cuts counting short.
  CountingPool(ThreadStarter* starter, int mostThreads, const std::atomic<int>* cancel) noexcept;
  // Its threads leave; the batches still queued, and those discarded, are freed.
  ~CountingPool();
  CountingPool(const CountingPool&) = delete;
  CountingPool& operator=(const CountingPool&) = delete;

  // The layout batches are counted with from now on, made with AllocBlock and owned by the pool
  // from here: the batches that wait are counted with it, and the layout before is freed once no
  // batch is counted with it any more. Without one, batches are not counted (TakeReady hands
  // them over uncounted).
  void UseLayout(ColumnLayout* layout) noexcept;
  bool HasLayout() const noexcept { return layout_ != nullptr; }

  // Puts the batch at the queue's end; false (and nothing queued) without memory for its place.
  bool Queue(LineBatch* batch) noexcept;
  // Whether the oldest batch is counted, or nothing can count it: TakeReady would take it.
  bool ReadyAtHead() const noexcept;
  // Takes the oldest batch off the queue when it is ready; null otherwise, and when the queue is
  // empty. The batch is the caller's.
  LineBatch* TakeReady() noexcept;
  // Counts the first batch that waits, on the calling thread; false when none waits.
  bool CountOne() noexcept;
  // Waits until a batch was counted since the last wait returned, or `ms` have passed.
  void WaitCounted(int ms) noexcept;
  // Starts one more thread of its own while more batches wait than its threads take.
  void AddThreadIfNeeded() noexcept;
  // Counts a batch that could not be queued, with the pool's layout when it has one.
  void CountAlone(LineBatch& batch) noexcept;
  // A batch that will never be handed on is freed with the pool, once no thread of its is left:
  // later batches, which they may be counting, can hold lines carved in its blocks.
  void Discard(LineBatch* batch) noexcept;

  bool Empty() const noexcept { return head_ == nullptr; }
  int32_t Queued() const noexcept { return queued_; }
  int32_t QueuedLines() const noexcept { return queuedLines_; }
  int32_t Waiting() const noexcept;
  int Threads() const noexcept { return threadCount_; }

  // The body of a thread of the pool's (ThreadStarter::StartCounting): counts what waits until
  // the pool ends.
  void Work() noexcept;

private:
  enum State : int { kWaiting, kCounting, kCounted };
  struct Entry {
    Entry* next;
    LineBatch* batch;
    const ColumnLayout* layout; // what it is counted with; null while there is none
    std::atomic<int> state;
  };

  Entry* TakeWorkLocked() noexcept;
  bool CountingWithLocked(const ColumnLayout* layout) const noexcept;
  void Count(Entry& entry) noexcept;

  ThreadStarter* starter_;
  const std::atomic<int>* cancel_;
  int mostThreads_;
  // The lock guards the queue's links, every move of an entry out of kWaiting, the counts and
  // the two signals; the rest of an entry belongs to whoever moved it. Only the thread that
  // queues reads the head and the counts without it.
  mutable std::mutex lock_;
  std::condition_variable work_;    // an entry waits, or the pool ends
  std::condition_variable counted_; // an entry was counted
  bool countedSignal_ = false;
  bool stop_ = false;
  Entry* head_ = nullptr; // the oldest batch not yet taken
  Entry** tail_ = &head_;
  int32_t waiting_ = 0; // entries in kWaiting with a layout
  int32_t queued_ = 0;
  int32_t queuedLines_ = 0;
  ColumnLayout* layout_ = nullptr;
  LineBatch* discarded_ = nullptr;
  void* threads_[kMostThreads] = {};
  int threadCount_ = 0;
};
