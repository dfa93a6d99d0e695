// Lines carved out of blocks: the texts as the line splitter and converters make them, records
// that a line list adopts with their blocks and frees with itself (ASan proves nothing leaks or is
// freed twice), and a batch that no list takes freed whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/LineIndex.h"
#include "core/document/LineSplitter.h"
#include "TextLines.h"

namespace {

// Carves every line of the text into one batch, as the loader does.
LineBatch* CarveAll(const std::string& text, LineCarver& carver, int encoding = ENCODING_DETECT) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  LineBatch* batch = NewLineBatch(1);
  DetectionContext context;
  StartDetection(context);
  size_t remaining = text.size();
  SplitBuffer(bytes.data(), text.size(), [&](char* begin, char* end) {
    remaining = text.size() - static_cast<size_t>(end - bytes.data());
    if (batch->count == batch->capacity) {
      ASSERT_TRUE(GrowLineBatch(*batch, 1 << 20));
    }
    ASSERT_NE(CarveLine(carver, *batch, begin, end, encoding, &context, remaining), nullptr);
  });
  return batch;
}

std::vector<std::string> TextsOf(const LineBatch& batch) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < batch.count; ++i) texts.emplace_back(batch.lines[i]->text);
  return texts;
}

} // namespace

TEST(LineBatchTest, CarvedLinesAreTheSplitAndConvertedLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string longLine(3 << 20, 'x'); // longer than a block
  // Characters beyond code page 932 become gaiji notes, longer than the line: it is converted
  // again into their room, in the same block or, past its end, in a larger one.
  const std::string eAcute = "\xC3\xA9", eNote = "\x81\xA6\x81\x6D\x81\x94U+00E9\x81\x6E";
  std::string manyE, manyNotes;
  for (int i = 0; i < 200000; ++i) {
    manyE += eAcute;
    manyNotes += eNote;
  }
  const Case cases[] = {
      {"empty text", "", {""}},
      {"CR LF, lone CR, a NUL that is 〓", std::string("a\r\nb\rc\0d\n", 9),
       {"a", "b", "c\x81\xAC" "d", ""}},
      {"NULs in EUC-JP and UTF-8 lines",
       std::string("\xB4\xC1\0\xBB\xFA\n\xE3\x81\x82\0\xC3\xA9", 12),
       {"\x8A\xBF\x81\xAC\x8E\x9A",
        "\x82\xA0\x81\xAC\x81\xA6\x81\x6D\x81\x94U+00E9\x81\x6E"}},
      {"EUC-JP comes out in Shift_JIS",
       "\xB8\xE3\xC7\xDA\xA4\xCF\xC7\xAD\xA4\xC7\xA4\xA2\xA4\xEB\n",
       {"\x8C\xE1\x94\x79\x82\xCD\x94\x4C\x82\xC5\x82\xA0\x82\xE9", ""}},
      {"a line longer than a block", "s\n" + longLine + "\nt", {"s", longLine, "t"}},
      {"gaiji notes after a byte order mark",
       "\xEF\xBB\xBF" "\xC3\xA9\xF0\xA0\xAE\xB7\n\xC3\xA9\xE6\x97\xA5",
       {eNote + "\x81\xA6\x81\x6D\x81\x94U+20BB7\x81\x6E", eNote + "\x93\xFA"}},
      {"gaiji notes longer than a block", "a\n" + manyE + "\n" + eAcute,
       {"a", manyNotes, eNote}},
  };
  for (const Case& c : cases) {
    LineCarver carver;
    StartCarving(carver);
    LineBatch* batch = CarveAll(c.text, carver);
    EXPECT_EQ(TextsOf(*batch), c.lines) << c.name;
    for (int32_t i = 0; i < batch->count; ++i)
      EXPECT_NE(BlockHolding(batch->blocks, batch->lines[i]), nullptr) << c.name;
    FreeLineBatch(batch);
  }
}

TEST(LineBatchTest, BlocksPassWithTheBatchThatFirstUsedThem) {
  LineCarver carver;
  StartCarving(carver);
  LineBatch* first = CarveAll("one\ntwo", carver);
  ASSERT_NE(first->blocks, nullptr);
  // The next batch goes on in the same block: it carries no block of its own.
  LineBatch* second = CarveAll("three", carver);
  EXPECT_EQ(second->blocks, nullptr);
  EXPECT_EQ(BlockHolding(first->blocks, second->lines[0]), first->blocks);

  LineList* lines = NewLineList();
  int32_t appended = 0;
  ListNode* node = AppendLineBatch(lines, first, &appended);
  EXPECT_EQ(appended, 2);
  EXPECT_EQ(std::string(TextOf(node)), "one");
  AppendLineBatch(lines, second, &appended);
  EXPECT_EQ(appended, 1);
  // A record of the lists' heap beside the carved ones is freed on its own.
  AppendNode(lines, Record("four"));
  EXPECT_EQ(CountElements(lines), 4);
  EXPECT_EQ(std::string(TextOf(NthNode(lines, 3))), "three");
  EXPECT_TRUE(LineIndexCheck(lines));
  FreeLineList(lines);
}

