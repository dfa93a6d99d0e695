// The frame window: class, creation, layout of its two children, the clipboard-viewer chain.
#pragma once
#include <windows.h>

#include "core/rules/CommandRules.h"

extern const char kFrameClassName[]; // "Sendara"

// The frame's view window; null for a window that is no frame.
HWND ViewWindow(HWND frame);
// The top-level window that holds the view; without a view, the frame of the calling thread.
HWND FrameOf(HWND view);
BOOL RegisterFrameClass(HINSTANCE instance, WNDPROC proc, const char* className);
// Makes the frame and shows it (MakeFrameWindow, then ShowFrameWindow).
HWND CreateFrameWindow(HINSTANCE instance, int show, const char* className, const char* title,
                       const WINDOWPLACEMENT* placement);
// Makes and places the frame. One shown at its placed size or maximized stays hidden until
// ShowFrameWindow, its children laid out at the size it will have; a minimized one is shown at
// once.
HWND MakeFrameWindow(HINSTANCE instance, int show, const char* className, const char* title,
                     const WINDOWPLACEMENT* placement);
// Shows a frame MakeFrameWindow made, with its show command, and paints it at once.
void ShowFrameWindow(HWND frame);
// True while the frame still has the placement it was given at creation after the stored one had
// to be brought onto the screen: the stored values are then kept as they are.
bool FrameKeepsAdjustedPlacement(HWND frame);
LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void LayoutStatusBar(HWND statusBar, RECT& rect);
void LayoutChild(HWND child, const RECT& rect);
// Grays or enables a menu command; a check mark stays as it is.
void EnableMenuCommand(HWND frame, UINT id, BOOL enabled);
// The encoding a 文字コード command chooses (ENCODING_DETECT for 自動判別 and unknown ids).
int EncodingOfCommand(UINT id);
// The 文字コード menu's check and the status bar's part 2 brought to the loader's encoding.
void ShowEncodingChoice(HWND frame);
// A message box over the frame with the string-table text messageId: something the user asked
// for could not be done.
void ShowLoadFailure(HWND frame, UINT messageId);
// Whether the clipboard held text at the frame's last change notice; true until the first notice
// (and for a window that is no frame).
bool ClipboardTextNoticed(HWND frame);
bool OpenHelpFile(HWND owner, const char* path); // false when nothing could show it
// Full screen: the frame covers its monitor without frame, menu, status bar or scroll bar. The
// view keeps its top character through the resize, as on any resize.
void ToggleFullScreen(HWND frame);
void LeaveFullScreen(HWND frame); // nothing when not in full screen
bool IsFullScreen(HWND frame);
// A test's hook, kept in the frame's record: called with every id that reaches DispatchCommand
// for the frame's view, before it is handled; null stops it.
typedef void (*CommandTrace)(UINT id);
void SetCommandTrace(HWND frame, CommandTrace trace);
CommandTrace CommandTraceOf(HWND frame);
// What the frame's menu was last made to show (ApplyCommandStates); null for a window that is no
// frame.
struct ShownCommands {
  HMENU menu;
  CommandContext context;
};
ShownCommands* ShownCommandsOf(HWND frame);
