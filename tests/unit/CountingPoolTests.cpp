// The counting pool: batches leave in the order they were queued, every line counted as the
// column walk counts it under the layout its batch is tagged with, with threads of its own or
// none, across a change of layout, uncounted without a layout, and cut short by a cancel; what
// is never taken is freed with the pool (ASan proves nothing leaks); a relayout counted on the
// pool's threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Cp932.h"
#include "LayoutFixture.h"
#include "TextLines.h"
#include "core/document/LineBatch.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/CountingPool.h"
#include "core/text/Encoding.h"

namespace {

// Threads of the standard library; `refuse` makes none, as a system out of threads would.
class StdThreads final : public ThreadStarter {
public:
  explicit StdThreads(bool refuse = false) : refuse_(refuse) {}
  void* StartCounting(CountingPool& pool) noexcept override {
    if (refuse_) return nullptr;
    ++started;
    return new std::thread([&pool] { pool.Work(); });
  }
  void Join(void* thread) noexcept override {
    auto* t = static_cast<std::thread*>(thread);
    t->join();
    delete t;
  }
  int started = 0;

private:
  bool refuse_;
};

// Batch `n`: lines of several lengths, a page break among them, tagged by their first bytes.
LineBatch* MakeBatch(int n, LineCarver& carver) {
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) {
    std::string line = std::to_string(n) + ":" + std::to_string(i);
    for (int k = 0; k < (i * 7 + n) % 90; ++k) line += Sjis(k % 5 ? "あ" : "。");
    lines.push_back(line);
  }
  lines.push_back(Sjis("［＃改ページ］"));
  LineBatch* batch = NewLineBatch(static_cast<int32_t>(lines.size()));
  for (const std::string& text : lines) {
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    EXPECT_NE(CarveLine(carver, *batch, bytes.data(), bytes.data() + text.size(),
                        ENCODING_SHIFT_JIS, nullptr, 0),
              nullptr);
  }
  return batch;
}

// A copy made with AllocBlock, as the pool takes it.
ColumnLayout* OwnedLayout(int rows, uint32_t generation, bool notes) {
  auto* layout = static_cast<ColumnLayout*>(AllocBlock(sizeof(ColumnLayout)));
  LayoutParams params{rows, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
  params.notes = notes;
  params.pageStep = notes ? 10 : 0;
  *layout = MakeLayout(params);
  layout->generation = generation;
  return layout;
}

// Queues batches [from, to) as a loader would, each followed by the offer of a thread.
void QueueBatches(CountingPool& pool, LineCarver& carver, int from, int to,
                  std::vector<LineBatch*>& queued) {
  for (int n = from; n < to; ++n) {
    queued.push_back(MakeBatch(n, carver));
    ASSERT_TRUE(pool.Queue(queued.back()));
    pool.AddThreadIfNeeded();
  }
}

// Takes every batch as a loader would: what is ready goes, otherwise this thread counts or
// waits. Returns the batches in the order taken.
std::vector<LineBatch*> TakeAll(CountingPool& pool) {
  std::vector<LineBatch*> taken;
  while (!pool.Empty()) {
    if (LineBatch* batch = pool.TakeReady()) {
      taken.push_back(batch);
      continue;
    }
    pool.AddThreadIfNeeded();
    if (!pool.CountOne()) pool.WaitCounted(100);
  }
  return taken;
}

// Every line counted as the walk counts it under the layout of the batch's generation.
void ExpectCounted(const LineBatch& batch, const std::vector<const ColumnLayout*>& layouts) {
  const ColumnLayout* layout = nullptr;
  for (const ColumnLayout* l : layouts)
    if (l->generation == batch.generation) layout = l;
  ASSERT_NE(layout, nullptr) << "generation " << batch.generation;
  for (int32_t i = 0; i < batch.count; ++i)
    ASSERT_EQ(batch.columns[i], CountColumns(*layout, batch.lines[i]->text)) << i;
  EXPECT_EQ(batch.pageBreaks, layout->params.notes);
}

void FreeAll(std::vector<LineBatch*>& batches) {
  for (LineBatch* batch : batches) FreeLineBatch(batch);
  batches.clear();
}

} // namespace

TEST(CountingPool, BatchesLeaveInOrderCountedUnderTheirLayout) {
  struct Case {
    const char* what;
    int most;
    bool refuse;
    bool notes;
  } cases[] = {
      {"the queuing thread alone", 0, false, false},
      {"one thread of its own", 1, false, true},
      {"four threads of its own", 4, false, false},
      {"a system that has no threads to give", 4, true, true},
  };
  for (const Case& c : cases) {
    StdThreads threads(c.refuse);
    CountingPool pool(&threads, c.most, nullptr);
    ColumnLayout* layout = OwnedLayout(20, 7, c.notes);
    const ColumnLayout copy = *layout;
    pool.UseLayout(layout);
    LineCarver carver;
    StartCarving(carver);
    std::vector<LineBatch*> queued;
    QueueBatches(pool, carver, 0, 40, queued);
    std::vector<LineBatch*> taken = TakeAll(pool);
    ASSERT_EQ(taken, queued) << c.what;
    for (const LineBatch* batch : taken) ExpectCounted(*batch, {&copy});
    EXPECT_LE(threads.started, c.most) << c.what;
    if (c.refuse) {
      EXPECT_EQ(pool.Threads(), 0) << c.what;
    }
    FreeAll(taken);
  }
}

