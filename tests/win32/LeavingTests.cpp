// Leaving a document or the program with the real frame: a write that fails (through a file
// replace that fails as a full disk or a read-only folder would) is said, naming the file and the
// reason, and at exit offers to retry, to save elsewhere or to leave without saving; bookmarks
// the reader made are asked about when the automatic save is off; and a close that arrives while
// one of the program's dialogs or prompts is up waits for it. Those dialogs and prompts open
// centred on the frame.
#include <windows.h>

#include <string>
#include <vector>

#include "app/Open.h"
#include "interaction/FindDialog.h"
#include "system/DialogPlacement.h"
#include "tests/win32/DialogScript.h"
#include "tests/win32/ImportPatch.h"
#include "tests/win32/OpenTestSupport.h"

using namespace opentest;
using win32_test::DialogScript;
using win32_test::VisibleDialogs;

namespace {

// MoveFileExA, the step that puts a written file in place, failing with `s_error` for targets
// ending in `s_suffix` while a FailingReplace lives.
DWORD s_error;
const char* s_suffix;
void* s_original;
BOOL WINAPI FailingMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
  const size_t n = to ? lstrlenA(to) : 0, k = lstrlenA(s_suffix);
  if (n < k || lstrcmpiA(to + n - k, s_suffix) != 0)
    return reinterpret_cast<decltype(&MoveFileExA)>(s_original)(from, to, flags);
  SetLastError(s_error);
  return FALSE;
}

class FailingReplace {
public:
  explicit FailingReplace(DWORD error, const char* suffix = ".siori")
      : slot_(ImportSlot("kernel32.dll", "MoveFileExA")) {
    s_error = error;
    s_suffix = suffix;
    if (slot_) {
      original_ = *slot_;
      s_original = original_;
      SetImportSlot(slot_, reinterpret_cast<void*>(&FailingMoveFileEx));
    }
  }
  ~FailingReplace() { Lift(); }
  void Lift() {
    if (slot_ && original_) SetImportSlot(slot_, original_);
    original_ = nullptr;
  }
  bool Active() const { return slot_ != nullptr; }

private:
  void** slot_;
  void* original_ = nullptr;
};

BOOL CALLBACK AppendText(HWND child, LPARAM out) {
  char text[1024] = "";
  GetWindowTextA(child, text, sizeof text);
  *reinterpret_cast<std::string*>(out) += std::string(text) + "\n";
  return TRUE;
}

// The texts of a dialog's controls, one a line.
std::string DialogText(HWND dialog) {
  std::string text;
  EnumChildWindows(dialog, AppendText, reinterpret_cast<LPARAM>(&text));
  return text;
}

// The first visible dialog whose controls hold `part`, or null.
HWND DialogHolding(const std::string& part) {
  for (HWND d : VisibleDialogs())
    if (DialogText(d).find(part) != std::string::npos) return d;
  return nullptr;
}

BOOL CALLBACK FindEdit(HWND child, LPARAM out) {
  char cls[16] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Edit") != 0 || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND*>(out) = child;
  return FALSE;
}

// Types a name into an open or save dialog's name field and presses OK.
bool FillFileDialog(HWND dialog, const std::string& name) {
  HWND edit = nullptr;
  EnumChildWindows(dialog, FindEdit, reinterpret_cast<LPARAM>(&edit));
  if (!edit) return false;
  SetWindowTextA(edit, name.c_str());
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  return true;
}

constexpr const char* kAskSave = "栞を保存しますか？";
constexpr const char* kSaveFailed = "栞を保存できませんでした。";

class LeavingTest : public ::testing::Test {
protected:
  void Start(bool automaticSave) {
    app_ = std::make_unique<TestApp>([&](ViewState& s) {
      s.SaveBookMark = automaticSave;
      s.SaveLastBookMark = 0;
    });
    std::string text = "第一章［＃「第一章」は大見出し］\r\n";
    for (int i = 2; i <= 40; ++i) text += "第" + std::to_string(i) + "の行、吾輩は猫である。\r\n";
    text_ = dir_ / "novel.txt";
    siori_ = text_ + ".siori";
    ASSERT_TRUE(WriteText(text_, text));
    ASSERT_TRUE(WriteText(siori_, "3,0,0\r\n"));
    OpenDocument(app_->view, text_.c_str());
    ASSERT_TRUE(app_->WaitLoaded());
  }

  void AddBookmark() {
    SendMessageA(app_->frame, WM_COMMAND, ID_BOOKMARK_ADD, 0);
    ASSERT_TRUE(app_->state().BookmarksChanged);
  }

  // Asks the frame to close and runs `steps` while its prompts are up; true once it is gone.
  bool CloseWith(std::vector<DialogScript::Step> steps) {
    DialogScript script(std::move(steps));
    SendMessageA(app_->frame, WM_CLOSE, 0, 0);
    PumpUntil([&] { return script.Finished(); }, 20000);
    return PumpUntil([&] { return !IsWindow(app_->frame); }, 2000);
  }

