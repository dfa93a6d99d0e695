// Going to a column number and the mouse wheel on the real view window: the go-to-line dialog
// driven from inside its modal loop (OK, Cancel, the close box, the spin arrows, the number kept
// between openings), and wheel messages with the system's wheel-scroll setting.
#include "DialogScript.h"
#include "RenderViewFixture.h"

#include "interaction/Navigation.h"
#include "resources/resource.h"

using namespace render_test;
using win32_test::DialogScript;
using win32_test::VisibleDialogs;

namespace {

class Navigating : public RenderView {
protected:
  void SetUp() override {
    RenderView::SetUp();
    Attach();
    SetClientSize(650, 480); // 27 columns per page
    std::vector<std::string> lines(200, "あいう");
    SetDocument(lines); // 200 columns
  }

  int32_t number = 0; // the dialog's number, kept between openings as the view keeps it

  HWND Dialog() {
    const std::vector<HWND> d = VisibleDialogs();
    return d.empty() ? nullptr : d.front();
  }

  static std::string Field(HWND dialog) {
    char text[64] = {};
    // The buffer takes at most 63 characters and the terminating null; a missing dialog leaves it
    // empty.
    GetDlgItemTextA(dialog, 1022, text, sizeof text);
    return text;
  }

  // Opens the dialog; records the field as shown, types `typed`, then closes it with `close`
  // (a step that posts the closing message). Returns the dialog's result.
  int Run(const char* typed, std::function<void(HWND)> close, std::string* shown) {
    DialogScript script({[&] {
                           HWND d = Dialog();
                           if (d == nullptr) return false;
                           *shown = Field(d);
                           SetDlgItemTextA(d, 1022, typed);
                           return true;
                         },
                         [&] {
                           close(Dialog());
                           return true;
                         }});
    const int r = GoToLineDialog(view, &number);
    EXPECT_TRUE(script.Finished());
    return r;
  }
};

TEST_F(Navigating, TheDialogReturnsTheNumberAndKeepsItAfterEveryWayOfClosing) {
  auto ok = [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); };
  auto cancel = [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); };
  auto closeBox = [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); };
  struct Case {
    const char* typed;
    std::function<void(HWND)> close;
    int result;
    // The field's text when the dialog opens again, which follows what was typed even when the
    // result is -1 for a cancelled dialog.
    const char* shownNext;
  } cases[] = {
      {"12", ok, 12, "12"},     {"7行目", ok, 7, "7"},      {"-3", ok, -3, "-3"},
      {"34", cancel, -1, "34"}, {"56", closeBox, -1, "56"}, {"abc", ok, 0, "0"},
      {" +9", ok, 9, "9"},
  };
  std::string shown;
  for (const Case& c : cases) {
    // The first run leaves the typed number behind and its result is ignored; the second run shows
    // what was kept. For "34" with Cancel, the second opening shows "34" although both runs return
    // -1.
    Run(c.typed, c.close, &shown);
    std::string next;
    const int r = Run(c.typed, c.close, &next);
    EXPECT_EQ(r, c.result) << c.typed;
    EXPECT_EQ(next, c.shownNext) << c.typed << ": shown at the next opening";
  }
}

TEST_F(Navigating, TheSpinArrowsStepTheNumberUpAndDown) {
  std::string up;
  std::string after;
  DialogScript script({[&] {
                         HWND d = Dialog();
                         if (d == nullptr) return false;
                         SetDlgItemTextA(d, 1022, "150");
                         // The arrow keys in the field step it through the spin control.
                         SendMessageA(GetDlgItem(d, 1022), WM_KEYDOWN, VK_UP, 0);
                         up = Field(d);
                         SendMessageA(GetDlgItem(d, 1022), WM_KEYDOWN, VK_DOWN, 0);
                         SendMessageA(GetDlgItem(d, 1022), WM_KEYDOWN, VK_DOWN, 0);
                         after = Field(d);
                         return true;
                       },
                       [&] {
                         PostMessageA(Dialog(), WM_COMMAND, IDOK, 0);
                         return true;
                       }});
  const int r = GoToLineDialog(view, &number);
  EXPECT_EQ(up, "151") << "up from 150: no backwards default range, no stop at 100";
  EXPECT_EQ(after, "149");
  EXPECT_EQ(r, 149);
}

