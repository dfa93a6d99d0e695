// The list operations on plain lists and on line lists, which must answer alike.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/document/LineIndex.h"
#include "core/document/List.h"

namespace {

// Frees a list whose payloads the test owns: a plain list's nodes, or a line list with its
// index (FreeLineList frees records, so the payloads are taken out first).
void Release(ListNode* head) { FreeNodes(head); }
void Release(LineList* lines) {
  for (ListNode* n = lines->next; n; n = n->next) n->payload = nullptr;
  FreeLineList(lines);
}
bool Check(const ListNode*) { return true; }
bool Check(const LineList* lines) { return LineIndexCheck(lines); }

// Runs `test` on a new plain list and on a new line list.
template <class Test> void ForBothKinds(Test test) {
  {
    SCOPED_TRACE("NewList");
    test(NewList());
  }
  {
    SCOPED_TRACE("NewLineList");
    test(NewLineList());
  }
}

LineRecord* MakeRecord(const char* text) {
  auto r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  r->text = static_cast<char*>(AllocBlock(std::strlen(text) + 1));
  std::strcpy(r->text, text);
  return r;
}

TEST(ListTest, NewListsAreBareHeads) {
  ForBothKinds([](auto head) {
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->payload, nullptr);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(CountElements(head), 0);
    EXPECT_EQ(NthNode(head, 0), head);
    EXPECT_EQ(NthNode(head, 1), nullptr);
    EXPECT_EQ(LastNode(head), head);
    EXPECT_TRUE(Check(head));
    Release(head);
  });
}

TEST(ListTest, AppendCountNthAndIndexOfAgree) {
  LineRecord payloads[5] = {};
  ForBothKinds([&](auto head) {
    std::vector<ListNode*> nodes{head};
    for (int i = 0; i < 3; ++i) {
      ListNode* n = AppendNode(head, &payloads[i]);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->payload, &payloads[i]);
      EXPECT_EQ(n->next, nullptr);
      EXPECT_EQ(nodes.back()->next, n);
      nodes.push_back(n);
    }
    EXPECT_EQ(CountElements(head), 3);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(NthNode(head, i), nodes[i]) << i;
    EXPECT_EQ(NthNode(head, -1), nullptr);
    EXPECT_EQ(NthNode(head, 4), nullptr);
    EXPECT_EQ(NthNode(head, INT32_MAX), nullptr);
    EXPECT_EQ(NthNode(head, INT32_MIN), nullptr);
    EXPECT_EQ(LastNode(head), nodes[3]);
    EXPECT_EQ(LastNode(nodes[2]), nodes[3]);
    EXPECT_EQ(IndexOfPayload(head, &payloads[1]), 2);
    EXPECT_EQ(IndexOfPayload(head, nullptr), 0); // the head's payload is null
    EXPECT_EQ(IndexOfPayload(head, &payloads[4]), -1);
    EXPECT_TRUE(Check(head));
    Release(head);
  });
}

TEST(ListTest, AppendingFromANodeInsideAPlainListAppendsAtTheEnd) {
  LineRecord payloads[4] = {};
  ListNode* head = NewList();
  ListNode* n[3];
  for (int i = 0; i < 3; ++i) n[i] = AppendNode(head, &payloads[i]);
  ListNode* last = AppendNode(n[0], &payloads[3]);
  EXPECT_EQ(n[2]->next, last);
  EXPECT_EQ(CountElements(head), 4);
  FreeNodes(head);
}

TEST(ListTest, NullArgumentsAnswerNullOrZero) {
  int payload;
  ListNode* noList = nullptr;
  LineList* noLines = nullptr;
  EXPECT_EQ(AppendNode(noList, &payload), nullptr);
  EXPECT_EQ(AppendNode(noLines, &payload), nullptr);
  EXPECT_EQ(LastNode(noList), nullptr);
  EXPECT_EQ(LastNode(noLines), nullptr);
  EXPECT_EQ(NthNode(noList, 0), nullptr);
  EXPECT_EQ(NthNode(noLines, 0), nullptr);
  EXPECT_EQ(CountElements(noList), 0);
  EXPECT_EQ(CountElements(noLines), 0);
  EXPECT_EQ(IndexOfPayload(nullptr, nullptr), -1);
  EXPECT_EQ(FreeNodes(noList), nullptr);
  EXPECT_EQ(FreeLineList(nullptr), nullptr);
  EXPECT_TRUE(LineIndexCheck(nullptr));
  FreeLineRecord(nullptr);
  ListNode stray{nullptr, nullptr};
  EXPECT_EQ(InsertAfter(nullptr, &stray), nullptr);
  EXPECT_EQ(stray.next, nullptr);
}

TEST(ListTest, UnlinkAndInsertMoveANode) {
  LineRecord payloads[4] = {};
  ListNode* head = NewList();
  ListNode* n[4];
  for (int i = 0; i < 4; ++i) n[i] = AppendNode(head, &payloads[i]);
  EXPECT_EQ(UnlinkNode(head, head), nullptr); // the head is never found
  ListNode outsider{nullptr, nullptr};
  EXPECT_EQ(UnlinkNode(head, &outsider), nullptr);
  EXPECT_EQ(CountElements(head), 4);

  // The bookmark list's move: unlink the last node and put it after the first.
  EXPECT_EQ(UnlinkNode(head, n[3]), n[3]);
  EXPECT_EQ(n[2]->next, nullptr);
  EXPECT_EQ(CountElements(head), 3);
  EXPECT_EQ(InsertAfter(n[0], n[3]), nullptr); // n[3]'s former next
  const ListNode* expected[] = {head, n[0], n[3], n[1], n[2]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(NthNode(head, i), expected[i]) << i;
  EXPECT_EQ(CountElements(head), 4);
  EXPECT_EQ(LastNode(head), n[2]);
  EXPECT_EQ(IndexOfPayload(head, &payloads[3]), 2);
  // Appending after the move still lands at the end.
  ListNode* tail = AppendNode(head, &payloads[0]);
  EXPECT_EQ(n[2]->next, tail);
  EXPECT_EQ(CountElements(head), 5);
  FreeNodes(head);
}

TEST(ListTest, FreeLineListFreesRecordsAndClearsPayloads) {
  LineList* head = NewLineList();
  AppendNode(head, MakeRecord("abc"));
  AppendNode(head, MakeRecord(""));
  ListNode* empty = NthNode(head, 2);
  auto record = static_cast<LineRecord*>(empty->payload);
  ASSERT_NE(record->text, nullptr);
  EXPECT_EQ(record->text[0], '\0');       // an empty line is a one-byte zeroed block
  EXPECT_EQ(FreeLineList(head), nullptr); // a leak would show under ASan
}

TEST(ListTest, ManyLinesSpanSeveralChunks) {
  LineList* head = NewLineList();
  std::vector<ListNode*> nodes{head};
  static LineRecord payload;
  for (int i = 0; i < 5000; ++i) nodes.push_back(AppendNode(head, &payload));
  EXPECT_EQ(CountElements(head), 5000);
  for (int i = 0; i <= 5000; i += 7) ASSERT_EQ(NthNode(head, i), nodes[i]);
  EXPECT_EQ(NthNode(head, 5000), nodes[5000]);
  EXPECT_EQ(LastNode(head), nodes[5000]);
  // Walking the links visits the same nodes.
  int i = 0;
  for (ListNode* n = head; n; n = n->next, ++i) ASSERT_EQ(n, nodes[i]);
  EXPECT_EQ(i, 5001);
  EXPECT_TRUE(LineIndexCheck(head));
  Release(head);
}

} // namespace
