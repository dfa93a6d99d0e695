// Carving loaded lines out of large blocks, and appending a batch of them to a line list.
#include "core/document/LineBatch.h"

#include <cstdint>
#include <cstring>

#include "core/text/Encoding.h"
#include "core/document/LineIndex.h"
#include "core/document/LineSplitter.h"
#include "core/text/TextLength.h"

namespace {

// Blocks are this large unless the rest of the input needs less, or one line more.
constexpr size_t kBlockBytes = 1024 * 1024;
// A short text's block, so that a tiny file does not take a megabyte.
constexpr size_t kSmallestBlock = 4096;
constexpr size_t kRecordAlign = alignof(LineRecord);

char* Storage(LineBlock* block) { return reinterpret_cast<char*>(block + 1); }

const char* Storage(const LineBlock* block) { return reinterpret_cast<const char*>(block + 1); }

size_t Room(const LineBlock* block) { return block->recordStart - block->textEnd; }

// What a line of n bytes takes at most: its text with the NUL, one record and the padding that
// keeps the records aligned (and the shared empty text of a new block).
size_t Need(size_t n) { return n + 2 + sizeof(LineRecord) + kRecordAlign; }

// The storage of a block for a line that needs `need` bytes when `remaining` more input bytes
// follow it. The rest of the input mostly bounds its texts (a converted line is longer only for
// the gaiji notes of characters that code page 932 lacks, and its NUL takes the place of its
// terminator); records are guessed at one per eight bytes.
size_t BlockBytes(size_t need, size_t remaining) {
  size_t want = remaining + remaining / 8 + kSmallestBlock;
  if (want > kBlockBytes || want < remaining) want = kBlockBytes;
  if (want < need) want = need;
  return want - want % kRecordAlign;
}

// A spare block with room for `need` and at most twice `want`, taken off the chain; null when
// there is none. A large spare is left for a large rest: the text's last lines take a small block.
LineBlock* TakeSpare(LineCarver& carver, size_t need, size_t want) {
  for (LineBlock** link = &carver.spare; *link; link = &(*link)->next) {
    LineBlock* block = *link;
    if (block->size < need || block->size / 2 > want) continue;
    *link = block->next;
    return block;
  }
  return nullptr;
}

// A block for a line that needs `need` bytes when `remaining` more input bytes follow it: a spare
// of the carver's, or a new one from its allocator.
LineBlock* NewBlock(LineCarver& carver, size_t need, size_t remaining) {
  size_t want = BlockBytes(need, remaining);
  LineBlock* block = TakeSpare(carver, need, want);
  if (block) {
    want = block->size;
  } else {
    if (want > static_cast<size_t>(-1) - sizeof(LineBlock)) return nullptr;
    block = static_cast<LineBlock*>(carver.allocate(sizeof(LineBlock) + want));
    if (!block) return nullptr;
  }
  block->next = nullptr;
  block->size = want;
  // The first byte, zero, is the text of every empty line carved here: texts never change.
  Storage(block)[0] = '\0';
  block->textEnd = 1;
  block->recordStart = want;
  return block;
}

// A block with room for `need` bytes: the carver's current one, or a new one at the end of the
// batch's chain (every block sits in exactly one chain, in the order of its lines). Null, with
// nothing changed, when memory runs out.
LineBlock* BlockWithRoom(LineCarver& carver, LineBatch& batch, size_t need, size_t remaining) {
  if (carver.current && Room(carver.current) >= need) return carver.current;
  LineBlock* block = NewBlock(carver, need, remaining);
  if (!block) return nullptr;
  LineBlock** link = &batch.blocks;
  while (*link) link = &(*link)->next;
  *link = block;
  carver.current = block;
  return block;
}

// The bytes that the queue's notes in the line [at, at + n) add to its n.
size_t NoteBytes(const BeyondQueue& queue, const char* line, size_t at, size_t n) {
  size_t extra = 0;
  for (size_t i = queue.first; i < queue.count && queue.items[i].at < at + n; ++i) {
    const size_t offset = queue.items[i].at - at;
    if (queue.items[i].at < at || offset + 2 > n) continue;
    if (std::memcmp(line + offset, kGetaMark, 2) != 0) continue; // not the 〓 it was
    char note[kMaxCharacterBytes];
    extra += PutCharacter(queue.items[i].cp, note) - 2;
  }
  return extra;
}

// The line [at, at + n) into `text` with the queue's 〓 written as their notes, and a NUL.
void WriteNotes(const BeyondQueue& queue, const char* line, size_t at, size_t n, char* text) {
  size_t from = 0;
  for (size_t i = queue.first; i < queue.count && queue.items[i].at < at + n; ++i) {
    const size_t offset = queue.items[i].at - at;
    if (queue.items[i].at < at || offset < from || offset + 2 > n) continue;
    if (std::memcmp(line + offset, kGetaMark, 2) != 0) continue;
    std::memcpy(text, line + from, offset - from);
    text += offset - from;
    text += PutCharacter(queue.items[i].cp, text);
    from = offset + 2;
  }
  std::memcpy(text, line + from, n - from);
  text[n - from] = '\0';
}

} // namespace

