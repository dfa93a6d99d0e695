// Opening the clipboard's text as a document, synchronously on the user-interface thread.
#pragma once
#include <windows.h>

#include "loading/Loader.h"

// Splits the clipboard's text, CF_UNICODETEXT read as UTF-8 when Unicode text is what the
// clipboard's owner put there and CF_TEXT otherwise, and hands its lines to `sink` in batches
// with the number `load`, uncounted, before it returns; then Done, or Stopped when memory ran
// out. Nothing is reported when the clipboard holds no text.
void ImportClipboardText(LoadSink& sink, UINT load, const LoadHooks& hooks);