// The blocks of a freed line list are carved into again, whatever they still hold: the lines
// come out as from new blocks; a line near the text's end takes a small new block rather than a
// large spare; what was not taken is the caller's again, and trimming keeps at most what it is
// asked to (the address sanitizer reports a block lost or freed twice).
TEST(LineBatchTest, SpareBlocksOfAFreedListAreCarvedIntoAgain) {
  auto text = [](const char* line, int count) {
    std::string t;
    for (int i = 0; i < count; ++i) t += std::string(line) + std::to_string(i) + (i % 7 ? "\r\n" : "\r\n\r\n");
    return t;
  };
  LineCarver carver;
  StartCarving(carver);
  LineList* old = NewLineList();
  int32_t appended = 0;
  AppendLineBatch(old, CarveAll(text("\x82\xA0old line ", 120000), carver), &appended);
  LineBlock* spare = FreeLineListKeepingBlocks(old);
  std::vector<const LineBlock*> spares;
  for (LineBlock* b = spare; b; b = b->next) {
    spares.push_back(b);
    std::memset(b + 1, 0xFF, b->size); // stale bytes, no NUL anywhere
  }
  ASSERT_GE(spares.size(), 3u);

  const std::string next = text("\x88\x9Fnew ", 90000) + "end";
  StartCarving(carver);
  LineBatch* fresh = CarveAll(next, carver);
  StartCarving(carver, AllocBlock, spare);
  LineBatch* reused = CarveAll(next, carver);
  EXPECT_EQ(TextsOf(*reused), TextsOf(*fresh));
  size_t taken = 0;
  for (const LineBlock* b = reused->blocks; b; b = b->next)
    taken += std::count(spares.begin(), spares.end(), b);
  EXPECT_GT(taken, 0u) << "no spare block was carved into";
  // The last lines went into a block of their own size.
  const LineBlock* last = reused->blocks;
  while (last->next) last = last->next;
  EXPECT_EQ(std::count(spares.begin(), spares.end(), last), 0);
  EXPECT_LT(last->size, spares.front()->size);
  FreeLineBatch(fresh);
  FreeLineBatch(reused);

  LineBlock* left = TakeSpareBlocks(carver);
  EXPECT_EQ(TakeSpareBlocks(carver), nullptr);
  ASSERT_NE(left, nullptr) << "a spare was meant to be left over";
  const size_t one = left->size;
  LineBlock* kept = TrimSpareBlocks(left, one + one / 2);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->next, nullptr);
  FreeLineBlocks(kept);
  EXPECT_EQ(TrimSpareBlocks(nullptr, 100), nullptr);
}

TEST(LineBatchTest, ABatchWithoutALineListIsFreedWhole) {
  LineCarver carver;
  StartCarving(carver);
  int32_t appended = -1;
  EXPECT_EQ(AppendLineBatch(nullptr, CarveAll("a\nb", carver), &appended), nullptr);
  EXPECT_EQ(appended, 0);
}

TEST(LineBatchTest, AFullBatchTakesNoLineAndGrowsOnlyToItsLimit) {
  LineCarver carver;
  StartCarving(carver);
  LineBatch* batch = NewLineBatch(2);
  char a[] = "a\n", b[] = "b\n", c[] = "c\n";
  ASSERT_NE(CarveLine(carver, *batch, a, a + 1, ENCODING_SHIFT_JIS, nullptr, 4), nullptr);
  ASSERT_NE(CarveLine(carver, *batch, b, b + 1, ENCODING_SHIFT_JIS, nullptr, 2), nullptr);
  EXPECT_EQ(CarveLine(carver, *batch, c, c + 1, ENCODING_SHIFT_JIS, nullptr, 0), nullptr);
  EXPECT_EQ(batch->count, 2);
  EXPECT_TRUE(GrowLineBatch(*batch, 3));
  EXPECT_EQ(batch->capacity, 3);
  EXPECT_FALSE(GrowLineBatch(*batch, 3));
  ASSERT_NE(CarveLine(carver, *batch, c, c + 1, ENCODING_SHIFT_JIS, nullptr, 0), nullptr);
  EXPECT_EQ(TextsOf(*batch), (std::vector<std::string>{"a", "b", "c"}));
  FreeLineBatch(batch);
}

namespace {

int s_blocksLeft;

void* FewBlocks(size_t bytes) { return s_blocksLeft-- > 0 ? AllocBlock(bytes) : nullptr; }

} // namespace

