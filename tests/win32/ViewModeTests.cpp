// Full screen and zoom with the real frame and view: F11's command takes the frame to its monitor
// without menu, status bar or visible scroll bar and back to its placement, keeping the top
// character; the zoom commands step the fonts by two pixels within their limits, the ruby at the
// same ratio, and keep the top character in the top column; with a long text, a zoom and a resize
// count on the counting threads as a serial recount counts.
#include <windows.h>

#include <string>

#include "OpenTestSupport.h"
#include "app/Frame.h"
#include "app/Open.h"
#include "app/StatusBar.h"
#include "core/document/LineIndex.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/PositionMap.h"
#include "render/Geometry.h"

using namespace opentest;

namespace {

class ViewModeTest : public ::testing::Test {
public:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "第" + std::to_string(i) + "段、吾輩《わがはい》は猫である。\r\n";
    const std::string path = dir_ / "novel.txt";
    ASSERT_TRUE(WriteText(path, text));
    OpenDocument(app_.view, path.c_str());
    ASSERT_TRUE(app_.WaitLoaded());
    ListNode* line = NthNode(app_.state().Lines, 120);
    JumpToPosition(app_.Ctx(), line, LineRecordOf(line)->text);
    PumpFor(20);
  }

  void Command(UINT id) {
    SendMessageA(app_.frame, WM_COMMAND, id, 0);
    PumpFor(20);
  }

  // The first character of the top column.
  const char* TopCharacter() {
    const char* p = nullptr;
    FindPosition(app_.state().Layout, app_.state().Lines, app_.state().Columns,
                 TopColumn(app_.view), 0, p);
    return p;
  }

  TestApp app_;
  TempDir dir_;
};

