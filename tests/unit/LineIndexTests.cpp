// The line list's index against plain walks of the list: random documents and appends must give
// exactly what walking the links gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/document/LineIndex.h"

namespace {

// The reference: the list operations as walks from the head, written apart from the code under
// test.
ListNode* RefNth(ListNode* head, int i) {
  if (i < 0) return nullptr;
  ListNode* n = head;
  while (n && i-- > 0) n = n->next;
  return n;
}

int RefCount(const ListNode* head) {
  int c = 0;
  for (const ListNode* n = head->next; n; n = n->next) ++c;
  return c;
}

LineRecord* Record(const std::string& text) {
  auto r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  r->text = static_cast<char*>(AllocBlock(text.size() + 1));
  std::memcpy(r->text, text.c_str(), text.size() + 1);
  return r;
}

// Every answer of the index against the walk. `stranger` is a node of another list.
void ExpectAgreement(LineList* head, const ListNode* stranger) {
  ASSERT_TRUE(LineIndexCheck(head));
  const int count = RefCount(head);
  ASSERT_EQ(CountElements(head), count);
  ASSERT_EQ(LastNode(head), RefNth(head, count));
  for (int i = -1; i <= count + 1; ++i) ASSERT_EQ(NthNode(head, i), RefNth(head, i)) << i;
  int ordinal = 0;
  for (ListNode* n = head; n; n = n->next, ++ordinal) {
    ASSERT_EQ(LineIndexOrdinal(head, n), ordinal);
    ASSERT_TRUE(LineIndexHolds(head, n));
  }
  ASSERT_EQ(LineIndexOrdinal(head, nullptr), -1);
  ASSERT_EQ(LineIndexOrdinal(head, stranger), -1);
  ASSERT_FALSE(LineIndexHolds(head, stranger));
  ListNode local{nullptr, nullptr};
  ASSERT_EQ(LineIndexOrdinal(head, &local), -1);
  // An address inside a node of the list names no node.
  if (head->next) {
    const char* inside = reinterpret_cast<const char*>(head->next) + 1;
    ASSERT_EQ(LineIndexOrdinal(head, reinterpret_cast<const ListNode*>(inside)), -1);
  }
}

void AppendLines(LineList* head, std::mt19937& rng, int lines) {
  for (int i = 0; i < lines; ++i)
    ASSERT_NE(AppendNode(head, Record(std::string(rng() % 5, 'a'))), nullptr);
}

TEST(LineIndexTest, RandomDocumentsAgreeWithTheWalk) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    LineList* head = NewLineList();
    LineList* other = NewLineList(); // a second document alive at the same time
    AppendLines(other, rng, 3);
    ExpectAgreement(head, other->next); // a list holding only its head
    for (int round = 0; round < 12; ++round) {
      AppendLines(head, rng, static_cast<int>(rng() % 300));
      ExpectAgreement(head, other->next);
      ASSERT_TRUE(LineIndexCheck(other));
    }
    FreeLineList(other);
    ExpectAgreement(head, nullptr);
    FreeLineList(head);
  }
}

TEST(LineIndexTest, CheckCatchesALinkChangedBehindItsBack) {
  LineList* head = NewLineList();
  std::mt19937 rng(5);
  AppendLines(head, rng, 3000);
  ListNode* saved = NthNode(head, 30)->next;
  NthNode(head, 30)->next = nullptr;
  EXPECT_FALSE(LineIndexCheck(head));
  NthNode(head, 30)->next = saved;
  EXPECT_TRUE(LineIndexCheck(head));
  FreeLineList(head);
}

} // namespace
