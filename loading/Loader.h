// The background loader: reads a file on its own thread and hands its converted lines on in
// batches (core/document/LineBatch.h), counted by a pool of counting threads
// (core/layout/CountingPool.h), to a LoadSink that the receiving side implements.
#pragma once
#include <windows.h>

#include <memory>
#include "core/document/Blocks.h"

struct ColumnLayout;
struct LineBatch;
struct LineList;

// How a load ended, as the receiving side tells it on. Anything but LOAD_COMPLETE leaves the
// document incomplete.
enum LoadOutcome {
  LOAD_COMPLETE = 0,
  LOAD_OUT_OF_MEMORY = 1, // a line could not be made: the lines before it are all there
  LOAD_TOO_LARGE = 2,     // no memory for the file at all: nothing was read (the loader, whose
                          // buffer only grows with a line, stops for memory instead)
};

// What became of a batch handed to a sink.
enum class Delivery {
  Taken,   // the receiver has it
  Refused, // nobody receives: the batch is still the loader's, and nothing more is sent
  Ended,   // taken, and the receiver ended the load there: nothing more is sent or carved
};

// Where a load reports to. The loader thread calls it, the clipboard import the user-interface
// thread; every report carries the load's number (CurrentLoadNumber), so that a report that
// outlives its load can be told.
class LoadSink {
public:
  virtual ~LoadSink() = default;
  // The next batch of the load's lines, in text order: counted under a layout the loader was
  // offered (the batch's generation), or not at all (generation 0).
  virtual Delivery LinesDelivered(UINT load, LineBatch* batch) = 0;
  // The text's end was reached and every line delivered.
  virtual void Done(UINT load) = 0;
  // An archive's text could not be read (to its end); `message` is the string id of the reason.
  // Done follows.
  virtual void Failed(UINT load, UINT message) = 0;
  // Memory ran out for the next line: the lines delivered are all there are. Nothing follows.
  virtual void Stopped(UINT load) = 0;
};

// Called on the loader thread before each batch is handed on, with the load's number and the
// batches handed on before. A test holds a load at a known point with it.
typedef void (*LoadBatchHook)(UINT load, int32_t sentBefore);

// What a test changes in a load; the program's loads leave it zero. The clipboard import takes
// the allocator only.
struct LoadHooks {
  BlockAllocator allocate; // the blocks the lines are carved from (AllocBlock when null): a
                           // test's that runs out shows a load out of memory ending cleanly
  LoadBatchHook atBatch;   // null: none
};

// What to load.
struct LoadRequest {
  const char* path; // a path whose extension is "zip" is read as its archive's text entry
  int encoding;     // ENCODING_DETECT (per-line detection, and UTF-16 told by the text's start)
                    // or one of the ENCODING_ codes
  LoadHooks hooks;
};

// A UTF-16 text (by its mark, or by its NULs) is converted before it is split. A load started
// early for the same request becomes this load, reporting to `sink` from now on; one for another
// is ended. Nothing happens while a loader runs.
void StartLoader(std::unique_ptr<LoadSink> sink, const LoadRequest& request);
// Starts loading the document of the command line while the window is still being made: the
// loader reads, splits and carves, keeps its batches and counts them once a layout is offered,
// and reports nothing before StartLoader gives it its sink. Nothing happens while a loader
// exists. StopLoader leaves an early load alone (the opening resets the document before it
// takes it).
void StartEarlyLoader(const LoadRequest& request);
// Ends an early load that no StartLoader took (its opening was refused), freeing what it read.
void EndEarlyLoader();
// The encoding the reader chose for every later load (ENCODING_DETECT by default). Held for the
// process, not saved.
void SetLoaderEncoding(int encoding);
int LoaderEncoding();
// Also makes every report already sent but not yet handled stale, whether or not a loader was
// running, so that nothing of an earlier load reaches a reset document.
void StopLoader();
void SetLoaderYield(BOOL yield);
// False for an early load not yet taken.
bool LoaderRunning();
// True from StartEarlyLoader until the opening takes the load or ends it.
bool EarlyLoaderWaiting();
// Reports carry their load's number; true when that number is the current load's.
bool IsCurrentLoad(UINT code);
// True when the code is a load number at all; 0 and 1 never are (the codes of menu items and
// accelerators in a command's high word).
bool IsLoadNumber(UINT code);
// The loader counts the columns of its lines with a copy of the view's layout and tags each batch
// with the copy's generation. This hands it a copy of `layout` for its next batch on: the opening
// of a document does before StartLoader, and the receiver when a batch arrives counted under a
// layout that has changed since. Without one the receiver counts.
void OfferLayoutToLoader(const ColumnLayout& layout);
// The number the reports of the current load carry.
UINT CurrentLoadNumber();
// The counting threads a load of a text of `size` bytes has beside the loader's own.
int CountingThreadsFor(size_t size);
// Frees a document's lines, but keeps the blocks they were carved from (those of a load just
// stopped, or of a document replaced) for the next load to carve into: their pages are in memory
// already, where a new block's are each faulted in at their first touch. The next load keeps what
// its text needs and frees the rest; blocks kept before are freed now. Returns null.
LineList* FreeLinesKeepingBlocks(LineList* lines);
// The receiver has handled one batch of the load `code`. The loader keeps at most two batches
// in flight, and while keys, posted commands or painting wait it holds back until they are
// done, so that they get their turn between batches however fast the file is read. When no
// batch is in flight any more the loader's priority is raised again (SetLoaderYield(FALSE)).
void BatchNotificationHandled(UINT code);
