// The page host's recovery from engine faults: a crashed, closed or hung page is replaced by a new
// one on the next navigation, reload or TRY AGAIN; a lost engine is started again at once (and
// again, less often, while it fails) and the window goes back to its address. While a fault lasts
// the state block is failed with a message saying what happened, and webview_fault_hint says how
// to go on. Internal to the page host except the last three functions.
#pragma once

// From the engine's callbacks (webview.cpp).
void webview_recover_failed(const char *message);  // the page crashed or closed, or the engine is lost
void webview_recover_not_answering(int who);       // 1 the page, 2 the engine, 0 both answer again
// The view callback: true when it was a renewed page, already handled here (the one-time set-up of
// the first view is not repeated). A view after an engine restart is a first view again.
bool webview_recover_view(bool ok);
// The engine failed to start again: true when this was a restart (retried later here).
bool webview_recover_environment_failed(void);

// Calls of the page host while there may be a fault. True when the call was taken here (the page
// is being replaced, or will open `url` once the engine is back).
bool webview_recover_take(const char *url);
// A navigation completed at `url` (an asked one that completed is not carried out again).
void webview_recover_completed(const char *url);
// Once a turn: starts the engine again when that is due.
void webview_recover_tick(double now);
void webview_recover_reset(void);

// For the window: the fault's second line ("" when none), and the TRY AGAIN of the message.
const char *webview_fault_hint(void);
bool webview_has_fault(void);
bool webview_fault_can_try_again(void);  // a fault TRY AGAIN can mend (not an engine that is only slow)
void webview_try_again(void);