TEST_F(ViewModeTest, FullScreenCoversTheMonitorAndComesBack) {
  RECT before;
  GetWindowRect(app_.frame, &before);
  const LONG style = GetWindowLongA(app_.frame, GWL_STYLE);
  HMENU menu = GetMenu(app_.frame);
  const char* top = TopCharacter();

  Command(ID_FULL_SCREEN);
  EXPECT_TRUE(IsFullScreen(app_.frame));
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(app_.frame, MONITOR_DEFAULTTONEAREST), &monitor));
  RECT frame;
  GetWindowRect(app_.frame, &frame);
  EXPECT_TRUE(EqualRect(&frame, &monitor.rcMonitor));
  EXPECT_EQ(GetMenu(app_.frame), nullptr);
  EXPECT_FALSE(GetWindowLongA(app_.frame, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(IsWindowVisible(StatusBarWindow()));
  // The view's client area is the whole frame: its edge and scroll bar lie outside.
  RECT client;
  GetClientRect(app_.view, &client);
  POINT origin = {0, 0};
  ClientToScreen(app_.view, &origin);
  EXPECT_EQ(origin.x, monitor.rcMonitor.left);
  EXPECT_EQ(origin.y, monitor.rcMonitor.top);
  EXPECT_EQ(client.right, monitor.rcMonitor.right - monitor.rcMonitor.left);
  EXPECT_EQ(client.bottom, monitor.rcMonitor.bottom - monitor.rcMonitor.top);
  EXPECT_EQ(TopCharacter(), top);

  Command(ID_LEAVE_FULL_SCREEN);
  EXPECT_FALSE(IsFullScreen(app_.frame));
  RECT after;
  GetWindowRect(app_.frame, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_EQ(GetWindowLongA(app_.frame, GWL_STYLE), style);
  EXPECT_EQ(GetMenu(app_.frame), menu);
  EXPECT_TRUE(IsWindowVisible(StatusBarWindow()));
  EXPECT_EQ(TopCharacter(), top);
  Command(ID_LEAVE_FULL_SCREEN); // not in full screen: nothing
  GetWindowRect(app_.frame, &after);
  EXPECT_TRUE(EqualRect(&before, &after));

  // F11 twice is the same round trip.
  Command(ID_FULL_SCREEN);
  Command(ID_FULL_SCREEN);
  EXPECT_FALSE(IsFullScreen(app_.frame));
  GetWindowRect(app_.frame, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(ViewModeTest, ZoomStepsTheFontsAndKeepsTheTopCharacter) {
  ViewState& s = app_.state();
  const LONG text = s.TextFont.logFont.lfHeight;
  const LONG ruby = s.RubyFont.logFont.lfHeight;
  const int cell = s.TextFont.cellSize;
  const int rows = s.RowsPerColumn;
  const char* top = TopCharacter();

  Command(ID_ZOOM_IN);
  EXPECT_EQ(s.TextFont.logFont.lfHeight, text - 2);
  EXPECT_EQ(s.RubyFont.logFont.lfHeight, ruby - 2 * ruby / text);
  EXPECT_GT(s.TextFont.cellSize, cell);
  EXPECT_LT(s.RowsPerColumn, rows);
  EXPECT_EQ(TopCharacter(), top);
  // Every line was counted again for the new rows.
  for (ListNode* node = s.Lines->next; node; node = node->next)
    ASSERT_EQ(ColumnsOfLine(s.Lines, s.Columns, node),
              CountColumns(s.Layout, LineRecordOf(node)->text));

  Command(ID_ZOOM_OUT);
  EXPECT_EQ(s.TextFont.logFont.lfHeight, text);
  EXPECT_EQ(s.RubyFont.logFont.lfHeight, ruby);
  EXPECT_EQ(s.TextFont.cellSize, cell);
  EXPECT_EQ(s.RowsPerColumn, rows);
  EXPECT_EQ(TopCharacter(), top);

  // The wheel with Ctrl: a notch away from the user enlarges.
  SendMessageA(app_.view, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA), 0);
  EXPECT_EQ(s.TextFont.logFont.lfHeight, text - 2);
  SendMessageA(app_.view, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -WHEEL_DELTA), 0);
  EXPECT_EQ(s.TextFont.logFont.lfHeight, text);

  // Down to the smallest size and no further.
  for (int i = 0; i < 200; ++i) Command(ID_ZOOM_OUT);
  EXPECT_EQ(s.TextFont.logFont.lfHeight, -8);
  EXPECT_EQ(TopCharacter(), top);
}

} // namespace

namespace {

// A long text loaded in many batches, with the notes on: lines of many lengths, empty lines,
// repeated lines (which share a record) and page breaks (whose padding depends on where they
// stand). A zoom step and a resize count every line again on the counting threads: the counts
// are a serial recount's, and the top character stays in the top column.
class RelayoutTest : public ::testing::Test {
public:
  void SetUp() override {
    std::string text;
    for (int i = 0; i < 30000; ++i) {
      if (i % 1000 == 999) {
        text += "［＃改ページ］\r\n［＃改ページ］\r\n";
        continue;
      }
      if (i % 7 == 0) {
        text += "\r\n";
        continue;
      }
      text += "第" + std::to_string(i) + "段、";
      for (int k = 0; k < i % 40; ++k) text += "吾輩《わがはい》は猫である。";
      text += "\r\n";
    }
    const std::string path = dir_ / "long.txt";
    ASSERT_TRUE(WriteText(path, text));
    OpenDocument(app_.view, path.c_str());
    ASSERT_TRUE(app_.WaitLoaded());
  }

  // The top column's first character, as the relayout takes it.
  TextPosition TopPlace() {
    ViewState& s = app_.state();
    const char* p = nullptr;
    ListNode* line = FindPosition(s.Layout, s.Lines, s.Columns, TopColumn(app_.view) - 1, 0, p);
    return TextPosition{0, line, p};
  }

  void ExpectTopKept(const TextPosition& before, const char* what) {
    ViewState& s = app_.state();
    EXPECT_EQ(LocateInColumns(s.Layout, s.Lines, s.Columns, before.line, before.character).column,
              TopColumn(app_.view))
        << what;
    EXPECT_EQ(TopPlace().line, before.line) << what;
  }

  void ExpectSerialCounts(const char* what) {
    ViewState& s = app_.state();
    ColumnMap* serial = NewColumnMap();
    ASSERT_TRUE(RecountAllColumns(s.Layout, s.Lines, serial, s.Lines));
    ASSERT_EQ(ColumnMapLines(s.Columns), ColumnMapLines(serial)) << what;
    for (int32_t line = 1; line <= ColumnMapLines(serial); ++line)
      ASSERT_EQ(LineColumns(s.Columns, line), LineColumns(serial, line))
          << what << " line " << line;
    EXPECT_EQ(TotalColumns(s.Columns), TotalColumns(serial)) << what;
    EXPECT_EQ(ColumnMapGeneration(s.Columns), s.Layout.generation) << what;
    EXPECT_TRUE(ColumnMapCheck(s.Columns)) << what;
    FreeColumnMap(serial);
  }

  TestApp app_{[](ViewState& s) { s.AozoraNotes = 1; }};
  TempDir dir_;
};

TEST_F(RelayoutTest, ZoomAndResizeKeepTheTopCharacterAndCountAsASerialRecount) {
  ViewState& s = app_.state();
  ASSERT_GT(CountElements(s.Lines), 30000);
  // Four columns into a long line far into the text: the top character is inside the line.
  ListNode* line = NthNode(s.Lines, 20000);
  while (ColumnsOfLine(s.Lines, s.Columns, line) < 8) line = line->next;
  ScrollToColumn(app_.Ctx(), FirstColumnOfLine(s.Lines, s.Columns, line) + 4);
  TextPosition before = TopPlace();
  ASSERT_EQ(before.line, line);
  ASSERT_NE(before.character, LineRecordOf(line)->text);

  const int rows = s.RowsPerColumn;
  SendMessageA(app_.frame, WM_COMMAND, ID_ZOOM_IN, 0);
  ASSERT_LT(s.RowsPerColumn, rows);
  ExpectTopKept(before, "zoom");
  ExpectSerialCounts("zoom");

  before = TopPlace();
  RECT frame;
  GetWindowRect(app_.frame, &frame);
  const int zoomed = s.RowsPerColumn;
  SetWindowPos(app_.frame, nullptr, 0, 0, frame.right - frame.left,
               frame.bottom - frame.top - 3 * s.TextFont.cellSize, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_LT(s.RowsPerColumn, zoomed);
  ExpectTopKept(before, "resize");
  ExpectSerialCounts("resize");
  EXPECT_TRUE(LineIndexCheck(s.Lines));
}

} // namespace
