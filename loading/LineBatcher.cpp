// Split lines gathered into batches: the loader's and the clipboard import's common step.
#include "loading/LineBatcher.h"

#include "core/layout/Notes.h"

namespace {

// A batch goes once its first line is this old, or it is full, whichever comes first; while the
// receiver is busy it keeps growing.
constexpr DWORD kBatchInterval = 8;         // ms
constexpr int32_t kFirstBatchLines = 64;    // the first batch goes at once: the first columns
constexpr int32_t kBatchRoom = 1024;        // a new batch's room, doubled as it fills, up to
                                            // kMostBatchLines: then it is full
constexpr size_t kMostBatchBytes = 1 << 20; // so is a batch holding this much text
constexpr int32_t kClockEvery = 256;        // lines between two looks at the clock
// While more than kLargeRest of the text is still to come, a batch is full only at this much
// text: each batch costs the receiver a message and a scroll-bar update, worth saving in a large
// text, while a smaller one keeps its batches small enough for the scrolls between them.
constexpr size_t kMostLargeBatchBytes = 4 << 20;
constexpr size_t kLargeRest = 64 << 20;

LineBatch* StartBatch(LineBatcher& b, int32_t room) {
  b.batch = NewLineBatch(room);
  b.batchStarted = GetTickCount();
  return b.batch;
}

// The batch being filled goes to the taker.
void HandOn(LineBatcher& b, BatchTaker& taker) {
  LineBatch* batch = b.batch;
  if (!batch) return;
  b.batch = nullptr;
  b.batchBytes = 0;
  b.sentAny = true;
  taker.TakeBatch(batch);
}

} // namespace

void StartBatcher(LineBatcher& b, BlockAllocator allocate) {
  b.encoding = ENCODING_DETECT;
  b.allocate = allocate ? allocate : AllocBlock;
  StartCarving(b.carver, b.allocate);
  b.beyond = nullptr;
  b.batch = nullptr;
  b.last = nullptr;
  b.batchBytes = 0;
  b.batchStarted = 0;
  StartDetection(b.context);
  b.sentAny = false;
  b.ended = false;
  b.ranOut = false;
}

void EndForMemory(LineBatcher& b, BatchTaker& taker) {
  if (b.ended) return;
  if (b.batch && b.batch->count > 0) HandOn(b, taker);
  DropBatch(b);
  b.ranOut = true;
  b.ended = true;
}

bool TakeLine(LineBatcher& b, BatchTaker& taker, char* begin, char* end, size_t remaining,
              size_t at) {
  if (b.ended) return false;
  if (!b.batch) StartBatch(b, b.sentAny ? kBatchRoom : kFirstBatchLines);
  LineBatch* batch = b.batch;
  if (batch && batch->count == batch->capacity && !GrowLineBatch(*batch, kMostBatchLines)) {
    HandOn(b, taker);
    if (b.ended) return false;
    batch = StartBatch(b, kBatchRoom);
  }
  LineRecord* record = batch ? CarveLine(b.carver, *batch, begin, end, b.encoding, &b.context,
                                         remaining, b.beyond, at)
                             : nullptr;
  if (!record) {
    EndForMemory(b, taker);
    return false;
  }
  // The block a line opens in follows from the line before it. A line the same as the one
  // before it in the batch, opening in the same block, shares its record.
  record->block = b.last ? NextBlockState(b.last->block, b.last->text) : 0;
  if (b.last && batch->count >= 2 && batch->lines[batch->count - 2] == b.last &&
      record->block == b.last->block && SameAsLineBefore(b.carver, *batch))
    record = b.last;
  b.last = record;
  b.batchBytes += static_cast<size_t>(end - begin);
  // The first batch goes when it can fill the first columns; later ones when they are due and
  // the taker has room, or when they are full whatever the taker does.
  const int32_t count = batch->count;
  bool due;
  if (!b.sentAny)
    due = count >= kFirstBatchLines;
  else
    due = count % kClockEvery == 0 && GetTickCount() - b.batchStarted >= kBatchInterval;
  const size_t mostBytes = remaining > kLargeRest ? kMostLargeBatchBytes : kMostBatchBytes;
  const bool full = count >= kMostBatchLines || b.batchBytes >= mostBytes;
  if (full || (due && taker.TakesDueBatch())) HandOn(b, taker);
  return !b.ended;
}

void FinishBatches(LineBatcher& b, BatchTaker& taker) {
  if (!b.ended) HandOn(b, taker);
}

void DropBatch(LineBatcher& b) {
  FreeLineBatch(b.batch);
  b.batch = nullptr;
}
