// Split lines of one load gathered into batches, the step the loader thread and the clipboard
// import share: each line is carved out of large blocks into the batch being filled, a line the
// same as the one before it in its batch shares that line's record, and a batch is handed on
// when it is due or full.
#pragma once
#include <windows.h>

#include "core/document/LineBatch.h"
#include "core/text/Encoding.h"

// Lines in a batch at most.
constexpr int32_t kMostBatchLines = 65536;

// Where a batcher's batches go.
class BatchTaker {
public:
  // The batch is the taker's from now on. A taker that cannot hand on any more sets the
  // batcher's `ended`.
  virtual void TakeBatch(LineBatch* batch) = 0;
  // Whether a batch that is due, but not full, goes now rather than grow.
  virtual bool TakesDueBatch() = 0;

protected:
  ~BatchTaker() = default;
};

struct LineBatcher {
  int encoding;            // the lines' (ENCODING_DETECT: each line's own)
  BlockAllocator allocate; // the carver's blocks come from it
  LineCarver carver;
  BeyondQueue* beyond;   // a UTF-16 text's characters beyond code page 932; null for others
  LineBatch* batch;      // being filled; null between batches
  LineRecord* last;      // the load's line before the next one; null before the first
  size_t batchBytes;     // text bytes in it
  DWORD batchStarted;
  DetectionContext context;
  bool sentAny; // a batch was handed on
  bool ended;   // memory ran out or nobody receives: nothing more is taken
  bool ranOut;  // memory ran out for the line after the last one taken
};

// `allocate` null: AllocBlock.
void StartBatcher(LineBatcher& b, BlockAllocator allocate);
// Takes one split line into the current batch; false when the load must end here (memory ran
// out: the lines before this one are handed on, and `ranOut` says so). `at` is where the line
// begins in the text, which the characters of the beyond queue are told by; `remaining` is how
// many input bytes are still to come after it.
bool TakeLine(LineBatcher& b, BatchTaker& taker, char* begin, char* end, size_t remaining,
              size_t at = 0);
// Memory ran out for the next line: the lines before it are handed on, and nothing after.
void EndForMemory(LineBatcher& b, BatchTaker& taker);
// The text's end was reached: the last batch is handed on.
void FinishBatches(LineBatcher& b, BatchTaker& taker);
// Frees the batch being filled, if any.
void DropBatch(LineBatcher& b);
