// The modules around the main loop: stores, child surfaces, page host and services, started and
// stopped in the order of start-up and shut-down, and their per-turn steps.
#include "app/agent/agent.h"
#include "app/agent/mcp_app.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bookmarks.h"
#include "app/dispatch.h"
#include "app/history.h"
#include "app/session.h"
#include "app/settings.h"
#include "kit/services/wick_ctl.h"
#include "kit/services/wick_state.h"
#include "platform/plat_clock.h"

#include <cstring>

static wick_ctl g_ctl;

const char *app_home_setting(void) { return g_settings.home; }
int app_on_start_setting(void) { return g_settings.on_start; }
int app_search_setting(void) { return g_settings.search; }

// The mascot card is not part of this build: messages meant for it are dropped.
void app_card_say(const char *, const char *, int, float) {}

void app_load_stores(void) {
  settings_init();
  layout_load();
  history_migrate_txt();
  history_load();
  bookmarks_load();
}

int app_create_surfaces(void) { return 0; }
void app_destroy_surfaces(void) {}

void app_start_services(const char *) {
  wick_ctl_init(&g_ctl, "wickpane", 9156, APP_VERSION, nullptr, 0);
  agent_set_ctl(&g_ctl);
  mcp_app_start();
}

void app_stop_services(void) {
  wick_ctl_close(&g_ctl);
  mcp_app_stop();
  agent_set_ctl(nullptr);
}

void app_draw_page_layer(void) {}
void app_draw_surfaces(void) {}

// Steps 4-6 of a turn: the state table, and the once-a-second file checks.
void app_turn_files(void) {
  wick_state_scan(&g_state_table, g_loop.now);
  if (g_loop.now >= g_loop.next_file_check) {
    g_loop.next_file_check = g_loop.now + 1;
    settings_poll_file();
  }
  if (g_loop.now >= g_loop.next_store_check) {
    g_loop.next_store_check = g_loop.now + 1;
    if (history_file_changed()) history_load();
    bookmarks_reload_if_changed();
  }
}

// Steps 14-15: the control service, page-action results and the MCP server.
void app_turn_services(void) {
  static char answer[32768];
  if (wick_ctl_tick(&g_ctl, plat_seconds(), true, false)) {
    dispatch_state_answer(answer, sizeof answer);
    wick_ctl_publish_state(&g_ctl, answer);
  }
  wick_ctl_cmd cmd;
  while (wick_ctl_poll(&g_ctl, &cmd)) {
    if (std::strncmp(cmd.name, "page.", 5) == 0 || std::strcmp(cmd.name, "cdp") == 0) {
      agent_focus_emulation();
      agent_page_tool(&cmd, g_loop.now);
    } else {
      wick_ctl_reply(&g_ctl, &cmd, dispatch_ctl_command(&cmd, g_loop.now, answer, sizeof answer));
    }
  }
  mcp_app_poll(g_loop.now);
}
