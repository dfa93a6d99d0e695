// The list operations on plain lists and on line lists, which must behave alike.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/LineIndex.h"
#include "document/List.h"

namespace {

using MakeList = ListNode* (*)();
const MakeList kMakers[] = {NewList, NewLineList};
const char* const kMakerNames[] = {"NewList", "NewLineList"};

LineRecord* MakeRecord(const char* text, int32_t columns) {
  auto r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  r->text = static_cast<char*>(AllocBlock(std::strlen(text) + 1));
  std::strcpy(r->text, text);
  r->columns = columns;
  return r;
}

TEST(ListTest, NewListsAreBareHeads) {
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(kMakerNames[m]);
    ListNode* head = kMakers[m]();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->payload, nullptr);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(CountElements(head), 0);
    EXPECT_EQ(NthNode(head, 0), head);
    EXPECT_EQ(NthNode(head, 1), nullptr);
    EXPECT_EQ(LastNode(head), head);
    EXPECT_TRUE(LineIndexCheck(head));
    FreeNodes(head);
  }
}

TEST(ListTest, AppendCountNthAndIndexOfAgree) {
  LineRecord payloads[5] = {};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(kMakerNames[m]);
    ListNode* head = kMakers[m]();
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
    // Appending from a node inside the list still appends at the end.
    ListNode* n = AppendNode(nodes[1], &payloads[3]);
    EXPECT_EQ(nodes[3]->next, n);
    EXPECT_EQ(CountElements(head), 4);
    EXPECT_TRUE(LineIndexCheck(head));
    FreeNodes(head);
  }
}

TEST(ListTest, NullArgumentsAnswerNullOrZero) {
  int payload;
  EXPECT_EQ(AppendNode(nullptr, &payload), nullptr);
  EXPECT_EQ(LastNode(nullptr), nullptr);
  EXPECT_EQ(NthNode(nullptr, 0), nullptr);
  EXPECT_EQ(CountElements(nullptr), 0);
  EXPECT_EQ(IndexOfPayload(nullptr, nullptr), -1);
  EXPECT_EQ(FreeNodes(nullptr), nullptr);
  EXPECT_EQ(FreeLineList(nullptr), nullptr);
  EXPECT_EQ(FindLineIndex(nullptr), nullptr);
  EXPECT_TRUE(LineIndexCheck(nullptr));
  FreeLineRecord(nullptr);
  ListNode stray{nullptr, nullptr};
  EXPECT_EQ(InsertAfter(nullptr, &stray), nullptr);
  EXPECT_EQ(stray.next, nullptr);
}

TEST(ListTest, UnlinkAndInsertMoveANode) {
  LineRecord payloads[4] = {};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(kMakerNames[m]);
    ListNode* head = kMakers[m]();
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
    EXPECT_TRUE(LineIndexCheck(head));
    FreeNodes(head);
  }
}

TEST(ListTest, UnlinkingFromALineListTurnsItsIndexOff) {
  ListNode* head = NewLineList();
  LineRecord payloads[3] = {};
  ListNode* n[3];
  for (int i = 0; i < 3; ++i) n[i] = AppendNode(head, &payloads[i]);
  ASSERT_NE(FindLineIndex(head), nullptr);
  UnlinkNode(head, n[1]);
  EXPECT_EQ(FindLineIndex(head), nullptr);
  EXPECT_EQ(CountElements(head), 2);
  EXPECT_EQ(NthNode(head, 2), n[2]);
  // A node from outside inserted into the walked list is freed with it.
  ListNode* foreign = static_cast<ListNode*>(AllocBlock(sizeof(ListNode)));
  InsertAfter(n[2], foreign);
  EXPECT_EQ(CountElements(head), 3);
  FreeNodes(head); // leak or double free would show under ASan
}

TEST(ListTest, InsertingAPlainNodeIntoALineListTurnsItsIndexOff) {
  ListNode* head = NewLineList();
  LineRecord payloads[2] = {};
  ListNode* first = AppendNode(head, &payloads[0]);
  AppendNode(head, &payloads[1]);
  ListNode* plain = NewList();
  ListNode* moved = AppendNode(plain, &payloads[0]);
  UnlinkNode(plain, moved);
  InsertAfter(first, moved);
  EXPECT_EQ(FindLineIndex(head), nullptr);
  EXPECT_EQ(CountElements(head), 3);
  EXPECT_EQ(NthNode(head, 2), moved);
  FreeNodes(plain);
  FreeNodes(head);
}

TEST(ListTest, FreeLineListFreesRecordsAndClearsPayloads) {
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(kMakerNames[m]);
    ListNode* head = kMakers[m]();
    AppendNode(head, MakeRecord("abc", 1));
    AppendNode(head, MakeRecord("", 1));
    ListNode* empty = NthNode(head, 2);
    auto record = static_cast<LineRecord*>(empty->payload);
    ASSERT_NE(record->text, nullptr);
    EXPECT_EQ(record->text[0], '\0'); // an empty line is a one-byte zeroed block
    EXPECT_EQ(FreeLineList(head), nullptr);
  }
}

TEST(ListTest, ManyLinesSpanSeveralChunks) {
  ListNode* head = NewLineList();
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
  FreeNodes(head);
}

} // namespace
