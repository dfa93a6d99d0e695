// Driving a modal dialog from inside its own loop in the in-process tests: steps run one per tick
// of a thread timer while the test's thread sits in the dialog's modal loop.
#pragma once
#include <windows.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace win32_test {

constexpr int kScriptTicks = 1500; // 15 s at 10 ms: a script that gets no further gives up

inline BOOL CALLBACK CollectDialog(HWND w, LPARAM found) {
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (IsWindowVisible(w) && std::strcmp(cls, "#32770") == 0)
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
  return TRUE;
}

inline std::vector<HWND> VisibleDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Steps run one per tick of a thread timer while this thread sits in a dialog's modal loop; a
// step that returns false is tried again at the next tick. The last step closes the dialog the
// script was made for: once it is closed nothing ticks. Steps post their clicks, so that no
// step waits inside a nested modal loop. A script that gets stuck cancels every dialog open.
class DialogScript {
public:
  using Step = std::function<bool()>;
  explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    s_current = this;
    timer_ = SetTimer(nullptr, 0, 10, Tick);
  }
  ~DialogScript() {
    KillTimer(nullptr, timer_);
    s_current = nullptr;
  }
  bool Finished() const { return next_ == steps_.size(); }

private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogScript* s = s_current;
    if (s == nullptr || s->Finished()) return;
    // Counted even while a step runs, so that a step stuck in a modal loop is freed too.
    if (++s->ticks_ > kScriptTicks) {
      for (HWND d : VisibleDialogs()) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    }
    if (s->busy_) return;
    s->busy_ = true;
    if (s->steps_[s->next_]()) ++s->next_;
    s->busy_ = false;
  }

  static inline DialogScript* s_current;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int ticks_ = 0;
  bool busy_ = false;
  UINT_PTR timer_ = 0;
};

} // namespace win32_test
