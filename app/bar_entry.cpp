// Address entry: opening the bar for typing, committing, completing, and typed navigation.
#include "app/app_loop.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/bar_typed.h"
#include "app/bookmarks.h"
#include "app/history.h"
#include "app/host/webview.h"
#include "app/session.h"
#include "platform/plat_surface.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

// An empty result from bar_typed_address means there is nowhere to go, and the page stays as it
// is.
void app_navigate_typed(const char *text) {
  std::string address = bar_typed_address(text, app_search_setting());
  if (!address.empty()) webview_navigate(address.c_str());
}

// Setting last_reveal and wanted brings the bar down without the pointer; from then on the focused
// field is what holds it in bar_reveal.
void bar_open(void) {
  g_bar.last_reveal = g_bar_in.now;
  g_bar.wanted = true;
  plat_surface_focus(plat_surface_parent(g_bar.surface), g_bar.surface);
  webview_blur();
  wick_field_set_text(&g_bar.field, webview_get_state()->url);
  wick_field_focus(&g_bar.field, true, g_bar_in.now);
}

// The bar's instance commands: ":instance" shows the window's identity, ":name X" names it.
static void instance_command(const char *typed) {
  if (strcasecmp(typed, ":instance") == 0) {
    app_card_say(g_session.friendly_name[0] ? g_session.friendly_name : "INSTANCE",
                 g_session.instance_id[0] ? g_session.instance_id : "PRIVATE", 2, 5);
    return;
  }
  // Skips the six characters of ":name ", which bar_poll_commit has already matched.
  const char *name = typed + 6;
  bool saved = instance_set_name(name);
  app_card_say("INSTANCE", saved ? name : app_private ? "PRIVATE" : "NAME NOT SAVED", 2, 3);
}

// Takes queued field events until one ends the typing or the queue is empty; other events are
// dropped.
void bar_poll_commit(void) {
  for (;;) {
    int ev = wick_field_pop_event(&g_bar.field);
    if (ev == 0) return;
    if (ev == WICK_FIELD_EV_SUBMIT) {
      char typed[4096];
      // Copied out before bar_unfocus_to_page touches the field that holds the text; anything past
      // 4095 bytes is cut.
      std::snprintf(typed, sizeof typed, "%s", wick_field_text(&g_bar.field));
      bar_unfocus_to_page(true);
      if (strcasecmp(typed, ":instance") == 0 || strncasecmp(typed, ":name ", 6) == 0)
        instance_command(typed);
      else
        app_navigate_typed(typed);
      return;
    }
    if (ev == WICK_FIELD_EV_CANCEL) {
      bar_unfocus_to_page(true);
      return;
    }
    if (ev == WICK_FIELD_EV_BLURRED) {
      bar_unfocus_to_page(false);
      return;
    }
  }
}

void bar_complete(void) {
  int32_t lo, hi;
  // An existing selection blocks completion, including the tail selected by an earlier one.
  if (wick_field_selection(&g_bar.field, &lo, &hi)) return;
  std::vector<const char *> urls;
  urls.reserve((size_t)(g_history_count + g_bookmarks_count));
  for (int i = 0; i < g_history_count; ++i) urls.push_back(g_history[i].url);
  for (int i = 0; i < g_bookmarks_count; ++i) urls.push_back(g_bookmarks[i].url);
  std::string typed = wick_field_text(&g_bar.field);
  std::string completed;
  if (!bar_completion(typed.c_str(), urls.data(), (int)urls.size(), &completed)) return;
  wick_field_set_text(&g_bar.field, completed.c_str());
  // The added tail is selected with the caret before it. If "ne" completes to "news.example", the
  // selection runs from 12 back to 2, so the next typed character replaces the suggestion.
  wick_field_set_selection(&g_bar.field, (int32_t)completed.size(), (int32_t)typed.size());
}
