// The view's geometry and scroll model on the real view window: the text rectangle, the
// right-to-left scroll bar, scroll steps, relayout, hit test and the invalidated bands.
#include "RenderViewFixture.h"

#include <functional>
#include <string>

#include "core/layout/ColumnMap.h"
#include "resources/resource.h"

using namespace render_test;

namespace {

class RenderGeometry : public RenderView {
protected:
  // A document of `count` lines of one column each.
  void OneColumnLines(int count) {
    std::vector<std::string> lines(static_cast<size_t>(count), "あ");
    SetDocument(lines);
  }

  HRGN Region(std::initializer_list<RECT> rects) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
      HRGN one = CreateRectRgnIndirect(&r);
      CombineRgn(region, region, one, RGN_OR);
      DeleteObject(one);
    }
    RECT client{};
    GetClientRect(view, &client);
    HRGN clip = CreateRectRgnIndirect(&client);
    CombineRgn(region, region, clip, RGN_AND);
    DeleteObject(clip);
    return region;
  }

  // Whether the update region left by `action` is exactly the union of `expected` (clipped to
  // the client area).
  template <typename Action>
  void ExpectInvalidated(std::initializer_list<RECT> expected, Action action) {
    const std::vector<RECT> got = UpdateRects(action);
    HRGN actual = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : got) {
      HRGN one = CreateRectRgnIndirect(&r);
      CombineRgn(actual, actual, one, RGN_OR);
      DeleteObject(one);
    }
    HRGN want = Region(expected);
    std::string described;
    for (const RECT& r : got) described += Describe(r) + " ";
    EXPECT_TRUE(EqualRgn(actual, want)) << "invalidated: " << described;
    DeleteObject(actual);
    DeleteObject(want);
  }
};

TEST_F(RenderGeometry, TextRectAndPageMetricsFollowTheMargins) {
  struct Case {
    int margins[4]; // left, top, right, bottom
    RECT expected;
    int columns;
    int rows;
  } cases[] = {
      {{0, 1, 0, 1}, {1, 16, 649, 464}, 27, 28},
      {{1, 2, 1, 0}, {25, 32, 625, 480}, 25, 28},
      {{0, 0, 0, 0}, {1, 0, 649, 480}, 27, 30},
  };
  for (Case& c : cases) {
    DetachViewState(view);
    Attach(c.margins);
    SetClientSize(650, 480);
    const RECT r = TextRect(Ctx());
    EXPECT_TRUE(SameRect(r, c.expected)) << Describe(r);
    const PageMetrics m = GetPageMetrics(Ctx());
    EXPECT_EQ(m.columnsPerPage, c.columns);
    EXPECT_EQ(m.rowsPerColumn, c.rows);
    EXPECT_EQ(m.width, c.expected.right - c.expected.left);
    EXPECT_EQ(m.height, c.expected.bottom - c.expected.top);
  }
}

TEST_F(RenderGeometry, MarginsLargerThanTheWindowGiveOnePageOfOneAndKeepTheLayout) {
  Attach();
  SetClientSize(650, 480);
  OneColumnLines(3);
  ASSERT_EQ(state.RowsPerColumn, 28);
  SetClientSize(650, 20); // 20 - 16 - 16 < 0
  const PageMetrics m = GetPageMetrics(Ctx());
  EXPECT_LT(m.height, 0);
  EXPECT_EQ(m.rowsPerColumn, 1);
  EXPECT_EQ(m.columnsPerPage, 27);
  EXPECT_EQ(state.RowsPerColumn, 28);
  EXPECT_EQ(static_cast<int>(Bar().nPage), 27);
}

TEST_F(RenderGeometry, EmptyDocumentAfterResetShowsColumnOneWithTheBarDisabled) {
  Attach();
  SetClientSize(650, 480);
  SetDocument({});
  SCROLLINFO si = Bar();
  EXPECT_EQ(si.nMax, static_cast<int>(si.nPage));
  EXPECT_EQ(TopColumn(view), 0);
  EXPECT_EQ(Status(1), "1行");
  EXPECT_EQ(Status(0), "");
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetScrollBarInfo(view, OBJID_HSCROLL, &info));
  EXPECT_TRUE(info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE) << "left arrow enabled";
  EXPECT_TRUE(info.rgstate[5] & STATE_SYSTEM_UNAVAILABLE) << "right arrow enabled";

  SendMessageA(view, WM_COMMAND, ID_GO_START, 0);
  EXPECT_EQ(TopColumn(view), -1);
  EXPECT_EQ(Status(1), "0行");
}