  // A step that waits for the dialog holding `part`, checks it with `check` and clicks `button`.
  static DialogScript::Step Answer(const std::string& part, int button,
                                   std::function<void(HWND)> check = nullptr) {
    return [=] {
      HWND d = DialogHolding(part);
      if (!d) return false;
      if (check) check(d);
      PostMessageA(d, WM_COMMAND, button, 0);
      return true;
    };
  }

  std::unique_ptr<TestApp> app_;
  TempDir dir_;
  std::string text_, siori_;
};

TEST_F(LeavingTest, AFailedSaveAtExitNamesTheFileAndTheReasonAndOffersItsChoices) {
  struct Case {
    DWORD error;
    const char* reason;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, "ディスクの空き容量が足りません。"},
      {ERROR_ACCESS_DENIED, "書き込みが許可されていません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Start(true);
    AddBookmark();
    FailingReplace failing(c.error);
    ASSERT_TRUE(failing.Active());
    const auto names = [&](HWND d) {
      const std::string text = DialogText(d);
      EXPECT_NE(text.find(siori_), std::string::npos) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    };
    // Esc stays with the document; retrying fails again and asks again; 保存しない leaves.
    EXPECT_FALSE(CloseWith({Answer(kSaveFailed, IDCANCEL, names)}));
    EXPECT_TRUE(IsWindow(app_->frame));
    EXPECT_TRUE(CloseWith({Answer(kSaveFailed, IDC_SAVE_RETRY, names),
                           Answer(kSaveFailed, IDC_SAVE_DISCARD, names)}));
    EXPECT_EQ(ReadBytes(siori_), std::vector<char>({'3', ',', '0', ',', '0', '\r', '\n'}));
    EXPECT_FALSE(FileExists(siori_ + ".tmp"));
    failing.Lift();
    app_.reset();
  }
}

TEST_F(LeavingTest, RetryingOnceTheDiskHasRoomSavesAndSavingElsewhereWritesTheChosenFile) {
  Start(true);
  AddBookmark();
  {
    FailingReplace failing(ERROR_DISK_FULL);
    EXPECT_TRUE(CloseWith({Answer(kSaveFailed, IDC_SAVE_RETRY, [&](HWND) { failing.Lift(); })}));
  }
  EXPECT_EQ(ReadBytes(siori_).size(), std::string("1,0,0\r\n3,0,0\r\n").size());
  app_.reset();

  Start(true);
  AddBookmark();
  const std::string elsewhere = dir_ / "elsewhere.siori";
  FailingReplace failing(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseWith({Answer(kSaveFailed, IDC_SAVE_ELSEWHERE), [&] {
                           for (HWND d : VisibleDialogs())
                             if (!DialogHolding(kSaveFailed) && FillFileDialog(d, elsewhere)) {
                               failing.Lift(); // the other folder can be written
                               return true;
                             }
                           return false;
                         }}));
  EXPECT_EQ(std::string(ReadBytes(elsewhere).data(), ReadBytes(elsewhere).size()),
            "1,0,0\r\n3,0,0\r\n");
  EXPECT_EQ(ReadBytes(siori_), std::vector<char>({'3', ',', '0', ',', '0', '\r', '\n'}));
}

TEST_F(LeavingTest, AFailedSettingsSaveIsSaidAndLeavesTheOldFile) {
  Start(false);
  const std::string before = "[mine]\r\nkept=1\r\n";
  std::ofstream(app_->IniPath(), std::ios::binary) << before;
  app_->ForgetIniCache();
  FailingReplace failing(ERROR_DISK_FULL, ".ini");
  EXPECT_TRUE(CloseWith({Answer("設定を保存できませんでした。", IDOK, [&](HWND d) {
    EXPECT_NE(DialogText(d).find(app_->IniPath()), std::string::npos);
    EXPECT_NE(DialogText(d).find("ディスクの空き容量が足りません。"), std::string::npos);
  })}));
  failing.Lift();
  const std::vector<char> after = ReadBytes(app_->IniPath());
  EXPECT_EQ(std::string(after.begin(), after.end()), before);
}