void StartBeyondQueue(BeyondQueue& queue) noexcept {
  queue.items = nullptr;
  queue.first = queue.count = queue.capacity = queue.origin = 0;
}

void PushBeyond(BeyondQueue& queue, size_t at, char32_t cp) noexcept {
  if (queue.count == queue.capacity) {
    // The waiting items move to the front of a block with room for as many again.
    const size_t waiting = queue.count - queue.first;
    const size_t capacity = waiting < 32 ? 64 : 2 * waiting;
    auto items = static_cast<BeyondQueue::Item*>(AllocBlock(sizeof(BeyondQueue::Item) * capacity));
    if (!items) return; // it stays 〓
    if (waiting) std::memcpy(items, queue.items + queue.first, sizeof(BeyondQueue::Item) * waiting);
    FreeBlock(queue.items);
    queue.items = items;
    queue.first = 0;
    queue.count = waiting;
    queue.capacity = capacity;
  }
  queue.items[queue.count++] = BeyondQueue::Item{at, cp};
}

BeyondSink QueueSink(BeyondQueue& queue) noexcept {
  auto put = [](void* context, size_t at, char32_t cp) noexcept {
    auto q = static_cast<BeyondQueue*>(context);
    PushBeyond(*q, q->origin + at, cp);
  };
  return BeyondSink{put, &queue};
}

void FreeBeyondQueue(BeyondQueue& queue) noexcept {
  FreeBlock(queue.items);
  StartBeyondQueue(queue);
}

void StartCarving(LineCarver& carver, BlockAllocator allocate, LineBlock* spare) noexcept {
  carver.current = nullptr;
  carver.allocate = allocate ? allocate : AllocBlock;
  carver.spare = spare;
  carver.lastBlock = nullptr;
  carver.lastTextEnd = carver.lastRecordStart = 0;
  carver.lastText = carver.beforeText = nullptr;
  carver.lastLength = carver.beforeLength = 0;
}

LineBlock* TakeSpareBlocks(LineCarver& carver) noexcept {
  LineBlock* chain = carver.spare;
  carver.spare = nullptr;
  return chain;
}

LineBlock* TrimSpareBlocks(LineBlock* chain, size_t bytes) noexcept {
  LineBlock* kept = nullptr;
  LineBlock** tail = &kept;
  size_t held = 0;
  while (chain) {
    LineBlock* next = chain->next;
    if (chain->size <= bytes - held) {
      held += chain->size;
      *tail = chain;
      tail = &chain->next;
      *tail = nullptr;
    } else {
      FreeBlock(chain);
    }
    chain = next;
  }
  return kept;
}

LineBatch* NewLineBatch(int32_t capacity) noexcept {
  if (capacity < 1) capacity = 1;
  auto batch = static_cast<LineBatch*>(AllocBlock(sizeof(LineBatch)));
  if (!batch) return nullptr;
  batch->lines = static_cast<LineRecord**>(AllocBlock(sizeof(LineRecord*) * capacity));
  batch->columns = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * capacity));
  if (!batch->lines || !batch->columns) {
    FreeBlock(batch->lines);
    FreeBlock(batch->columns);
    FreeBlock(batch);
    return nullptr;
  }
  batch->capacity = capacity;
  return batch;
}

void FreeLineBatch(LineBatch* batch) noexcept {
  if (!batch) return;
  FreeLineBlocks(batch->blocks);
  FreeBlock(batch->lines);
  FreeBlock(batch->columns);
  FreeBlock(batch);
}

bool GrowLineBatch(LineBatch& batch, int32_t most) noexcept {
  if (batch.capacity >= most) return false;
  const int32_t capacity = batch.capacity > most / 2 ? most : batch.capacity * 2;
  auto lines = static_cast<LineRecord**>(AllocBlock(sizeof(LineRecord*) * capacity));
  auto columns = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * capacity));
  if (!lines || !columns) {
    FreeBlock(lines);
    FreeBlock(columns);
    return false;
  }
  std::memcpy(lines, batch.lines, sizeof(LineRecord*) * batch.count);
  std::memcpy(columns, batch.columns, sizeof(int32_t) * batch.count);
  FreeBlock(batch.lines);
  FreeBlock(batch.columns);
  batch.lines = lines;
  batch.columns = columns;
  batch.capacity = capacity;
  return true;
}

