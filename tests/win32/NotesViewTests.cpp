// In-process tests of the notes in the real view: a page break pads to the page step of the
// view's width, and a new width recounts it.
#include "RenderViewFixture.h"

#include "interaction/Navigation.h"
#include "layout/PositionMap.h"
#include "resources/resource.h"

namespace render_test {
namespace {

class NotesView : public RenderView {};

TEST_F(NotesView, PageBreaksStartAPageAtTheRightEdgeAtTwoWidths) {
  Attach();
  state.AozoraNotes = 1;
  // あ, ［＃改ページ］, い, and the break again as text after 本文.
  SetDocument({"\x82\xA0", "\x81\x6D\x81\x94\x89\xFC\x83\x79\x81\x5B\x83\x57\x81\x6E", "\x82\xA2",
               "\x96\x7B\x95\xB6\x81\x6D\x81\x94\x89\xFC\x83\x79\x81\x5B\x83\x57\x81\x6E"});
  struct Case {
    int width;   // client width: a column is 24 pixels
    int columns; // columns in view
  } cases[] = {{650, 27}, {410, 17}};
  for (const Case& c : cases) {
    SetClientSize(c.width, 480);
    Pump();
    const int step = c.columns - 1;
    ASSERT_EQ(c.columns, GetPageMetrics(Ctx()).columnsPerPage) << c.width;
    // い begins the second page: column 1 + step, where one PageDown from the start arrives.
    EXPECT_EQ(1 + step, FirstColumnOfLine(state.Lines, Line(3))) << c.width;
    EXPECT_EQ(1, LineRecordOf(Line(4))->columns) << "a break after text is no page break";
    ScrollToColumn(Ctx(), 0);
    SendMessageA(view, WM_COMMAND, ID_PAGE_NEXT, 0);
    EXPECT_EQ(step, TopColumn(view)) << c.width;
    EXPECT_EQ(std::to_string(step + 1) + "\x8D\x73", Status(1)) << c.width; // "N行"
  }
  // Off, the break is a line of text again.
  state.AozoraNotes = 0;
  state.RowsPerColumn = -1;
  RelayoutView(Ctx());
  EXPECT_EQ(3, FirstColumnOfLine(state.Lines, Line(3)));
}

} // namespace
} // namespace render_test
