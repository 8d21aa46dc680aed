// wick_clipboard: the system clipboard as UTF-8 text, with short bounded retries for a clipboard that
// another program holds for a moment. Neither call blocks for more than about 150 ms.
// UI thread only. Depends on: SDL2.
#pragma once

// A newly allocated NUL-terminated copy of the clipboard text (free it with free()), or NULL when the
// clipboard holds no text. Never returns an empty string.
char *wick_clipboard_get(void);
// True when the clipboard took the text (NULL counts as empty), false after giving up.
bool wick_clipboard_set(const char *text);