TEST_F(RenderGeometry, ScrollStepTableWithAPageOfTen) {
  Attach();
  SetClientSize(240, 480); // exactly ten pitches
  OneColumnLines(40);
  ASSERT_EQ(static_cast<int>(Bar().nPage), 10);
  ASSERT_EQ(Bar().nMax, 50);
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetScrollBarInfo(view, OBJID_HSCROLL, &info));
  EXPECT_FALSE(info.rgstate[1] & STATE_SYSTEM_UNAVAILABLE);

  struct Case {
    int from;
    int code;
    int expected;
  } cases[] = {
      {5, SB_PAGEUP, 14},   {5, SB_PAGEDOWN, -1}, {20, SB_PAGEDOWN, 11},    {0, SB_PAGEDOWN, -1},
      {35, SB_PAGEUP, 40},  {5, SB_LINEUP, 6},    {5, SB_LINEDOWN, 4},      {-1, SB_LINEDOWN, -1},
      {40, SB_LINEUP, 40},  {0, SB_LINEDOWN, -1}, {5, SB_THUMBPOSITION, 5}, {5, SB_TOP, 5},
      {5, SB_ENDSCROLL, 5},
  };
  for (const Case& c : cases) {
    ScrollToColumn(Ctx(), c.from);
    ASSERT_EQ(TopColumn(view), c.from);
    ScrollStep(Ctx(), c.code);
    EXPECT_EQ(TopColumn(view), c.expected) << "from " << c.from << " code " << c.code;
    EXPECT_EQ(recorder.shown[1], std::to_string(c.expected + 1) + "行");
  }
}

TEST_F(RenderGeometry, KeysAndEndCommandsGoThroughTheSameSteps) {
  Attach();
  SetClientSize(240, 480);
  OneColumnLines(40);
  ScrollToColumn(Ctx(), 5);
  SendMessageA(view, WM_COMMAND, ID_PAGE_NEXT, 0);
  EXPECT_EQ(TopColumn(view), 14);
  SendMessageA(view, WM_COMMAND, ID_PAGE_PREV, 0);
  EXPECT_EQ(TopColumn(view), 5);
  SendMessageA(view, WM_COMMAND, ID_COLUMN_NEXT, 0);
  EXPECT_EQ(TopColumn(view), 6);
  SendMessageA(view, WM_COMMAND, ID_COLUMN_PREV, 0);
  EXPECT_EQ(TopColumn(view), 5);
  // The end command asks for column nMax; the bar stores position 0 and the top column is the
  // column count, past the last column.
  SendMessageA(view, WM_COMMAND, ID_GO_END, 0);
  EXPECT_EQ(Bar().nPos, 0);
  EXPECT_EQ(TopColumn(view), 40);
  EXPECT_EQ(Status(1), "41行");
  ScrollToColumn(Ctx(), 1000000);
  EXPECT_EQ(TopColumn(view), 40);
  ScrollToColumn(Ctx(), -1000000);
  EXPECT_EQ(TopColumn(view), -1);
}

// The thumb dragged with the real mouse: every tracking message shows T = nMax - nPage - nTrackPos.
static WNDPROC s_viewProc;
static std::vector<std::pair<int, int>> s_tracked; // (expected T, T after the step)
static int s_trackPosDiffered;
static bool s_dragEnded; // the bar's SB_ENDSCROLL: the button went up and the drag is over

static LRESULT CALLBACK TrackingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_HSCROLL && LOWORD(wp) == SB_ENDSCROLL) s_dragEnded = true;
  if (m == WM_HSCROLL && LOWORD(wp) == SB_THUMBTRACK) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(w, SB_HORZ, &si);
    if (si.nTrackPos != si.nPos) ++s_trackPosDiffered;
    const int expected = si.nMax - static_cast<int>(si.nPage) - si.nTrackPos;
    const LRESULT result = CallWindowProcA(s_viewProc, w, m, wp, lp);
    s_tracked.emplace_back(expected, TopColumn(w));
    return result;
  }
  return CallWindowProcA(s_viewProc, w, m, wp, lp);
}