TEST_F(LeavingTest, BookmarksMadeWithoutTheAutomaticSaveAreAskedAbout) {
  struct Case {
    int answer;
    bool closes;
    const char* siori; // what the file holds after
  };
  const Case cases[] = {
      {IDYES, true, "1,0,0\r\n3,0,0\r\n"},
      {IDNO, true, "3,0,0\r\n"},
      {IDCANCEL, false, "3,0,0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Start(false);
    AddBookmark();
    EXPECT_EQ(CloseWith({Answer(kAskSave, c.answer)}), c.closes);
    const std::vector<char> saved = ReadBytes(siori_);
    EXPECT_EQ(std::string(saved.begin(), saved.end()), c.siori);
    app_.reset();
  }

  // Opening another document asks too; キャンセル keeps the one open.
  Start(false);
  AddBookmark();
  const std::string other = dir_ / "other.txt";
  ASSERT_TRUE(WriteText(other, "別の本\r\n"));
  {
    DialogScript script({Answer(kAskSave, IDCANCEL)});
    OpenDocument(app_->view, other.c_str());
  }
  EXPECT_EQ(std::string(app_->state().FilePath), text_);
  app_.reset();

  // Without a bookmark of the reader's own nothing is asked.
  Start(false);
  bool asked = false;
  EXPECT_TRUE(CloseWith({[&] {
    asked = DialogHolding(kAskSave) != nullptr;
    if (asked) PostMessageA(DialogHolding(kAskSave), WM_COMMAND, IDNO, 0);
    return true;
  }}));
  EXPECT_FALSE(asked);
}

// A close posted while each of the program's modal dialogs is up waits until it is closed, then
// closes the program; the search dialog, which is not modal, closes with the frame.
TEST_F(LeavingTest, ACloseDuringAModalDialogWaitsForIt) {
  struct Case {
    UINT command;
    const char* name;
  };
  const Case cases[] = {
      {ID_BOOKMARK_SAVE, "栞の保存 and its overwrite prompt"},
      {ID_BOOKMARK_LOAD, "栞を開く"},
      {ID_FILE_OPEN, "ファイルを開く"},
      {ID_SETTINGS, "設定"},
      {ID_GO_TO_LINE, "指定行に移動"},
      {ID_BOOKMARK_LIST, "栞の一覧"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true);
    HWND frame = app_->frame;
    std::vector<DialogScript::Step> steps;
    if (c.command == ID_BOOKMARK_SAVE) {
      // The existing file asks 上書きしますか? over the save dialog.
      steps.push_back([&] {
        std::vector<HWND> d = VisibleDialogs();
        return d.size() == 1 && FillFileDialog(d[0], siori_);
      });
    }
    HWND prompt = nullptr;
    const size_t depth = c.command == ID_BOOKMARK_SAVE ? 2 : 1;
    steps.push_back([&] {
      if (VisibleDialogs().size() != depth) return false;
      prompt = VisibleDialogs().front();
      PostMessageA(frame, WM_CLOSE, 0, 0);
      return true;
    });
    steps.push_back([&] {
      // The close has arrived and waits: every window is still there.
      EXPECT_TRUE(IsWindow(frame));
      EXPECT_EQ(VisibleDialogs().size(), depth);
      for (HWND d : VisibleDialogs()) PostMessageA(d, WM_COMMAND, depth == 2 ? IDNO : IDCANCEL, 0);
      return true;
    });
    if (depth == 2) {
      steps.push_back([&] {
        std::vector<HWND> d = VisibleDialogs();
        if (d.size() != 1) return false;
        PostMessageA(d[0], WM_COMMAND, IDCANCEL, 0);
        return true;
      });
    }
    {
      DialogScript script(std::move(steps));
      SendMessageA(frame, WM_COMMAND, c.command, 0);
      EXPECT_TRUE(script.Finished());
    }
    (void)prompt;
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(frame); }, 5000));
    app_.reset();
  }

  Start(true);
  SendMessageA(app_->frame, WM_COMMAND, ID_FIND, 0);
  ASSERT_NE(FindDialogWindow(), nullptr);
  PostMessageA(app_->frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(app_->frame); }, 5000));
  EXPECT_EQ(FindDialogWindow(), nullptr);
}

TEST_F(LeavingTest, DialogsAndPromptsOpenCentredOnTheFrame) {
  CentreDialogsOnOwners();
  Start(false);
  AddBookmark();
  // Off the screen's centre, so that a box centred on the screen is told apart.
  SetWindowPos(app_->frame, nullptr, 20, 10, 700, 560, SWP_NOZORDER);
  RECT frame;
  GetWindowRect(app_->frame, &frame);
  const auto centred = [&](HWND d) {
    RECT box;
    GetWindowRect(d, &box);
    EXPECT_NEAR((box.left + box.right) / 2, (frame.left + frame.right) / 2, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2, (frame.top + frame.bottom) / 2, 2);
  };
  for (UINT command : {ID_HEADINGS, ID_BOOKMARK_LIST, ID_GO_TO_LINE, ID_SETTINGS}) {
    SCOPED_TRACE(command);
    bool seen = false;
    DialogScript script({[&] {
      std::vector<HWND> d = VisibleDialogs();
      if (d.empty()) return false;
      centred(d[0]);
      seen = true;
      PostMessageA(d[0], WM_COMMAND, IDCANCEL, 0);
      return true;
    }});
    SendMessageA(app_->frame, WM_COMMAND, command, 0);
    PumpUntil([&] { return script.Finished(); }, 5000);
    EXPECT_TRUE(seen);
  }
  // The question at the close is a message box of the system's.
  EXPECT_TRUE(CloseWith({Answer(kAskSave, IDNO, centred)}));
}

} // namespace
