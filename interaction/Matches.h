// The search match list that the document reset releases.
#pragma once
#include "document/List.h"

// Frees the match records and the list; returns null.
ListNode* ClearMatches(ListNode* matches);
