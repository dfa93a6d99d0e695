// The one record of settings, document and view state, reached through the view window, in its
// three parts.
#pragma once
#include <windows.h>
#include <cstdint>
#include "core/document/Blocks.h"
#include "core/layout/ColumnLayout.h"
#include "core/layout/TextPosition.h"
#include "core/search/Matches.h"
#include "core/text/PathText.h"
#include "viewstate/FontSlot.h"

struct ListNode;
struct LineList;

struct ColumnMap;    // core/layout/ColumnMap.h
struct PictureCache; // render/PictureCache.h
struct GlyphCache;   // render/Fonts.h
struct LineNotes;    // core/layout/Notes.h

// What "Sendara.ini" holds and the settings sheet edits; the sheet's working copy is this record
// alone. (The search options FindReturn and FindLower are kept in the file too, but live in the
// document's SearchState, which the search reads them from.)
struct ViewSettings {
  FontSlot RubyFont;
  FontSlot TextFont;
  int32_t TabWidth;
  int32_t WindowRestore;
  int32_t KumiMoji;
  int32_t AozoraNotes; // the notes ［＃…］ shape the layout
  int32_t SaveBookMark;
  int32_t SaveLastBookMark;
  int32_t PictureCache; // megabytes of decoded pictures kept ("PictureCache")
  COLORREF SelectColor;
  char* ConfListStart; // owned; freed when the frame is destroyed
  char* ConfListEnd;
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

// The open document: its lines, bookmarks and matches, where it came from and its load.
struct ViewDocument {
  LineList* Lines; // null while no document exists
  ListNode* Bookmarks;
  SearchState Search;
  int32_t Loading;    // a file load was started and has neither ended nor been stopped
  int32_t LoadShown;  // status part 0 says "loading" while Loading: 0 for a file that was not
                      // there, from which nothing will come
  uint32_t LoadsEnded; // loads that ended or were stopped in this run (the load-state query)
  int32_t Incomplete; // the load ended before the file's end: nothing is saved from it
  // Why the load ended early when the reader was told (the string id: an archive found damaged,
  // a file that changed while it loaded), or 0.
  int32_t LoadFailure;
  // The reader added or deleted a bookmark since the list was read or written.
  int32_t BookmarksChanged;
  // What leaving the document does with its bookmarks is done (saved, or declined by the reader):
  // the view's destruction saves nothing more.
  int32_t BookmarksSettled;
  char FilePath[kPathBufferSize];
  char BookmarkPath[kPathBufferSize];
  // A bookmark file that exists but could not be read whole: the automatic save leaves it alone.
  char UnreadBookmarkFile[kPathBufferSize];
  uint32_t BarDrawnAt;    // the tick count when a load last drew the scroll bar
  int32_t BarUndrawn;     // a load wrote the bar without drawing it
  PictureCache* Pictures; // the pictures its notes name, decoded as they come into view; owned
  // The painter's room for a line's notes, kept from paint to paint so that a line of a million
  // notes is not given its tens of megabytes afresh (and their pages faulted in) at each repaint;
  // made when a view attaches the state, its room freed with the document's lines. Null (out of
  // memory): each paint reads into a record of its own.
  LineNotes* PaintNotes;
  // A test's hooks into the loads of this document (null: none): where the loaded lines' blocks
  // come from (AllocBlock), and a call on the loader thread before each batch is handed on with
  // the load's number and the batches handed on before.
  BlockAllocator LineAllocator;
  void (*BatchHook)(UINT load, int32_t sentBefore);
};

// The view's own state: the layout the lines are counted under, the selection and the pending
// return to the last-read place. (The scroll position is the scroll bar's.)
struct ViewOwnState {
  int32_t RowsPerColumn; // -1: layout stale, the next relayout recounts every line
  ColumnLayout Layout;   // built from the settings by LoadLayoutParams
  ColumnMap* Columns;    // each line's columns under Layout, with their sums; owned, made with
                         // the view's attachment (null when out of memory, or before one)
  Selection SelectionRange;
  // The text last copied, while the clipboard waits to ask for it: made only in the format a
  // program asks for (delayed rendering), from the lines between these positions, in document
  // order. Rendered whole before the lines go (another document, the program's end).
  struct {
    TextPosition start, end;
    int32_t notes;   // copied as drawn with the notes
    HWND owner;      // the clipboard's owner it was placed by; null: nothing waits
  } Copied;
  int32_t RestorePending;
  int32_t GoToLineNumber; // what 指定行へ移動 shows when it opens
  int32_t WheelRemainder; // partial wheel deltas not yet a notch
  int32_t ZoomRemainder;  // the same for the wheel with Ctrl held
  GlyphCache* Glyphs;     // the smoothed renderer's; made when a view attaches the state
  // Kinsoku strings the settings sheet's OK replaced, kept until the layout lets go of them: an
  // array from AllocBlock (null when empty) of ReplacedKinsokuSetCount strings.
  char** ReplacedKinsokuSets;
  int32_t ReplacedKinsokuSetCount;
};

struct ViewState : ViewSettings, ViewDocument, ViewOwnState {};