TEST_F(RenderGeometry, DraggingTheThumbMakesTheTextFollowIt) {
  Attach();
  SetClientSize(240, 480);
  OneColumnLines(40);
  s_tracked.clear();
  s_trackPosDiffered = 0;
  s_viewProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TrackingProc)));
  // Injected input can be lost while the desktop settles; a drag is tried up to three times.
  for (int attempt = 0; attempt < 3 && s_tracked.empty(); ++attempt) {
    ScrollToColumn(Ctx(), 0);
    s_dragEnded = false;
    SetForegroundWindow(host);
    Pump();
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetScrollBarInfo(view, OBJID_HSCROLL, &info));
    const int y = (info.rcScrollBar.top + info.rcScrollBar.bottom) / 2;
    const int x = info.rcScrollBar.left + (info.xyThumbTop + info.xyThumbBottom) / 2;
    SetCursorPos(x, y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    for (int i = 1; i <= 6; ++i) {
      SetCursorPos(x - 10 * i, y);
      mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
    }
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    // Until the drag has ended (lost input never starts one, so that wait has a bound).
    const DWORD start = GetTickCount();
    while (!s_dragEnded && GetTickCount() - start < 10000) {
      Pump();
      Sleep(10);
    }
  }
  SetWindowLongPtrA(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_viewProc));
  ASSERT_FALSE(s_tracked.empty()) << "no thumb tracking arrived";
  EXPECT_GT(s_trackPosDiffered, 0);
  for (const auto& [expected, got] : s_tracked) EXPECT_EQ(got, expected);
  EXPECT_GT(s_tracked.back().second, 0) << "dragging the thumb left moves forward in the text";
}

TEST_F(RenderGeometry, WideningKeepsThePageAndTheRangeUntilTheHeightChanges) {
  Attach();
  SetClientSize(650, 480);
  OneColumnLines(100);
  ScrollToColumn(Ctx(), 7);
  const SCROLLINFO before = Bar();
  ASSERT_EQ(static_cast<int>(before.nPage), 27);
  SetClientSize(900, 480);
  const SCROLLINFO wide = Bar();
  EXPECT_EQ(wide.nPage, before.nPage);
  EXPECT_EQ(wide.nMax, before.nMax);
  EXPECT_EQ(TopColumn(view), 7);
  SetClientSize(900, 400);
  EXPECT_EQ(static_cast<int>(Bar().nPage), 37);
  EXPECT_EQ(Bar().nMax, 137);
  EXPECT_EQ(TopColumn(view), 7);
}

TEST_F(RenderGeometry, RelayoutKeepsTheAnchorCharacterAtTheTop) {
  Attach();
  SetClientSize(650, 480); // 28 rows: 56 units
  std::string long_line;
  for (int i = 0; i < 30; ++i) long_line += "あ";
  SetDocument({long_line.c_str(), "い", "う", "え", "お"});
  ASSERT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 2);
  ScrollToColumn(Ctx(), 3); // the column just right of the top one is line 2's (index 2)
  SetClientSize(650, 112);  // 5 rows: the long line takes 6 columns
  EXPECT_EQ(state.RowsPerColumn, 5);
  EXPECT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 6);
  EXPECT_EQ(TopColumn(view), 7) << "the column after the one that now holds line 2's start";
  EXPECT_EQ(Status(0), "");
  EXPECT_EQ(Bar().nMax, 10 + 27);
}

// A layout built again that lays out alike keeps its generation, so counts made under it stand
// (an early load's, across the document's reset); any change of what the walk uses, even a
// kinsoku set's characters behind the same pointer, is a new generation.
TEST_F(RenderGeometry, ALayoutBuiltAlikeKeepsItsGenerationAndAnyOtherIsNew) {
  Attach();
  SetClientSize(650, 112);
  std::string start = DefaultStartSet();
  state.ConfListStart = &start[0];
  LoadLayoutParams(state);
  const uint32_t first = state.Layout.generation;
  ASSERT_NE(first, 0u);
  LoadLayoutParams(state);
  EXPECT_EQ(state.Layout.generation, first) << "built alike";
  state.RowsPerColumn = -1;
  RelayoutView(Ctx());
  EXPECT_EQ(state.Layout.generation, first) << "a relayout of the same view";
  uint32_t last = first;
  const std::function<void()> changes[] = {
      [&] { state.TabWidth = state.TabWidth == 8 ? 4 : 8; },
      [&] { state.AozoraNotes = !state.AozoraNotes; },
      [&] { start[0] = 'x'; }, // the set's first character, in place
      [&] { state.RowsPerColumn = 3; },
  };
  for (const auto& change : changes) {
    change();
    LoadLayoutParams(state);
    EXPECT_NE(state.Layout.generation, last);
    last = state.Layout.generation;
  }
  state.ConfListStart = const_cast<char*>(DefaultStartSet());
  LoadLayoutParams(state);
}

