// A view host for the in-process tests: it records what the view's operations tell the program
// (status texts, "the command states may have changed") instead of reaching a frame.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "viewstate/ViewContext.h"

namespace render_test {

class RecordingHost final : public ViewHost {
public:
  void SetStatusText(HWND, int part, const char* text) override {
    texts.emplace_back(part, text != nullptr ? text : "");
    if (part == 0 || part == 1) shown[part] = texts.back().second;
  }
  void CommandStatesChanged(HWND) override { ++commandStateChanges; }
  HWND DialogOwner(HWND view) override {
    return owner != nullptr ? owner : GetAncestor(view, GA_ROOT);
  }

  std::string shown[2];                           // the last text of each part
  std::vector<std::pair<int, std::string>> texts; // every text set, in order
  int commandStateChanges = 0;
  HWND owner = nullptr; // the dialogs' owner; the view's top-level window when null
};

} // namespace render_test
