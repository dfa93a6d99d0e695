// Dialogs and message boxes open centred on the window that owns them, not where the system or
// a template's coordinates would put them (a corner of the desktop, over the frame's title).
#pragma once
#include <windows.h>

// Moves a dialog to the centre of its owner's top-level window, kept on the work area of the
// owner's monitor.
void CentreOnOwner(HWND dialog);

// From now on, every dialog of this thread that has an owner (message boxes, the common dialogs
// and the property sheet included) is centred on that owner when it is first activated. A second
// call does nothing; the hook lasts as long as the thread.
void CentreDialogsOnOwners();
