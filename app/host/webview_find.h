// Find in page: matches of a text in the page's visible text, counted and painted, the current one
// scrolled into view. The search runs in the host's own isolated world of the page, so the page's
// scripts neither see nor change it. UI thread only.
#pragma once
#include <cstdint>

struct webview_find_state {
  int32_t count;     // matches of the last answered search
  int32_t index;     // 1-based current match, 0 when none
  uint32_t answers;  // searches answered so far (a new answer changes it)
  bool waiting;      // a search is on its way
};

// step: 0 searches anew from the first match, +1 the next, -1 the previous. "" clears the marks.
void webview_find(const char *text, int step);
const webview_find_state *webview_find_get(void);

// Internal to the page host: the engine's answer for a find tag; false when the tag is not one.
bool webview_find_reply(int64_t tag, bool ok, const char *json);
