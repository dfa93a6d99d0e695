// Receiving loaded lines on the user-interface thread: the receiving side of a load.
#pragma once
#include <windows.h>

#include <memory>

#include "loading/Loader.h"
#include "viewstate/ViewContext.h"

struct ListNode;
struct LineRecord;

// The sink of a load on the loader thread: each report becomes one of the view's loader
// commands, in order, carrying the load's number in the high word of its first parameter: a
// batch as ID_LINE_LOADED (OnLineLoaded), the end as ID_LOAD_DONE (OnLoadDone, with the
// LoadOutcome), an archive's failure as ID_LOAD_FAILED with its message's string id. Null
// without memory for it.
std::unique_ptr<LoadSink> ViewReceiver(HWND view);

// The sink of a load on the view's own thread (the clipboard's): each report is received before
// it returns.
class DirectReceiver final : public LoadSink {
public:
  explicit DirectReceiver(const ViewContext& v) : v_(v) {}
  Delivery LinesDelivered(UINT load, LineBatch* batch) override;
  void Done(UINT load) override;
  void Failed(UINT load, UINT message) override;
  void Stopped(UINT load) override;

private:
  ViewContext v_;
};

// The loader commands; `code` is the command's load number, and ID_LINE_LOADED carries a
// LineBatch (core/document/LineBatch.h).
void OnLineLoaded(const ViewContext& v, LPARAM batch, UINT code);
void OnLoadStop(const ViewContext& v);
// `outcome` is the command's LoadOutcome.
void OnLoadDone(const ViewContext& v, UINT code, LPARAM outcome);
// The loader could not read the text to its end (ID_LOAD_FAILED; `message` is the reason's
// string id): the document is incomplete. With lines of text shown they stay, and the status
// bar says how far they go once the load is done; with none, the frame's title names no
// document. Returns the message to tell the reader (0 for another load's report).
UINT OnLoadFailed(const ViewContext& v, UINT code, UINT message);
// Status part 0 after such a load: the reason, and how many lines are shown.
void ShowLoadFailureStatus(const ViewContext& v);
// After lines were appended, `node` the last of them: jumps to the last-read position once its
// line has arrived, then ends the pending restore.
void RestoreLastRead(const ViewContext& v, LineRecord* record, ListNode* node);