LineRecord* CarveLine(LineCarver& carver, LineBatch& batch, char* begin, char* end, int encoding,
                      DetectionContext* context, size_t remaining, BeyondQueue* beyond,
                      size_t at) noexcept {
  if (batch.count >= batch.capacity) return nullptr;
  // A NUL inside the line is a character of it (ConvertLine writes it as 〓): the line's length
  // is carried, not found by the NUL that ends it.
  const size_t n = LineLengthOf(begin, end);
  TerminateLine(begin, end);

  LineBlock* block = BlockWithRoom(carver, batch, Need(n), remaining);
  if (!block) return nullptr;
  char* text = Storage(block) + block->textEnd;
  // The converters stay within n + 1 bytes unless a UTF-8 line holds characters that code page
  // 932 lacks: it is converted again into the room their gaiji notes need. An empty line too
  // counts in the context, since only the first line can begin with a byte order mark. A line
  // of a UTF-16 text has its notes' characters in the queue, and is copied with them.
  size_t length = 0;
  if (beyond && beyond->first < beyond->count && beyond->items[beyond->first].at < at + n) {
    if (context) ++context->lines; // read as it stands, as ConvertLine reads Shift_JIS
    const size_t extra = NoteBytes(*beyond, begin, at, n);
    LineBlock* wider = extra ? BlockWithRoom(carver, batch, Need(n + extra), remaining) : nullptr;
    if (wider) {
      block = wider;
      text = Storage(block) + block->textEnd;
      WriteNotes(*beyond, begin, at, n, text);
      length = TextLength(text);
    } else {
      std::memcpy(text, begin, n); // without the memory for the notes, 〓
      text[n] = '\0';
      length = n;
    }
  } else if (n || context) {
    const DetectionContext before = context ? *context : DetectionContext{};
    size_t needed = n + 1;
    const int applied = ConvertLine(begin, begin + n, encoding, text, n + 1, &needed, context);
    // Without the memory for that room the line keeps 〓 for those characters.
    LineBlock* wider =
        needed > n + 1 ? BlockWithRoom(carver, batch, Need(needed), remaining) : nullptr;
    if (wider) {
      block = wider;
      text = Storage(block) + block->textEnd;
      if (context) *context = before;
      ConvertLine(begin, begin + n, context ? encoding : applied, text, needed, nullptr, context);
    }
    // A Shift_JIS line without a NUL is its bytes copied: its length is known. A converted line
    // may come out shorter, one holding NULs (each 〓) longer.
    length = applied == ENCODING_SHIFT_JIS && needed == n + 1 ? n : TextLength(text);
  } else {
    text[0] = '\0';
  }
  if (beyond) {
    // Whatever stood in this line is done with, behind a NUL that cut it too.
    const size_t lineEnd = at + static_cast<size_t>(end - begin);
    while (beyond->first < beyond->count && beyond->items[beyond->first].at < lineEnd)
      ++beyond->first;
  }
  carver.lastBlock = block;
  carver.lastTextEnd = block->textEnd;
  carver.lastRecordStart = block->recordStart;
  if (length == 0)
    text = Storage(block); // the block's shared empty text
  else
    block->textEnd += length + 1;
  block->recordStart -= sizeof(LineRecord);
  block->recordStart -= block->recordStart % kRecordAlign;
  auto record = reinterpret_cast<LineRecord*>(Storage(block) + block->recordStart);
  carver.beforeText = carver.lastText;
  carver.beforeLength = carver.lastLength;
  carver.lastText = text;
  carver.lastLength = length;
  record->text = text;
  record->block = 0;
  batch.lines[batch.count++] = record;
  return record;
}

bool SameAsLineBefore(LineCarver& carver, LineBatch& batch) noexcept {
  if (batch.count < 2 || !carver.lastBlock) return false;
  LineRecord* last = batch.lines[batch.count - 1];
  LineRecord* before = batch.lines[batch.count - 2];
  // The lengths are known for the two lines carved last; any other pair is not compared.
  if (last == before || last->text != carver.lastText || before->text != carver.beforeText ||
      carver.lastLength != carver.beforeLength ||
      !SameBytes(last->text, before->text, carver.lastLength))
    return false;
  // The last line's text and record are the newest of their block: taking them back restores it.
  carver.lastBlock->textEnd = carver.lastTextEnd;
  carver.lastBlock->recordStart = carver.lastRecordStart;
  carver.lastBlock = nullptr;
  carver.lastText = carver.beforeText;
  batch.lines[batch.count - 1] = before;
  return true;
}

ListNode* AppendLineBatch(LineList* lines, LineBatch* batch, int32_t* appended) noexcept {
  *appended = 0;
  if (!batch) return nullptr;
  if (!lines) {
    FreeLineBatch(batch);
    return nullptr;
  }
  ListNode* first = nullptr;
  for (int32_t i = 0; i < batch->count; ++i) {
    ListNode* node = AppendNode(lines, batch->lines[i]);
    if (!node) break;
    if (!first) first = node;
    ++*appended;
  }
  LineIndexAdoptBlocks(lines->index, batch->blocks);
  batch->blocks = nullptr;
  FreeLineBatch(batch);
  return first;
}

const LineBlock* BlockHolding(const LineBlock* chain, const void* p,
                              const LineBlock* hint) noexcept {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p); // any address may be asked about
  auto holds = [a](const LineBlock* b) {
    return a - reinterpret_cast<uintptr_t>(Storage(b)) < b->size;
  };
  if (hint && holds(hint)) return hint;
  for (const LineBlock* b = chain; b; b = b->next)
    if (holds(b)) return b;
  return nullptr;
}

void FreeLineBlocks(LineBlock* chain) noexcept {
  while (chain) {
    LineBlock* next = chain->next;
    FreeBlock(chain);
    chain = next;
  }
}