TEST_F(RenderGeometry, TabWidthBelowOneIsInstalledAsOneAndTheSettingKept) {
  Attach();
  SetClientSize(650, 112); // 10 units per column
  struct Case {
    int setting;
    int installed;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {4, 4}, {8, 8}};
  for (const Case& c : cases) {
    state.TabWidth = c.setting;
    LoadLayoutParams(state);
    EXPECT_EQ(state.Layout.tabWidth, c.installed) << c.setting;
    EXPECT_EQ(state.TabWidth, c.setting);
  }
  state.TabWidth = 0;
  state.RowsPerColumn = -1;
  SetDocument({"\t\t\t\t\t\t\t\t\t\t\t\t"}); // 12 tabs of one unit each
  EXPECT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 2);
  EXPECT_EQ(state.TabWidth, 0);
  Repaint(); // draws the tabs with the same guarded width
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  EXPECT_EQ(shot.At(R.right - 16, R.top + 4), kBack);
}

TEST_F(RenderGeometry, HitTestAtTheRightEdgeAndOnePitchLeft) {
  Attach();
  SetClientSize(650, 480);
  OneColumnLines(40);
  const RECT R = TextRect(Ctx());
  struct Case {
    int x;
    int y;
    int offset;
    int row;
  } cases[] = {
      {R.right, R.top, 0, 0},          {R.right - 1, R.top + 7, 0, 0},
      {R.right - 24, R.top + 8, 1, 1}, {R.right + 30, R.top + 43, 0, 5},
      {R.right - 25, R.top - 1, 1, 0}, {R.right - 48, R.top - 9, 2, -1},
  };
  for (const Case& c : cases) {
    HitResult hit{-7, -7};
    ASSERT_TRUE(HitTest(Ctx(), c.x, c.y, &hit));
    EXPECT_EQ(hit.columnOffset, c.offset) << c.x << "," << c.y;
    EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
  }
  HitResult left{-7, -7};
  ASSERT_TRUE(HitTest(Ctx(), R.left - 1, R.top, &left));
  EXPECT_GE(left.columnOffset, GetPageMetrics(Ctx()).columnsPerPage);

  // Without a document the outputs stay as they were.
  ResetDocument(&state);
  HitResult none{-7, -7};
  EXPECT_FALSE(HitTest(Ctx(), R.right, R.top, &none));
  EXPECT_EQ(none.columnOffset, -7);
  EXPECT_EQ(none.row, -7);
}

TEST_F(RenderGeometry, HitTestSurvivesCellsOfOnePixel) {
  Attach();
  SetClientSize(650, 480);
  OneColumnLines(3);
  state.TextFont.cellSize = 1;
  state.RubyFont.cellSize = 0;
  HitResult hit{};
  ASSERT_TRUE(HitTest(Ctx(), 100, 100, &hit));
  EXPECT_GE(hit.columnOffset, 0);
}

TEST_F(RenderGeometry, InvalidateBandCoversTheColumnsBetweenTwoPositions) {
  Attach();
  SetClientSize(650, 112); // 5 rows, 10 units; R = (1, 16, 649, 96)
  SetDocument({"あいうえおかきくけこさしすせそ", "あ\tい", "\tい"});
  auto at = [&](int line, int offset) { return TextPosition{0, Line(line), Text(line) + offset}; };
  // Same column: あ (1, 2) to う (1, 6).
  ExpectInvalidated({{624, 15, 651, 98}},
                    [&] { InvalidateBand(Ctx(), at(1, 0), at(1, 4), TopColumn(view)); });
  // Two columns: あ (1, 2) to き (2, 4): the first from its row down, the second from the top.
  ExpectInvalidated({{616, 15, 643, 114}, {592, 0, 619, 81}},
                    [&] { InvalidateBand(Ctx(), at(1, 0), at(1, 12), TopColumn(view)); });
  // Three columns: あ (1, 2) to そ (3, 10) adds the whole column between.
  ExpectInvalidated({{616, 15, 643, 114}, {568, 0, 595, 129}, {594, 0, 619, 112}},
                    [&] { InvalidateBand(Ctx(), at(1, 28), at(1, 0), TopColumn(view)); });
  // A tab's rows begin where the character before it ends: あ ends at 2, so row 3.
  ExpectInvalidated({{552, 23, 579, 98}},
                    [&] { InvalidateBand(Ctx(), at(2, 2), at(2, 3), TopColumn(view)); });
  // A tab that starts its line begins at row 0.
  ExpectInvalidated({{528, -1, 555, 98}},
                    [&] { InvalidateBand(Ctx(), at(3, 0), at(3, 1), TopColumn(view)); });
  // With T = -1 the same band lies one slot further left.
  ScrollToColumn(Ctx(), -1);
  ExpectInvalidated({{600, 15, 627, 98}},
                    [&] { InvalidateBand(Ctx(), at(1, 0), at(1, 4), TopColumn(view)); });
  // A second position without its character invalidates nothing.
  ExpectInvalidated({}, [&] {
    InvalidateBand(Ctx(), at(1, 0), TextPosition{0, Line(1), nullptr}, 0);
  });
}

