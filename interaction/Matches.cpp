// Releasing the search match list: the match records and the nodes that hold them.
#include "interaction/Matches.h"

ListNode* ClearMatches(ListNode* matches) {
  if (!matches) return nullptr;
  for (ListNode* node = matches->next; node; node = node->next) {
    FreeBlock(node->payload);
    node->payload = nullptr;
  }
  return FreeNodes(matches);
}