// The lines of a UTF-16 text, its 〓 queued by where they stand: each becomes its character's
// note, one after a NUL that cuts the line goes with it, a 〓 not queued stays. Without the memory
// for a line's notes the line keeps its 〓, and the lines after it still get theirs.
TEST(LineBatchTest, QueuedCharactersOfAUtf16TextBecomeTheirNotes) {
  const std::string geta = "\x81\xAC", eNote = "\x81\xA6\x81\x6D\x81\x94U+00E9\x81\x6E";
  const std::string kichi = "\x81\xA6\x81\x6D\x81\x94U+20BB7\x81\x6E";
  std::string many, manyNotes;
  for (int i = 0; i < 2000; ++i) {
    many += geta;
    manyNotes += eNote;
  }
  // a〓 / 〓〓 (the second is a 〓 of the text) / c, NUL, 〓 / 2000 〓 / 〓
  const std::string text = "a" + geta + "\r\n" + geta + geta + "\n" + std::string("c\0", 2) + geta +
                           "\n" + many + "\n" + geta;
  const size_t last = text.size() - 2;
  for (const bool starved : {false, true}) {
    SCOPED_TRACE(starved ? "starved" : "with memory");
    BeyondQueue queue;
    StartBeyondQueue(queue);
    PushBeyond(queue, 1, 0xE9);
    PushBeyond(queue, 5, 0x20BB7);
    PushBeyond(queue, 12, 0xE9);
    for (size_t i = 0; i < 2000; ++i) PushBeyond(queue, 15 + 2 * i, 0xE9);
    PushBeyond(queue, last, 0xE9);
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    // One block, which 8000 more bytes to come make room enough for every line, but not for the
    // notes of the long one.
    s_blocksLeft = 1;
    LineCarver carver;
    StartCarving(carver, starved ? FewBlocks : nullptr);
    LineBatch* batch = NewLineBatch(8);
    SplitBuffer(bytes.data(), text.size(), [&](char* begin, char* end) {
      const size_t at = static_cast<size_t>(begin - bytes.data());
      ASSERT_NE(
          CarveLine(carver, *batch, begin, end, ENCODING_SHIFT_JIS, nullptr, 8000, &queue, at),
          nullptr);
    });
    EXPECT_EQ(queue.first, queue.count) << "every line took its items";
    const std::vector<std::string> expected = {"a" + eNote, kichi + geta, "c",
                                               starved ? many : manyNotes, eNote};
    EXPECT_EQ(TextsOf(*batch), expected);
    FreeLineBatch(batch);
    FreeBeyondQueue(queue);
  }
}

// A line the same as the one before it in its batch gives its text and record back and shares
// that line's record; a different one, or one whose line before is in another batch, does not.
// The list frees shared records once, with their block (ASan), and knows each line by its node.
TEST(LineBatchTest, ARepeatedLineSharesTheRecordOfTheLineBeforeIt) {
  LineCarver carver;
  StartCarving(carver);
  LineBatch* batch = NewLineBatch(16);
  // Lines of one length that differ, and long ones that differ only in their last byte.
  const std::string longer(40, 'x');
  const std::vector<std::string> texts = {"",           "",           "",       "あいう", "あいう",
                                          "あいうえ",   "あいう",     "あいえ", longer,   longer,
                                          longer + "y", longer + "z", ""};
  const std::vector<bool> shares = {false, true,  true, false, true,  false, false,
                                    false, false, true, false, false, false};
  std::vector<size_t> ends; // the block's text end after each line
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string bytes = texts[i] + "\n";
    ASSERT_NE(CarveLine(carver, *batch, &bytes[0], &bytes[0] + texts[i].size(), ENCODING_SHIFT_JIS,
                        nullptr, 64),
              nullptr);
    EXPECT_EQ(SameAsLineBefore(carver, *batch), shares[i]) << i;
    ends.push_back(batch->blocks->textEnd);
  }
  EXPECT_EQ(TextsOf(*batch), texts);
  for (size_t i = 1; i < texts.size(); ++i) {
    EXPECT_EQ(batch->lines[i] == batch->lines[i - 1], shares[i]) << i;
    if (shares[i]) {
      EXPECT_EQ(ends[i], ends[i - 1]) << "a shared line took room of its own, " << i;
    }
  }
  EXPECT_FALSE(SameAsLineBefore(carver, *batch)) << "asked twice";
  // A line whose line before went in an earlier batch has its own record.
  LineBatch* next = NewLineBatch(1);
  char empty[] = "\n";
  ASSERT_NE(CarveLine(carver, *next, empty, empty, ENCODING_SHIFT_JIS, nullptr, 0), nullptr);
  EXPECT_FALSE(SameAsLineBefore(carver, *next));

  LineList* lines = NewLineList();
  int32_t appended = 0;
  AppendLineBatch(lines, batch, &appended);
  AppendLineBatch(lines, next, &appended);
  ASSERT_EQ(CountElements(lines), 14);
  for (int32_t i = 0; i <= 14; ++i) EXPECT_EQ(LineIndexOrdinal(lines, NthNode(lines, i)), i);
  ListNode* other = NewList();
  EXPECT_EQ(LineIndexOrdinal(lines, other), -1);
  FreeNodes(other);
  EXPECT_TRUE(LineIndexCheck(lines));
  FreeLineList(lines);
}
