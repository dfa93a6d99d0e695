// The background loader: reads a file on its own thread and hands its converted lines to the view
// in batches, one ID_LINE_LOADED notification each (core/document/LineBatch.h); ends with ID_LOAD_DONE.
#pragma once
#include <windows.h>
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"

// How a load ended: the parameter of its ID_LOAD_DONE. Anything but LOAD_COMPLETE leaves the
// document incomplete.
enum LoadOutcome {
  LOAD_COMPLETE = 0,
  LOAD_OUT_OF_MEMORY = 1, // a line could not be made: the lines before it are all there (the
                          // loader and the clipboard import say so in their last batch)
  LOAD_TOO_LARGE = 2,     // no memory for the file at all: nothing was read (the loader, whose
                          // buffer only grows with a line, stops for memory instead)
};

// A path whose extension is "zip" is read as its archive's text entry; a UTF-16 text (by its
// mark, or by its NULs) is converted before it is split. A load started early for the same path
// (and the same encoding and allocator) becomes this load; one for another path is ended.
void StartLoader(HWND view, const char* path);
// Starts loading the document of the command line while the window is still being made: the
// loader reads, splits and carves, keeps its batches and counts them once a layout is offered,
// and sends nothing before StartLoader gives it its view. Nothing happens while a loader exists.
// StopLoader leaves an early load alone (the opening resets the document before it takes it).
void StartEarlyLoader(const char* path);
// Ends an early load that no StartLoader took (its opening was refused), freeing what it read.
void EndEarlyLoader();
// The blocks that the lines of loads started from now on are carved from come from `allocate`
// (AllocBlock when null): a test passes one that runs out, to see a load out of memory end
// cleanly.
void SetLineAllocator(BlockAllocator allocate);
// Called on the loader thread before each batch of loads started from now on is sent, with the
// load's number and the batches it sent before (null: none). A test holds a load at a known
// point with it; it never runs for the clipboard's text.
typedef void (*LoadBatchHook)(UINT load, int32_t sentBefore);
void SetLoadBatchHook(LoadBatchHook hook);
// The encoding every later load reads its lines in: ENCODING_DETECT (the default; per-line
// detection, and UTF-16 told by the text's start) or one of the ENCODING_ codes. Held for the
// process, not saved.
void SetLoaderEncoding(int encoding);
int LoaderEncoding();
// Also makes every notification already sent but not yet handled stale, whether or not a loader
// was running, so that nothing of an earlier load reaches a reset document.
void StopLoader();
void SetLoaderYield(BOOL yield);
// False for an early load not yet taken.
bool LoaderRunning();
// True from StartEarlyLoader until the opening takes the load or ends it.
bool EarlyLoaderWaiting();
// Splits the clipboard's text on the calling (user-interface) thread: CF_UNICODETEXT read as
// UTF-8 when Unicode text is what the clipboard's owner put there, CF_TEXT otherwise.
void ImportClipboardText(HWND view);
// Notifications carry their load's number in the high word of wParam (the command's code);
// true when that number is the current load's.
bool IsCurrentLoad(UINT code);
// True when the code is a load number at all; menu items (0) and accelerators (1) never are,
// so their second parameter is no line record.
bool IsLoadNumber(UINT code);
// The loader counts the columns of its lines with a copy of the view's layout and tags each batch
// with the copy's generation. This hands it a copy of `layout` for its next batch on: the opening
// of a document does before StartLoader, and the receiver when a batch arrives counted under a
// layout that has changed since. Without one the receiver counts.
void OfferLayoutToLoader(const ColumnLayout& layout);
// The number the notifications of the current load carry.
UINT CurrentLoadNumber();
// The receiver has handled one ID_LINE_LOADED notification (a batch of lines) carrying this
// code. The loader keeps at most two batches in flight, and while keys, posted commands or
// painting wait it holds back until they are done, so that they get their turn between batches
// however fast the file is read. When no batch is in flight any more the loader's priority is
// raised again (SetLoaderYield(FALSE)).
void BatchNotificationHandled(UINT code);
// ID_LOAD_FAILED carries, in its second parameter, the string id of the message that tells why
// an archive's text could not be read (to its end); it comes before the load's ID_LOAD_DONE.