TEST_F(Navigating, GoToLinePutsTheColumnAtTheRightEdge) {
  struct Case {
    const char* typed;
    // The number typed less one, held between -1 and 200: "12" gives 11, "-3" would give -4 and
    // stops at -1, "9999" stops at 200.
    int top;
  } cases[] = {{"12", 11}, {"0", -1}, {"-3", -1}, {"7abc", 6}, {"9999", 200}};
  for (const Case& c : cases) {
    DialogScript script({[&] {
      HWND d = Dialog();
      if (d == nullptr) return false;
      SetDlgItemTextA(d, 1022, c.typed);
      PostMessageA(d, WM_COMMAND, IDOK, 0);
      return true;
    }});
    // SendMessage comes back only after the command has run the whole dialog, so the column can be
    // read on the next line.
    SendMessageA(view, WM_COMMAND, ID_GO_TO_LINE, 0);
    EXPECT_EQ(TopColumn(view), c.top) << c.typed;
  }
  // The last case left the view at 200, and the status shows the position plus one.
  EXPECT_EQ(Status(1), "201行");
}

// The system's wheel-scroll lines for the length of a test, then the old value again.
class WheelLines {
public:
  // The old value must be read before the new one is set, or the destructor would restore the
  // test's own setting. The last argument of 0 keeps the change out of the user profile.
  explicit WheelLines(UINT lines) {
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &old_, 0);
    SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
  }
  ~WheelLines() { SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, old_, nullptr, 0); }

private:
  UINT old_ = 3;
};

TEST_F(Navigating, TheWheelScrollsByTheSystemsLinesOrPages) {
  auto wheel = [&](int delta) {
    // The delta travels as a signed 16-bit value in the high word: -120 becomes 0xFF88.
    SendMessageA(view, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))),
                 0);
  };
  struct Case {
    UINT lines;
    int delta;
    // A delta of 120 is one notch: -240 at 5 lines moves 2 * 5 = 10 columns. A page scroll moves
    // 27 - 1 = 26, so one column stays in view.
    int moved; // columns towards the end
  } cases[] = {
      {3, -120, 3},
      {3, 120, -3},
      {1, -120, 1},
      {5, -240, 10},
      {0, -120, 0},
      {WHEEL_PAGESCROLL, -120, 26},
      {WHEEL_PAGESCROLL, 120, -26},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so the system's value is back before the next case reads it.
    WheelLines setting(c.lines);
    ScrollToColumn(Ctx(), 50);
    wheel(c.delta);
    EXPECT_EQ(TopColumn(view) - 50, c.moved) << c.lines << " " << c.delta;
  }
  WheelLines three(3);
  ScrollToColumn(Ctx(), 50);
  wheel(-60);
  EXPECT_EQ(TopColumn(view), 50) << "half a notch waits";
  wheel(-60);
  EXPECT_EQ(TopColumn(view), 53) << "two halves make a notch";
  ScrollToColumn(Ctx(), 198);
  // Ten notches of 3 would reach 198 + 30 = 228.
  wheel(-1200);
  EXPECT_EQ(TopColumn(view), 200) << "held at the end";
}

// The navigation commands against their table: 200 columns, a page of 10.
TEST_F(Navigating, NavigationCommandsStepAsTheirTableSays) {
  SetClientSize(240, 480);
  std::vector<std::string> lines(200, "あいう");
  SetDocument(lines);
  ASSERT_EQ(static_cast<int>(Bar().nPage), 10);
  // A page step is 10 - 1 = 9: 30 goes to 39 or 21, 4 - 9 stops at -1, and 195 + 9 stops at 200.
  struct Case {
    UINT id;
    int from;
    int top;
  } cases[] = {
      {ID_COLUMN_NEXT, 30, 31}, {ID_COLUMN_PREV, 30, 29}, {ID_PAGE_NEXT, 30, 39},
      {ID_PAGE_PREV, 30, 21},   {ID_PAGE_PREV, 4, -1},    {ID_COLUMN_PREV, -1, -1},
      {ID_GO_START, 30, -1},    {ID_GO_END, 30, 200},     {ID_PAGE_NEXT, 195, 200},
  };
  for (const Case& c : cases) {
    ScrollToColumn(Ctx(), c.from);
    SendMessageA(view, WM_COMMAND, c.id, 0);
    EXPECT_EQ(TopColumn(view), c.top) << c.id << " from " << c.from;
    EXPECT_EQ(Status(1), std::to_string(c.top + 1) + "行") << c.id;
  }
}

} // namespace
