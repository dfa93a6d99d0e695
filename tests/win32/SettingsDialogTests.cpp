// In-process tests of the settings sheet and the character dialog: the working copy, the
// character dialog's refresh and limits, and the rebuild of the view after OK with hostile
// values. The modal dialogs are driven from a thread timer that runs inside their loops.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/View.h"
#include "core/layout/ColumnMap.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "resources/resource.h"
#include "settings/SettingsDialog.h"
#include "tests/win32/DialogScript.h"
#include "tests/win32/ImportPatch.h"
#include "tests/win32/RenderViewFixture.h"

namespace {

using render_test::Capture;
using render_test::kBack;
using win32_test::DialogScript;
using win32_test::VisibleDialogs;

// The green and blue edits are reached as this id plus 1 and plus 2, so the three ids must stay
// consecutive: 706, 707 and 708.
constexpr int kColorRed = 706; // the colour dialog's red, green and blue edits

// The dialog windows the script has seen, so that each new one can be told apart.
struct Seen {
  // The steps keep references to these fields and fill them while the script runs, so a Seen has
  // to outlive its script.
  HWND sheet = nullptr;
  HWND page = nullptr;
  HWND character = nullptr;
  HWND common = nullptr; // the colour or font dialog
};

// Gives the first visible dialog that is not in the list, or null. Fields of Seen that are still
// null can be passed as they are, since they match no window.
HWND NewDialog(std::initializer_list<HWND> known) {
  for (HWND d : VisibleDialogs()) {
    bool old = false;
    for (HWND k : known) old = old || d == k;
    if (!old) return d;
  }
  return nullptr;
}

// Posted, not sent: a button that opens a modal dialog would hold a sent message until that dialog
// closed, and the script step could not return to drive it.
void Click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string TextOf(HWND dialog, int id) {
  char text[600] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// A step that returns false is tried again, so this one waits until the sheet exists and also has
// a current page. Steps that use s.page must come after it.
DialogScript::Step FindSheet(Seen& s) {
  return [&s] {
    s.sheet = FindWindowA("#32770", "環境設定");
    if (s.sheet == nullptr) return false;
    s.page = PropSheet_GetCurrentPageHwnd(s.sheet);
    return s.page != nullptr;
  };
}
// The dialog is taken by reference because its handle is usually still null when the list of steps
// is built; an earlier step fills it in. The text is copied into the step, as the step runs later.
DialogScript::Step Type(HWND& dialog, int id, std::string text) {
  return [&dialog, id, text] {
    SetDlgItemTextA(dialog, id, text.c_str());
    return true;
  };
}
DialogScript::Step Press(HWND& dialog, int id) {
  return [&dialog, id] {
    Click(dialog, id);
    return true;
  };
}
// BM_CLICK goes to the control itself, so an automatic check box flips its mark and then notifies
// the dialog. The bare WM_COMMAND of Click would notify without flipping it.
DialogScript::Step Toggle(HWND& dialog, int id) {
  return [&dialog, id] {
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    return true;
  };
}
// Waits for the dialog that `button` of `owner` opens (character dialog or a common one).
DialogScript::Step Opened(Seen& s, HWND& into) {
  // A poll that finds nothing stores null in `into`, which also drops its previous handle from the
  // known ones. A Gone step for the previous dialog therefore has to come first, or that dialog,
  // still closing, could be taken for the new one.
  return [&s, &into] {
    into = NewDialog({s.sheet, s.character, s.common});
    return into != nullptr;
  };
}
// A hidden window counts as gone, because a modal dialog can be hidden shortly before it is
// destroyed. A null handle counts as gone at once.
DialogScript::Step Gone(HWND& dialog) {
  return [&dialog] { return !IsWindow(dialog) || !IsWindowVisible(dialog); };
}
// The colour dialog open: types the colour and takes it.
std::vector<DialogScript::Step> ChooseColor(Seen& s, HWND& owner, int button, COLORREF c) {
  // The owner stays a reference into Seen, so these steps can be put together before the owner's
  // window exists.
  return {Press(owner, button), Opened(s, s.common),
          [&s, c] {
            SetDlgItemInt(s.common, kColorRed, GetRValue(c), FALSE);
            SetDlgItemInt(s.common, kColorRed + 1, GetGValue(c), FALSE);
            SetDlgItemInt(s.common, kColorRed + 2, GetBValue(c), FALSE);
            // The click is posted after the three edits are filled, so OK reads the finished
            // colour; RGB(0, 128, 0) has by then been typed as 0, 128 and 0. The Gone step then
            // waits for the dialog to close.
            Click(s.common, IDOK);
            return true;
          },
          Gone(s.common)};
}
// The message takes a PSBTN_ index, not a control id. Posting it lets the step return before the
// sheet starts to close.
DialogScript::Step PressSheet(Seen& s, int button) {
  return [&s, button] {
    PostMessageA(s.sheet, PSM_PRESSBUTTON, button, 0);
    return true;
  };
}

// Appends the parts in order, so shared sequences such as ChooseColor can stand between single
// steps.
std::vector<DialogScript::Step> Join(std::initializer_list<std::vector<DialogScript::Step>> parts) {
  std::vector<DialogScript::Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The block comes from AllocBlock because the sheet replaces these strings and the fixtures
// release them with FreeBlock; a literal could not be released that way. The extra byte is the
// terminator.
char* Copy(const char* text) {
  auto* p = static_cast<char*>(AllocBlock(std::strlen(text) + 1));
  std::strcpy(p, text);
  return p;
}

// A state as the settings file fills it, with kinsoku strings of its own.
class SheetState : public ::testing::Test {
protected:
  // Value-initialised, so the fields SetUp does not name are zero; the OK test relies on this when
  // it expects the ruby colour to be 0.
  ViewState state{};
  Seen seen;

  void SetUp() override {
    // The window titles and typed texts pass through the ANSI calls as code page 932 bytes, so
    // under another code page the dialogs would not be found by title.
    ASSERT_EQ(GetACP(), 932u);
    state.TextFont.logFont = render_test::FaceAt(-15);
    state.RubyFont.logFont = render_test::FaceAt(-7);
    state.TextFont.background = RGB(255, 255, 255);
    state.RubyFont.background = RGB(255, 240, 200);
    state.TabWidth = 4;
    state.Top = state.Bottom = 1;
    state.KumiMoji = 1;
    state.SaveLastBookMark = 1;
    state.SelectColor = 0x880000;
    state.ConfListStart = Copy(render_test::DefaultStartSet());
    state.ConfListEnd = Copy(render_test::DefaultEndSet());
  }
  void TearDown() override {
    // Empty parameters name no string, so no replaced set is held back. The two sets the state
    // points to now are freed separately afterwards.
    ReleaseReplacedKinsokuSets(state, LayoutParams{});
    FreeBlock(state.ConfListStart);
    FreeBlock(state.ConfListEnd);
  }

  // Gives 1 after OK and 0 after Cancel or a refused sheet.
  int Run(std::vector<DialogScript::Step> steps) {
    // The script has to exist before the sheet is shown: the next call does not return until the
    // sheet closes, and the steps run inside its message loop.
    DialogScript script(std::move(steps));
    const int result = ShowSettingsSheet(nullptr, &state);
    EXPECT_TRUE(script.Finished()) << "the script got stuck";
    return result;
  }

  // Changes made on the page, in both dialogs and in the colour dialogs.
  std::vector<DialogScript::Step> ChangeEverything() {
    // Starting from SheetState's values, this turns the tab width from 4 to 7, the left margin
    // from 0 to 2, the line-start set to one character and KumiMoji from 1 to 0. The tests that
    // use it check these same numbers.
    return Join({{FindSheet(seen), Type(seen.page, 1003, "7"), Type(seen.page, 1018, "2"),
                  Type(seen.page, 1022, "。"), Toggle(seen.page, 1004)},
                 {Press(seen.page, 1001), Opened(seen, seen.character),
                  Type(seen.character, 1008, "ＭＳ ゴシック"),
                  [this] {
                    // CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so index 2 reaches the slot
                    // only if the dialog reads the list itself.
                    SendDlgItemMessageA(seen.character, 1009, CB_SETCURSEL, 2, 0);
                    return true;
                  }},
                 ChooseColor(seen, seen.character, 1013, RGB(0, 128, 0)),
                 {Press(seen.character, IDOK), Gone(seen.character)},
                 ChooseColor(seen, seen.page, 1024, RGB(255, 255, 0)),
                 ChooseColor(seen, seen.page, 1025, RGB(0, 0, 255))});
  }
};

TEST_F(SheetState, CancelLeavesTheStateAsItWasWhateverWasChosen) {
  // A byte copy, so that the memcmp after Cancel covers the whole struct, padding and pointer
  // values included. The string behind ConfListStart is compared separately, since equal pointers
  // say nothing about its text.
  ViewState before;
  std::memcpy(static_cast<void*>(&before), &state, sizeof state);
  // The choices reach the working copy while the sheet runs, and go no further.
  ViewSettings working = {};
  bool seenWorking = false;
  // Runs as the last step before Cancel, while the sheet is still open; once it has closed,
  // SettingsWorkingCopy gives null and there is nothing left to read.
  auto keep = [&] {
    const ViewSettings* copy = SettingsWorkingCopy();
    seenWorking = copy != nullptr;
    if (copy) working = *copy;
    return true;
  };
  EXPECT_EQ(Run(Join({ChangeEverything(), {keep, PressSheet(seen, PSBTN_CANCEL)}})), 0);
  EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
  EXPECT_STREQ(state.ConfListStart, render_test::DefaultStartSet());
  ASSERT_TRUE(seenWorking);
  EXPECT_EQ(SettingsWorkingCopy(), nullptr) << "the working copy outlived its sheet";
  EXPECT_STREQ(working.TextFont.logFont.lfFaceName, "ＭＳ ゴシック");
  EXPECT_EQ(working.TextFont.antiAlias, 2);
  EXPECT_EQ(working.TextFont.color, RGB(0, 128, 0));
  EXPECT_EQ(working.TextFont.background, RGB(255, 255, 0));
  EXPECT_EQ(working.SelectColor, RGB(0, 0, 255));
}

// The page lays its controls out in its own font: the sheet grows until every control lies
// inside the page, the page inside the tab, and the sheet's buttons below it, all on the sheet.
TEST_F(SheetState, EveryControlOfThePageIsInsideTheSheet) {
  std::vector<std::string> outside;
  auto inside = [](HWND outer, HWND inner) {
    RECT o, i;
    GetClientRect(outer, &o);
    // Both corners of the client rectangle are mapped to screen coordinates, the system
    // GetWindowRect already uses for the inner window. Edges that touch count as inside.
    MapWindowPoints(outer, nullptr, reinterpret_cast<POINT*>(&o), 2);
    GetWindowRect(inner, &i);
    return i.left >= o.left && i.top >= o.top && i.right <= o.right && i.bottom <= o.bottom;
  };
  auto check = [&] {
    // Emptied on each poll, so a failure lists what was outside at the last poll and not what had
    // yet to be fitted earlier.
    outside.clear();
    RECT page;
    GetWindowRect(seen.page, &page);
    for (HWND c = GetWindow(seen.page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char text[64] = "";
      GetWindowTextA(c, text, sizeof text);
      if (!inside(seen.page, c)) outside.push_back(std::to_string(GetDlgCtrlID(c)) + " " + text);
    }
    if (!inside(seen.sheet, seen.page)) outside.push_back("the page");
    for (int id : {IDOK, IDCANCEL, IDHELP}) {
      RECT b;
      GetWindowRect(GetDlgItem(seen.sheet, id), &b);
      // A button has to lie on the sheet and start at or below the bottom edge of the page; one
      // that overlaps the page is reported too.
      if (!inside(seen.sheet, GetDlgItem(seen.sheet, id)) || b.top < page.bottom)
        outside.push_back("button " + std::to_string(id));
    }
    return outside.empty();
  };
  int polls = 0;
  // The fit follows the page's creation; a few ticks may pass first.
  auto fitted = [&] { return check() || ++polls > 100; };
  EXPECT_EQ(Run({FindSheet(seen), fitted, PressSheet(seen, PSBTN_CANCEL)}), 0);
  EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
}

TEST_F(SheetState, ASecondSheetWhileOneIsOpenIsRefused) {
  // -1 shows that the step never ran, as a refused sheet gives 0.
  int nested = -1;
  ViewState other = state;
  auto second = [&] {
    // Called from inside the first sheet's message loop. A refusal returns at once, so the script
    // can go on to press OK.
    nested = ShowSettingsSheet(nullptr, &other);
    return true;
  };
  // The 9 is typed before the second attempt. `other` still holds a tab width of 4, so a working
  // copy overwritten by the second call would not end as 9.
  EXPECT_EQ(Run({FindSheet(seen), Type(seen.page, 1003, "9"), second, PressSheet(seen, PSBTN_OK)}),
            1);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(state.TabWidth, 9) << "the first sheet kept its working copy";
}

TEST_F(SheetState, OkCopiesTheWorkingCopyBackAndKeepsTheOldSetsUntilReleased) {
  // Kept because the state will point to new strings after OK, while the layout may go on using
  // these.
  char* oldStart = state.ConfListStart;
  char* oldEnd = state.ConfListEnd;
  // Stands for a layout that still reads the old strings; the first release below has to respect
  // it.
  LayoutParams installed{20, 4, oldStart, oldEnd};
  // The view clears the selection while the sheet is open (a restored reading place does), and
  // the load that was running ends.
  state.SelectionRange.anchor.column = 5;
  state.Loading = 1;
  auto clear = [this] {
    state.SelectionRange = Selection{};
    state.Loading = 0;
    return true;
  };
  EXPECT_EQ(Run(Join({ChangeEverything(), {clear, PressSheet(seen, PSBTN_OK)}})), 1);
  EXPECT_EQ(state.TabWidth, 7);
  EXPECT_EQ(state.Left, 2);
  EXPECT_EQ(state.KumiMoji, 0);
  EXPECT_EQ(state.SaveLastBookMark, 1);
  EXPECT_STREQ(state.TextFont.logFont.lfFaceName, "ＭＳ ゴシック");
  EXPECT_EQ(state.TextFont.antiAlias, 2);
  EXPECT_EQ(state.TextFont.color, RGB(0, 128, 0));
  EXPECT_EQ(state.TextFont.background, RGB(255, 255, 0));
  EXPECT_EQ(state.RubyFont.background, RGB(255, 255, 0)); // "背景色" sets both
  EXPECT_EQ(state.RubyFont.color, 0u);                    // the ruby slot was not opened
  EXPECT_EQ(state.SelectColor, RGB(0, 0, 255));
  EXPECT_EQ(state.SelectionRange.anchor.column, 0) << "the view's selection is the view's";
  EXPECT_EQ(state.Loading, 0) << "a load that ended during the sheet stays ended";
  EXPECT_STREQ(state.ConfListStart, "。");
  EXPECT_STREQ(state.ConfListEnd, render_test::DefaultEndSet()); // a new copy of the same text
  EXPECT_NE(state.ConfListStart, oldStart);
  // The end set was not edited, yet OK gives it a new string as well, which is why two replaced
  // sets are pending below and not one.
  EXPECT_NE(state.ConfListEnd, oldEnd);

  // While the parameters name the old strings they stay; once reloaded they can go.
  ReleaseReplacedKinsokuSets(state, installed);
  EXPECT_EQ(ReplacedKinsokuSetsPending(state), 2);
  // Reading the old string here checks that it was kept, not just counted.
  EXPECT_STREQ(oldStart, render_test::DefaultStartSet());
  // These parameters name the new strings, so both old ones are freed; oldStart and oldEnd must
  // not be read after this line.
  ReleaseReplacedKinsokuSets(state, LayoutParams{20, 4, state.ConfListStart, state.ConfListEnd});
  EXPECT_EQ(ReplacedKinsokuSetsPending(state), 0);
}

// The character dialog on its own.
class CharacterDialog : public ::testing::Test {
protected:
  FontSlot slot{};
  Seen seen;

  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u);
    slot.logFont = render_test::FaceAt(-15);
    slot.antiAlias = 1;
    slot.color = RGB(10, 20, 30);
  }

  // Works as SheetState's Run does, with the character dialog on the fixture's slot: 1 for OK, 0
  // for Cancel.
  int Run(std::vector<DialogScript::Step> steps) {
    DialogScript script(std::move(steps));
    const int result = ShowCharacterDialog(nullptr, &slot);
    EXPECT_TRUE(script.Finished()) << "the script got stuck";
    return result;
  }

  DialogScript::Step FindCharacter() {
    return [this] {
      seen.character = FindWindowA("#32770", "文字設定");
      return seen.character != nullptr;
    };
  }
  // Gives CB_ERR, which is -1, when the list has no selection.
  int Selected() {
    return static_cast<int>(SendDlgItemMessageA(seen.character, 1009, CB_GETCURSEL, 0, 0));
  }
};

TEST_F(CharacterDialog, BrowseKeepsTheTypedFaceWhenTheFontDialogIsCancelledAndRefreshes) {
  std::string faceAfter;
  // 99 is no index of the list, so a step that did not run cannot look like a result.
  int selectedAfter = 99;
  int selectedBefore = 99;
  const int result =
      Run({FindCharacter(),
           [this, &selectedBefore] {
             // Moves the list away from the slot's level 1. Finding 1 again after the cancelled
             // font dialog shows that the list was refilled from the slot, although the typed face
             // was left alone.
             SendDlgItemMessageA(seen.character, 1009, CB_SETCURSEL, 0, 0);
             selectedBefore = Selected();
             return true;
           },
           Type(seen.character, 1008, "打ち込んだ名前"), Press(seen.character, 1012),
           Opened(seen, seen.common), Press(seen.common, IDCANCEL), Gone(seen.common),
           [&] {
             faceAfter = TextOf(seen.character, 1008);
             selectedAfter = Selected();
             return true;
           },
           Press(seen.character, IDCANCEL)});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(selectedBefore, 0);
  EXPECT_EQ(faceAfter, "打ち込んだ名前");
  EXPECT_EQ(selectedAfter, 1) << "the list shows the slot's level again";
  EXPECT_STREQ(slot.logFont.lfFaceName, render_test::VerticalFace()) << "Cancel keeps the slot";
}

TEST_F(CharacterDialog, LevelOutsideTheListShowsNothingAndOkGivesMinusOne) {
  // The list has the three entries 0 to 2, so 5 selects none of them.
  slot.antiAlias = 5;
  int shown = 99;
  std::vector<std::string> entries;
  EXPECT_EQ(Run({FindCharacter(),
                 [&] {
                   shown = Selected();
                   for (int i = 0; i < 3; ++i) {
                     char text[64] = {};
                     SendDlgItemMessageA(seen.character, 1009, CB_GETLBTEXT, i,
                                         reinterpret_cast<LPARAM>(text));
                     entries.push_back(text);
                   }
                   return true;
                 },
                 Press(seen.character, IDOK)}),
            1);
  EXPECT_EQ(shown, CB_ERR);
  EXPECT_EQ(entries,
            (std::vector<std::string>{"なし（高速）", "低品質（中速）", "高品質（低速）"}));
  // This is the CB_ERR of the empty selection, stored as the level.
  EXPECT_EQ(slot.antiAlias, -1);
  EXPECT_EQ(slot.color, RGB(10, 20, 30));
}

TEST_F(CharacterDialog, FaceNameKeepsAtMostThirtyBytesOfWholeCharacters) {
  // Each kanji takes two bytes. "a" and 15 of them are 31 bytes, and a cut at 30 would halve the
  // last, so 14 stay and the name has 29 bytes. Sixteen take 32 bytes, and 15 fill the 30 exactly.
  struct Case {
    std::string typed;
    std::string kept;
  } cases[] = {
      {std::string(30, 'a'), std::string(30, 'a')},
      {std::string(40, 'b'), std::string(30, 'b')},
      {"a" + Repeat("漢", 15), "a" + Repeat("漢", 14)}, // byte 30 would be a lead byte
      {Repeat("字", 16), Repeat("字", 15)},
      {"ab" + Repeat("字", 14) + "c", "ab" + Repeat("字", 14)},
  };
  for (const Case& c : cases) {
    Seen fresh;
    // The handles start afresh for each case, but the slot carries over, so each case has to
    // replace the face the one before it left.
    seen = fresh;
    EXPECT_EQ(
        Run({FindCharacter(), Type(seen.character, 1008, c.typed), Press(seen.character, IDOK)}),
        1);
    EXPECT_EQ(std::string(slot.logFont.lfFaceName), c.kept) << c.typed.size() << " bytes typed";
  }
}

// The two common dialogs as PickColor and PickFont call them, seen through this program's
// imports: the flags, the initial values, the process's custom colours, and what OK and Cancel
// leave behind.
CHOOSECOLORA s_color;
CHOOSEFONTA s_font;
// A copy of its own, because s_font keeps just the pointer to the caller's LOGFONT, and the fake
// overwrites what that points to.
LOGFONTA s_fontIn;
// What both fakes return: TRUE plays OK, FALSE plays Cancel. Each test sets it before the call.
BOOL s_answer;

BOOL WINAPI FakeChooseColor(CHOOSECOLORA* c) {
  // Copied before the structure is changed, so the tests see what the caller passed in.
  s_color = *c;
  c->rgbResult = RGB(1, 2, 3);
  c->lpCustColors[0] = RGB(9, 9, 9); // the dialog may change the custom colours
  return s_answer;
}
BOOL WINAPI FakeChooseFont(CHOOSEFONTA* c) {
  s_font = *c;
  s_fontIn = *c->lpLogFont;
  std::strcpy(c->lpLogFont->lfFaceName, "選んだ書体"); // the dialog writes even when cancelled
  c->lpLogFont->lfHeight = -40;
  return s_answer;
}

// Puts a fake in place of an imported comdlg32 function for as long as the object lives, and puts
// the original address back when it goes.
template <typename F> class ImportSwap {
public:
  ImportSwap(const char* name, F replacement) : slot_(ImportSlot("comdlg32.dll", name)) {
    if (slot_ == nullptr) return;
    // Read before the slot is overwritten, as the destructor has no other source for it.
    original_ = *slot_;
    SetImportSlot(slot_, reinterpret_cast<void*>(replacement));
  }
  ~ImportSwap() {
    if (slot_ != nullptr) SetImportSlot(slot_, original_);
  }
  // When this is false the real function is still in place and would open a modal dialog with no
  // script to close it, so the tests assert it before they call anything.
  bool Active() const { return slot_ != nullptr; }

private:
  void** slot_;
  void* original_ = nullptr;
};

TEST(CommonDialogs, PickColorUsesTheGreyRampAndKeepsTheValueOnCancel) {
  for (int i = 0; i < 16; ++i) {
    // The ramp runs from 255 down in steps of 16: entry 0 is 255, entry 1 is 239 and entry 15 is
    // 15.
    const int v = 0xFF - 16 * i;
    EXPECT_EQ(CustomColors()[i], RGB(v, v, v)) << i;
  }
  ImportSwap<decltype(&FakeChooseColor)> swap("ChooseColorA", FakeChooseColor);
  ASSERT_TRUE(swap.Active());
  COLORREF color = RGB(200, 100, 50);
  s_answer = FALSE;
  // The handle names no real window. It is a marker to recognise in hwndOwner, which the fake does
  // not use.
  EXPECT_EQ(PickColor(reinterpret_cast<HWND>(0x1234), &color), 0);
  // The fake wrote RGB(1, 2, 3) into the result although it answered FALSE, so this shows that the
  // result is taken over only after OK.
  EXPECT_EQ(color, RGB(200, 100, 50));
  EXPECT_EQ(s_color.Flags, static_cast<DWORD>(CC_RGBINIT | CC_FULLOPEN));
  EXPECT_EQ(s_color.rgbResult, RGB(200, 100, 50));
  EXPECT_EQ(s_color.hwndOwner, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(s_color.lpCustColors, CustomColors());
  s_answer = TRUE;
  EXPECT_EQ(PickColor(nullptr, &color), 1);
  EXPECT_EQ(color, RGB(1, 2, 3));
  EXPECT_EQ(CustomColors()[0], RGB(9, 9, 9)) << "the custom colours last for the process";
  // Puts back the first grey, 0xFF, since the array is shared by the whole process and the loop at
  // the top of this test expects the untouched ramp.
  CustomColors()[0] = RGB(255, 255, 255);
}

TEST(CommonDialogs, PickFontOffersScalableFixedPitchFontsAndLeavesTheFontOnCancel) {
  ImportSwap<decltype(&FakeChooseFont)> swap("ChooseFontA", FakeChooseFont);
  ASSERT_TRUE(swap.Active());
  LOGFONTA font = render_test::FaceAt(-15);
  s_answer = FALSE;
  EXPECT_EQ(PickFont(nullptr, &font), 0);
  EXPECT_STREQ(font.lfFaceName, render_test::VerticalFace());
  // The fake set the height to -40 before it answered FALSE, so -15 shows that the caller's font
  // was not exposed to the dialog's writes.
  EXPECT_EQ(font.lfHeight, -15);
  EXPECT_EQ(s_font.Flags, static_cast<DWORD>(CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT |
                                             CF_FIXEDPITCHONLY | CF_SCALABLEONLY));
  EXPECT_EQ(s_font.nFontType, SCREEN_FONTTYPE);
  EXPECT_STREQ(s_fontIn.lfFaceName, render_test::VerticalFace()) << "the initial font";
  s_answer = TRUE;
  EXPECT_EQ(PickFont(nullptr, &font), 1);
  EXPECT_STREQ(font.lfFaceName, "選んだ書体");
  EXPECT_EQ(font.lfHeight, -40);
}

// The view after OK, with values no check stops: each row is typed into the sheet, OK'd, and
// then the view is laid out and painted. Nothing may crash or hang, the value is stored as typed,
// the stored column counts agree with the installed parameters, and text is drawn only where a
// text area is left.
class SettingsRebuild : public render_test::RenderView {
protected:
  void SetUp() override {
    RenderView::SetUp();
    Attach();
    // Attach pointed both sets at constant strings. Allocated copies take their place so that the
    // sheet can replace them and TearDown can free them.
    state.ConfListStart = Copy(render_test::DefaultStartSet());
    state.ConfListEnd = Copy(render_test::DefaultEndSet());
    SetClientSize(480, 320);
  }
  void TearDown() override {
    // The view is destroyed first, because its layout may still name the sets that are freed after
    // it.
    RenderView::TearDown();
    ReleaseReplacedKinsokuSets(state, LayoutParams{});
    FreeBlock(state.ConfListStart);
    FreeBlock(state.ConfListEnd);
  }

  // ID_SETTINGS as the menu sends it, with these steps in the sheet before OK.
  void Apply(std::vector<DialogScript::Step> steps) {
    // FindSheet goes in front because the callers' steps refer to seen.page, which is not filled
    // until it has run.
    steps.insert(steps.begin(), FindSheet(seen));
    steps.push_back(PressSheet(seen, PSBTN_OK));
    DialogScript script(std::move(steps));
    // Returns after the sheet has closed and the view has been rebuilt, so callers can check the
    // state and the layout straight away.
    DispatchCommand(view, ID_SETTINGS, 0, 0);
    EXPECT_TRUE(script.Finished()) << "the script got stuck";
  }

  // Counts every line again under the installed layout and compares the result with the stored
  // count; a line left over from the old parameters shows up as a difference. The list head
  // carries no line, so the walk starts at the node after it.
  bool CountsAgree() {
    for (ListNode* n = state.Lines->next; n != nullptr; n = n->next) {
      auto* record = static_cast<LineRecord*>(n->payload);
      if (ColumnsOfLine(state.Lines, state.Columns, n) != CountColumns(state.Layout, record->text))
        return false;
    }
    return true;
  }

  // The pixels come from the window as it stands, so a caller that wants the new state has to
  // repaint first.
  bool AnyInk() {
    const Capture shot(view);
    for (COLORREF c : shot.pixels)
      if (c != kBack) return true;
    return false;
  }

  Seen seen;
};

TEST_F(SettingsRebuild, NewTabWidthLaysEveryLineOutAgain) {
  // The first line is nearly all tabs, so going from a width of 4 to 16 has to give it more
  // columns than `before`.
  SetDocument({"\t\t\t\t\t\tあ", "あ\tい\tう\tえ\tお\tか", "abc"});
  const int before = ColumnsOfLine(state.Lines, state.Columns, Line(1));
  Apply({Type(seen.page, 1003, "16")});
  EXPECT_EQ(state.TabWidth, 16);
  EXPECT_EQ(state.Layout.params.tabWidth, 16);
  EXPECT_GE(state.RowsPerColumn, 1);
  EXPECT_TRUE(CountsAgree());
  EXPECT_GT(ColumnsOfLine(state.Lines, state.Columns, Line(1)), before);
}

TEST_F(SettingsRebuild, HostileValuesAreStoredAsTypedAndDrawNothingOutsideTheTextArea) {
  // Two commas and 254 two-byte characters make exactly 510 bytes, which is kept whole; the
  // 600-byte row below comes back cut to 510.
  const std::string start510 = ",," + Repeat("。", 254);
  struct Case {
    const char* what;
    int control;
    std::string typed;
    // Tells whether the state holds the typed value. 4294967295 is 2^32 - 1, which a 32-bit int
    // holds as -1, and that row expects exactly this.
    std::function<bool(const ViewState&)> stored;
    // False where the margin leaves no text area in a view of 480 x 320; the painted view must
    // then hold nothing but background.
    bool textShown;
  } cases[] = {
      {"left margin wider than the view", 1018, "1000",
       [](const ViewState& s) { return s.Left == 1000; }, false},
      {"bottom margin beyond every window", 1014, "2147483647",
       [](const ViewState& s) { return s.Bottom == INT_MAX; }, false},
      {"right margin that wraps", 1016, "4294967295",
       [](const ViewState& s) { return s.Right == -1; }, true},
      {"negative top margin", 1010, "-3", [](const ViewState& s) { return s.Top == -3; }, true},
      {"negative left margin", 1018, "-40", [](const ViewState& s) { return s.Left == -40; }, true},
      {"tab width 0", 1003, "0", [](const ViewState& s) { return s.TabWidth == 0; }, true},
      {"tab width 1000", 1003, "1000", [](const ViewState& s) { return s.TabWidth == 1000; }, true},
      {"tab width beyond int", 1003, "2147483647",
       [](const ViewState& s) { return s.TabWidth == INT_MAX; }, true},
      {"510-byte line-start set", 1022, start510,
       [start510](const ViewState& s) { return start510 == s.ConfListStart; }, true},
      {"600-byte line-end set", 1023, std::string(600, '('),
       [](const ViewState& s) { return std::string(510, '(') == s.ConfListEnd; }, true},
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("\tあいう\t\tえお、かき。「くけ」(abc)\t12");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one view, so the margins and tab width of the row before are undone before
    // the document is laid out. The two character sets are not reset and carry over.
    state.Left = state.Right = 0;
    state.Top = state.Bottom = 1;
    state.TabWidth = 4;
    SetDocument(lines);
    Apply({Type(seen.page, c.control, c.typed)});
    EXPECT_TRUE(c.stored(state));
    EXPECT_GE(state.RowsPerColumn, 1);
    EXPECT_TRUE(CountsAgree());
    Repaint();
    EXPECT_EQ(AnyInk(), c.textShown);
    if (c.textShown) {
      // Text starts at the right edge and the top of the view, never beyond them.
      const RECT r = TextRect(Ctx());
      RECT client{};
      GetClientRect(view, &client);
      EXPECT_LE(r.right, client.right);
      EXPECT_GE(r.top, client.top);
    }
    // Scrolling to the end and back walks every column under the new parameters.
    ScrollToColumn(Ctx(), Bar().nMax);
    ScrollToColumn(Ctx(), -1);
    Repaint();
  }
}

TEST_F(SettingsRebuild, UnknownFaceGivesAFontAndAMeasuredCell) {
  SetDocument({"あいうえお"});
  // The character dialog has to be gone before Apply's own last step presses OK on the sheet that
  // owns it.
  Apply({Press(seen.page, 1001), Opened(seen, seen.character),
         Type(seen.character, 1008, "どこにもない書体"), Press(seen.character, IDOK),
         Gone(seen.character)});
  EXPECT_STREQ(state.TextFont.logFont.lfFaceName, "どこにもない書体");
  // GDI substitutes another font for a face it does not know, so there is still a font to create
  // and a cell to measure.
  EXPECT_NE(state.TextFont.rotated, nullptr);
  EXPECT_GT(state.TextFont.cellSize, 0);
  EXPECT_TRUE(CountsAgree());
  Repaint();
  EXPECT_TRUE(AnyInk());
}

} // namespace
