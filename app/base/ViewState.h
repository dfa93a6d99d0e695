// The one record of settings and document state, reached through the view window.
#pragma once
#include <windows.h>
#include <cstdint>
#include "document/List.h"
#include "layout/PositionMap.h"
#include "interaction/base/Matches.h"
#include "app/text/PathText.h"
#include "render/base/FontSlot.h"

struct ViewState {
  FontSlot RubyFont;
  FontSlot TextFont;
  int32_t TabWidth;
  int32_t RowsPerColumn; // -1: layout stale, the next relayout recounts every line
  LineList* Lines;       // null while no document exists
  ListNode* Bookmarks;
  SearchState Search;
  int32_t RestorePending;
  int32_t Loading; // a file load was started and has neither ended nor been stopped
  int32_t WindowRestore;
  int32_t KumiMoji;
  int32_t SaveBookMark;
  int32_t SaveLastBookMark;
  COLORREF SelectColor;
  char FilePath[kPathBufferSize];
  char BookmarkPath[kPathBufferSize];
  Selection SelectionRange;
  char* ConfListStart; // owned; freed when the frame is destroyed
  char* ConfListEnd;
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
  ColumnLayout Layout; // what the lines are counted under, built by LoadLayoutParams
};
