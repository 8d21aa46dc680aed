// The page host's state block, page-event ring and result ring.
#include "app/host/webview.h"
#include "app/host/webview_internal.h"

#include <cstdlib>
#include <cstring>

// Keeps one shared state block and two fixed rings, one for page events and one for results,
// filled by push or post and emptied by pop. A ring is empty when its read and write indexes meet,
// so one slot stays unused: 4 slots would hold 3 entries. A full ring drops the new entry and
// keeps the older ones.
static webview_state g_state;
static webview_event g_events[WEBVIEW_EVENT_SLOTS];
static int g_ev_read, g_ev_write;

struct result_slot {
  int id;
  char *text;
};
static result_slot g_results[WEBVIEW_RESULT_SLOTS];
static int g_res_read, g_res_write;

const webview_state *webview_get_state(void) { return &g_state; }
webview_state *webview_state_mut(void) { return &g_state; }

void webview_rings_clear(void) {
  g_ev_read = g_ev_write = 0;
  // Only unread results still own their text here; a popped one belongs to its caller.
  while (g_res_read != g_res_write) {
    free(g_results[g_res_read].text);
    g_res_read = (g_res_read + 1) % WEBVIEW_RESULT_SLOTS;
  }
  g_res_read = g_res_write = 0;
}

bool webview_push_event(const webview_event *ev) {
  int next = (g_ev_write + 1) % WEBVIEW_EVENT_SLOTS;
  if (next == g_ev_read) return false;
  g_events[g_ev_write] = *ev;
  g_events[g_ev_write].text[sizeof ev->text - 1] = 0;
  g_ev_write = next;
  return true;
}

bool webview_coalesce_cursor(int value) {
  if (g_ev_read == g_ev_write) return false;
  // Adding the slot count keeps the index from going negative when the write index is 0.
  webview_event &last = g_events[(g_ev_write + WEBVIEW_EVENT_SLOTS - 1) % WEBVIEW_EVENT_SLOTS];
  if (last.kind != WEBVIEW_EVENT_CURSOR) return false;
  last.value = value;
  return true;
}

bool webview_pop_event(webview_event *out) {
  if (g_ev_read == g_ev_write) return false;
  *out = g_events[g_ev_read];
  g_ev_read = (g_ev_read + 1) % WEBVIEW_EVENT_SLOTS;
  return true;
}

void webview_post_result(int id, const char *text) {
  if (id < 0) return;
  int next = (g_res_write + 1) % WEBVIEW_RESULT_SLOTS;
  // Tested before the copy is made, so a dropped result leaks nothing.
  if (next == g_res_read) return;
  char *copy = strdup(text ? text : "null");
  if (!copy) return;
  g_results[g_res_write] = result_slot{id, copy};
  g_res_write = next;
}

bool webview_pop_result(int *id, char **text) {
  if (g_res_read == g_res_write) return false;
  *id = g_results[g_res_read].id;
  *text = g_results[g_res_read].text;
  // The caller now owns the text and must free it.
  g_results[g_res_read].text = nullptr;
  g_res_read = (g_res_read + 1) % WEBVIEW_RESULT_SLOTS;
  return true;
}

void webview_copy_text(char *dst, size_t cap, const char *src) {
  if (!cap) return;
  if (!src) src = "";
  size_t n = strlen(src);
  if (n >= cap) {
    // With cap 4, "abé" takes 4 bytes: n starts at 3, inside the é, steps back to 2, and "ab" is
    // stored.
    n = cap - 1;
    // Never end on a cut UTF-8 sequence.
    while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80) --n;
  }
  memcpy(dst, src, n);
  dst[n] = 0;
}