TEST_F(RenderGeometry, ScrollingMovesTheDrawnPixelsAndRepaintsOnlyTheUncoveredColumn) {
  Attach();
  SetClientSize(650, 480);
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i)
    lines.push_back(std::string("漢字《かんじ》") + std::to_string(i) + "あいう");
  SetDocument(lines);
  ScrollToColumn(Ctx(), 0);
  Repaint();
  const Capture before(view);
  const RECT R = TextRect(Ctx());
  ExpectInvalidated({{R.left, 0, R.left + 24, 480}}, [&] { ScrollToColumn(Ctx(), 1); });
  const Capture moved(view);
  int compared = 0;
  for (int y = 0; y < 480; y += 3) {
    for (int x = R.left + 24; x < R.right; ++x) {
      ASSERT_EQ(moved.At(x, y), before.At(x - 24, y)) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
  // Back one column: the text moves left and the column at the right edge is uncovered.
  ExpectInvalidated({{R.right - 24, 0, R.right, 480}}, [&] { ScrollToColumn(Ctx(), 0); });
  // Far jumps uncover the whole strip.
  ExpectInvalidated({{R.left, 0, R.right, 480}}, [&] { ScrollToColumn(Ctx(), 50); });
  // A request equal to the current position moves nothing.
  ExpectInvalidated({}, [&] { ScrollToColumn(Ctx(), 50); });
}

TEST_F(RenderGeometry, AScrollEndsAPendingRestoreWithAFullRepaint) {
  Attach();
  SetClientSize(650, 480);
  OneColumnLines(40);
  state.RestorePending = 1;
  ExpectInvalidated({{0, 0, 650, 480}}, [&] { ScrollToColumn(Ctx(), TopColumn(view)); });
  EXPECT_EQ(state.RestorePending, 0);
}

TEST_F(RenderGeometry, JumpToPositionPutsTheCharacterInTheTopColumnAndClearsTheSelection) {
  Attach();
  SetClientSize(650, 112);
  SetDocument({"あいうえおかきくけこさしすせそ", "いろは", "に"});
  state.SelectionRange.anchor = TextPosition{1, Line(1), Text(1)};
  state.SelectionRange.end = TextPosition{1, Line(1), Text(1) + 2};
  JumpToPosition(Ctx(), Line(1), Text(1) + 20); // さ, which begins the line's third column
  EXPECT_EQ(TopColumn(view), 2);
  EXPECT_EQ(state.SelectionRange.anchor.line, nullptr);
  EXPECT_EQ(state.SelectionRange.end.character, nullptr);
  JumpToPosition(Ctx(), Line(3), Text(3));
  EXPECT_EQ(TopColumn(view), 4);
  JumpToPosition(Ctx(), nullptr, Text(3));
  JumpToPosition(Ctx(), Line(2), nullptr);
  EXPECT_EQ(TopColumn(view), 4);
}

TEST_F(RenderGeometry, ClearSelectionInvalidatesItsBandAndEmptiesIt) {
  Attach();
  SetClientSize(650, 112);
  SetDocument({"あいうえおかきくけこ"});
  state.SelectionRange.anchor = TextPosition{0, Line(1), Text(1)};
  state.SelectionRange.end = TextPosition{0, Line(1), Text(1) + 4};
  ExpectInvalidated({{624, 15, 651, 98}}, [&] { ClearSelection(Ctx()); });
  EXPECT_EQ(state.SelectionRange.anchor.character, nullptr);
  EXPECT_EQ(state.SelectionRange.end.line, nullptr);
  // Nothing selected: nothing happens.
  ExpectInvalidated({}, [&] { ClearSelection(Ctx()); });
}

TEST_F(RenderGeometry, EraseAndEmptyPaintShowTheTextBackground) {
  Attach();
  SetClientSize(650, 480);
  SetDocument({});
  Repaint();
  const Capture shot(view);
  EXPECT_EQ(shot.Colors(RECT{0, 0, 650, 480}), std::set<COLORREF>{kBack});
}

} // namespace