// A layout offered while batches wait: those not counted yet are counted with it, none is
// counted with a layout that has gone, and the order stands.
TEST(CountingPool, ANewLayoutCountsWhatWaits) {
  StdThreads threads;
  CountingPool pool(&threads, 2, nullptr);
  ColumnLayout* first = OwnedLayout(20, 1, false);
  ColumnLayout* second = OwnedLayout(34, 2, true);
  const ColumnLayout a = *first, b = *second;
  LineCarver carver;
  StartCarving(carver);
  std::vector<LineBatch*> queued;
  QueueBatches(pool, carver, 0, 4, queued);
  pool.UseLayout(first);
  QueueBatches(pool, carver, 4, 12, queued);
  pool.UseLayout(second);
  QueueBatches(pool, carver, 12, 16, queued);
  std::vector<LineBatch*> taken = TakeAll(pool);
  ASSERT_EQ(taken, queued);
  for (size_t i = 0; i < taken.size(); ++i) {
    ExpectCounted(*taken[i], {&a, &b});
    if (i >= 12) {
      EXPECT_EQ(taken[i]->generation, 2u) << i;
    }
  }
  FreeAll(taken);
}

// Without a layout nothing counts: the batches go as they came, for the receiver to count.
TEST(CountingPool, WithoutALayoutBatchesGoUncounted) {
  StdThreads threads;
  CountingPool pool(&threads, 2, nullptr);
  LineCarver carver;
  StartCarving(carver);
  std::vector<LineBatch*> queued;
  QueueBatches(pool, carver, 0, 5, queued);
  EXPECT_EQ(pool.Threads(), 0);
  EXPECT_FALSE(pool.CountOne());
  EXPECT_EQ(pool.Queued(), 5);
  std::vector<LineBatch*> taken = TakeAll(pool);
  ASSERT_EQ(taken, queued);
  for (const LineBatch* batch : taken) EXPECT_EQ(batch->generation, 0u);
  FreeAll(taken);
}

// A cancel cuts counting short, leaving the batch untagged; batches still queued or discarded
// when the pool ends are freed with it, while its threads may still be counting.
TEST(CountingPool, ACancelledCountTagsNothingAndTheEndFreesWhatIsLeft) {
  std::atomic<int> cancel{0};
  StdThreads threads;
  LineCarver carver;
  StartCarving(carver);
  {
    CountingPool pool(&threads, 2, &cancel);
    pool.UseLayout(OwnedLayout(20, 3, false));
    pool.Discard(MakeBatch(0, carver));
    for (int n = 1; n < 30; ++n) {
      ASSERT_TRUE(pool.Queue(MakeBatch(n, carver)));
      pool.AddThreadIfNeeded();
    }
    cancel = 1;
    LineBatch* batch = MakeBatch(99, carver);
    pool.CountAlone(*batch);
    EXPECT_EQ(batch->generation, 0u);
    pool.Discard(batch);
  }
  EXPECT_GE(threads.started, 1);
}

// A relayout on the pool's threads gives every line the count a serial recount gives it, with
// page breaks padded where they stand and repeated lines sharing a record, on any number of
// threads (none: the calling thread alone), and tags the map with the layout's generation.
TEST(CountingPool, ARecountOnThreadsIsTheSerialRecount) {
  LineList* lines = NewLineList();
  std::vector<LineRecord*> own;
  LineRecord* shared = nullptr;
  for (int i = 0; i < 6000; ++i) {
    std::string text = i % 97 == 0 ? Sjis("［＃改ページ］") : std::to_string(i);
    for (int k = 0; k < (i * 13) % 150; ++k) text += Sjis(k % 9 ? "あ" : "「");
    if (i % 50 < 3) { // three lines of one record, as the loader shares repeated lines
      if (i % 50 == 0) own.push_back(shared = Record(Sjis(i % 100 ? "" : "［＃改ページ］")));
      AppendNode(lines, shared);
      continue;
    }
    own.push_back(Record(text));
    AppendNode(lines, own.back());
  }
  for (bool notes : {true, false}) {
    SCOPED_TRACE(notes ? "notes on" : "notes off");
    ColumnLayout* layout = OwnedLayout(12, 7, notes);
    ColumnMap* serial = NewColumnMap();
    ASSERT_TRUE(RecountAllColumns(*layout, lines, serial, lines));
    for (int threads : {0, 1, 3, 8}) {
      SCOPED_TRACE(threads);
      StdThreads starter;
      ColumnMap* map = NewColumnMap();
      SetLineColumns(map, 1, 99); // whatever it held before goes
      ASSERT_TRUE(RecountOnThreads(*layout, lines, map, &starter, threads));
      EXPECT_TRUE(ColumnMapCheck(map));
      ASSERT_EQ(ColumnMapLines(map), CountElements(lines));
      for (int32_t line = 1; line <= ColumnMapLines(map); ++line)
        ASSERT_EQ(LineColumns(map, line), LineColumns(serial, line)) << "line " << line;
      EXPECT_EQ(TotalColumns(map), TotalColumns(serial));
      EXPECT_EQ(ColumnMapGeneration(map), 7u);
      if (threads > 0) {
        EXPECT_GT(starter.started, 0);
      }
      FreeColumnMap(map);
    }
    FreeColumnMap(serial);
    FreeBlock(layout);
  }
  for (ListNode* node = lines->next; node; node = node->next) node->payload = nullptr;
  FreeLineList(lines);
  for (LineRecord* record : own) FreeLineRecord(record);
}
