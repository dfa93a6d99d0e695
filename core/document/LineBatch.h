// Loaded lines carved out of large blocks, and the batches in which the loader hands them over.
// A block holds line texts from its start upwards and line records from its end downwards, so a
// line costs its text and one record, and no allocation of its own. A batch is a run of
// consecutive lines of one load. Each block travels with the batch whose line first used it;
// the line list that appends the batch adopts the block and frees it with the document.
//
// The producer may go on carving into its current block after the batch that carries it was
// handed over, so a receiver frees the blocks of a load only once that load has stopped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/document/List.h"

struct BeyondSink;
struct DetectionContext;

struct LineBlock {
  LineBlock* next;    // the chain of a batch, or of a line list
  size_t size;        // bytes of storage after this header
  size_t textEnd;     // texts fill [0, textEnd)
  size_t recordStart; // records fill [recordStart, size)
};

struct LineBatch {
  LineRecord** lines;  // the batch's records in text order
  int32_t* columns;    // columns[i]: the columns lines[i] takes, once counted (generation)
  int32_t count;       // lines in the batch
  int32_t capacity;    // room in `lines`
  LineBlock* blocks;   // the blocks first used by these lines; they pass with the batch
  uint32_t generation; // the layout generation the columns were counted under; 0: not counted
  bool pageBreaks;     // counted with the notes on, it holds page breaks: their padding follows
                       // from where they stand in the document, which only the receiver knows
  LineBatch* next;     // the producer's: batches it keeps until they can be sent
};

// The producer's side: the block being carved. It belongs to the batch that first used it.
struct LineCarver {
  LineBlock* current;
  BlockAllocator allocate; // where new blocks come from
  // Blocks of an earlier document, taken before any new one: their pages are in memory already,
  // where a new block's are each faulted in at their first touch. The carver's until taken.
  LineBlock* spare;
  // Where the last line carved went, and the block's ends before it (SameAsLineBefore).
  LineBlock* lastBlock;
  size_t lastTextEnd, lastRecordStart;
  // The texts of the last two lines carved, with their lengths: a line is compared with the one
  // before it only when their lengths agree.
  const char* lastText;
  const char* beforeText;
  size_t lastLength, beforeLength;
};

// `allocate` is AllocBlock when null: a test passes one that runs out. `spare` is a chain of
// blocks no line list holds any more, which the carver takes before it allocates.
void StartCarving(LineCarver& carver, BlockAllocator allocate = AllocBlock,
                  LineBlock* spare = nullptr) noexcept;
// The spare blocks the carver has not taken, which are the caller's again.
LineBlock* TakeSpareBlocks(LineCarver& carver) noexcept;
// Keeps blocks of the chain holding at most `bytes` in all, in its order, and frees the others;
// returns what it kept.
LineBlock* TrimSpareBlocks(LineBlock* chain, size_t bytes) noexcept;

// A new empty batch with room for `capacity` lines; null when memory runs out.
LineBatch* NewLineBatch(int32_t capacity) noexcept;
// Frees a batch that no line list took, with its blocks (and so the texts and records carved
// in them: the producer must not carve into them any more).
void FreeLineBatch(LineBatch* batch) noexcept;
// Doubles a full batch's room, up to `most` lines; false when it cannot grow.
bool GrowLineBatch(LineBatch& batch, int32_t most) noexcept;

// The characters that code page 932 lacks of a text converted from UTF-16, in text order: the 〓
// at byte `at` of the whole converted text stands for `cp`, whose gaiji note CarveLine writes
// there. One that finds no memory here stays 〓.
struct BeyondQueue {
  struct Item {
    size_t at;
    char32_t cp;
  };
  Item* items;
  size_t first; // items[first, count) are waiting
  size_t count;
  size_t capacity;
  size_t origin; // where in the text the converter's next output begins, for QueueSink
};
void StartBeyondQueue(BeyondQueue& queue) noexcept;
void PushBeyond(BeyondQueue& queue, size_t at, char32_t cp) noexcept;
// The UTF-16 converter's sink that queues each character by where its 〓 stands: the queue's
// origin plus the byte the converter tells.
BeyondSink QueueSink(BeyondQueue& queue) noexcept;
void FreeBeyondQueue(BeyondQueue& queue) noexcept;

// Finishes the split line [begin, end) in place (TerminateLine), detects or applies `encoding`,
// and carves its text and record, its columns not counted, into the batch, which must have room. A
// line whose gaiji notes need more room than its length is converted again into that room; without
// the memory for it, it keeps 〓 for those characters. With a queue, the line is Shift_JIS as it
// stands and begins at byte `at` of its text: the queue's 〓 in it become their notes, and the
// items up to its end leave the queue. `remaining` is how many input bytes are still to come
// after this line: new blocks are sized by it. Returns the record, or null when memory ran out,
// in which case nothing was added and the carver is unchanged, so the load can stop at this
// line boundary.
LineRecord* CarveLine(LineCarver& carver, LineBatch& batch, char* begin, char* end, int encoding,
                      DetectionContext* context, size_t remaining, BeyondQueue* beyond = nullptr,
                      size_t at = 0) noexcept;

// When the batch's last line, just carved, holds the same text as the line before it in the
// batch, its text and record go back to their block and the line takes that earlier record:
// runs of empty or repeated lines cost a line list node each. The caller knows whether both lines
// may share one record (the same opening block); records shared so are never freed on their own,
// only with their block. True when the line now shares.
bool SameAsLineBefore(LineCarver& carver, LineBatch& batch) noexcept;

// Appends the batch's lines to the line list, which adopts the batch's blocks (whether or not
// every line could be appended), and frees the batch. Returns the first node appended (null when
// none was) and the number appended in *appended; fewer than the batch's count means memory for
// the list ran out, and the lines after that point are not in it. Without a line list the batch
// is freed whole.
ListNode* AppendLineBatch(LineList* lines, LineBatch* batch, int32_t* appended) noexcept;

// The block of the chain that holds the address, or null. `hint`, a block of the chain, is tried
// first: asked in text order, the records of one block follow one another.
const LineBlock* BlockHolding(const LineBlock* chain, const void* p,
                              const LineBlock* hint = nullptr) noexcept;
void FreeLineBlocks(LineBlock* chain) noexcept;
