// The modules around the main loop: stores, child surfaces, page host and services, started and
// stopped in the order of start-up and shut-down, and their per-turn steps.
#include "app/agent/agent.h"
#include "app/agent/mcp.h"
#include "app/agent/mcp_app.h"
#include "app/app_commands.h"
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_ports.h"
#include "app/app_state.h"
#include "app/apps_ini.h"
#include "app/bar.h"
#include "app/errpage.h"
#include "kit/draw/wick_mascot.h"
#include "kit/ui/wick_notice.h"
#include "app/page_overlay.h"
#include "app/picker_menu.h"
#include "app/bookmarks.h"
#include "app/card.h"
#include "app/dispatch.h"
#include "app/find_bar.h"
#include "app/history.h"
#include "app/library.h"
#include "app/host/blocklist.h"
#include "app/host/imprints.h"
#include "app/host/webview.h"
#include "app/page_prompt.h"
#include "app/pointer.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/settings_window.h"
#include "app/default_browser.h"
#include "app/store_temps.h"
#include "app/zelk.h"
#include "kit/draw/wick_pacing.h"
#include "kit/draw/wick_window.h"
#include "kit/services/wick_ctl.h"
#include "kit/services/wick_state.h"
#include "platform/engine/engine_wake.h"
#include "platform/plat_clock.h"
#include "platform/plat_display.h"
#include "platform/plat_paths.h"
#include "platform/plat_tcp.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

// Set up in app_start_services, driven by app_turn_services and closed in app_stop_services; the
// agent module is handed a pointer to it in between.
static wick_ctl g_ctl;

const char *app_home_setting(void) { return g_settings.home; }
int app_on_start_setting(void) { return g_settings.on_start; }
int app_search_setting(void) { return g_settings.search; }

void app_card_say(const char *kicker, const char *line, int mode, float seconds) { card_say(kicker, line, mode, seconds); }
bool app_first_run;

void app_load_stores(void) {
  store_temps_clean();
  settings_init();
  // Only meaningful after settings_init, which is why it is not set any earlier.
  app_first_run = !g_settings.file_existed;
  layout_load();
  history_migrate_txt();
  history_load();
  bookmarks_load();
}

int app_create_surfaces(void) {
  // A failed bar skips the error page; either failure gives 13, which app_start returns as the
  // exit code.
  return bar_create(g_app.window->renderer) && errpage_create(g_app.window->renderer) ? 0 : 13;
}
// Runs while the window still exists, because the bar and the error page were created on its
// renderer.
void app_destroy_surfaces(void) {
  picker_menu_free();
  page_prompt_destroy();
  library_destroy();
  find_bar_destroy();
  errpage_destroy();
  bar_destroy();
  page_overlay_shutdown();
}

// ---------------------------------------------------------------- hooks into the page host

static void hook_privacy(bool checks, int level, void *) { webview_set_privacy(checks, level); }
static void hook_passwords(bool on, void *) { webview_set_password_autosave(on); }

static bool hook_page(char *url, size_t url_cap, char *title, size_t title_cap, void *) {
  const webview_state *s = webview_get_state();
  // With no address yet the caller's buffers are left untouched, so they may be read only after
  // true. Dispatch and the bookmarks both use this hook.
  if (!s->url[0]) return false;
  std::snprintf(url, url_cap, "%s", s->url);
  std::snprintf(title, title_cap, "%s", s->title);
  return true;
}

static void hook_status(dispatch_status *st, void *) {
  const webview_state *s = webview_get_state();
  // The address and title are handed over as pointers into the page host's state, not as copies,
  // so st must be used before that state changes.
  st->url = s->url;
  st->title = s->title;
  st->loading = s->loading;
  st->can_back = s->can_go_back;
  st->can_forward = s->can_go_forward;
  st->ready = s->ready;
  st->bar = g_bar.shown;
  st->is_vantrel = g_loop.vantrel_mode;
  st->page_cursor = g_loop.page_cursor;
  st->cursor = cursor_overlay_shown() ? "shown" : "away";
  st->private_profile = webview_is_in_private();
  st->http = s->http_status;
  st->zelk = zelk_state_name(zelk_state());
}

static const char *kOk = "{\"ok\":true}";

// Commands of the modules this file connects: the page, the bar, new windows.
static bool hook_run(const char *name, const char *args, char *out, size_t cap, void *) {
  auto answer = [&](const char *text) {
    std::snprintf(out, cap, "%s", text);
    return true;
  };
  // The first module that knows the name wins: card_tool sees each command before the names below,
  // and whatever nobody takes ends in app_commands_run. A new name here must not be one that
  // card_tool already answers.
  if (card_tool(name, args, out, cap)) return true;
  if (!std::strcmp(name, "navigate")) {
    char url[4096] = "";
    wick_ctl_arg_string(args, "url", url, sizeof url);
    app_navigate_typed(url);
    return answer(kOk);
  }
  // The comma runs the action first and then returns the answer's true, so ok means the action was
  // asked for, not that the page has moved.
  if (!std::strcmp(name, "back")) return webview_go_back(), answer(kOk);
  if (!std::strcmp(name, "forward")) return webview_go_forward(), answer(kOk);
  if (!std::strcmp(name, "reload")) return webview_reload(), answer(kOk);
  if (!std::strcmp(name, "stop")) return webview_stop(), answer(kOk);
  if (!std::strcmp(name, "bar")) return bar_open(), answer(kOk);
  if (!std::strcmp(name, "window.private")) return session_new_window(true), answer(kOk);
  if (!std::strcmp(name, "error.say")) return errpage_say(out, cap), true;
  if (settings_window_command(name, out, (int)cap)) return true;
  if (!std::strcmp(name, "error.dismiss")) return answer(errpage_dismiss() ? kOk : "{\"ok\":false}");
  if (!std::strcmp(name, "zelk")) {
    // The page opens only when the press returns true; the command answers ok either way.
    if (zelk_press(g_loop.now)) app_navigate_typed(zelk_page_url);
    return answer(kOk);
  }
  return app_commands_run(name, args, out, cap, g_loop.now);
}

static bool hook_focus_window(void *) {
  if (!g_app.window || !g_app.window->sdl_window) return false;
  SDL_RestoreWindow(g_app.window->sdl_window);
  SDL_RaiseWindow(g_app.window->sdl_window);
  return true;
}

// ---------------------------------------------------------------- waking between frames

// The wait between paced frames ends early when something arrives for the window: input (the
// display connection's descriptor), the page engine's wake (its descriptor) or a connection or
// request on the MCP sockets, all in one poll, so an agent's call or a page result never waits for
// the next frame. Without a display descriptor SDL's queue is looked at every few milliseconds.
static void wait_for_work(void *, double seconds) {
  // The deadline is fixed once, so further rounds of the loop cannot lengthen the wait.
  double end = plat_seconds() + seconds;
  // Room for 64 MCP sockets plus the engine's wake descriptor and the display's; the 64 passed to
  // mcp_wait_sockets must stay two below this size.
  int socks[66];
  bool want_write[66];
  int display_fd = plat_display_event_fd(g_app.window ? g_app.window->sdl_window : nullptr);
  for (;;) {
    // Emptied before polling, as a wake already dealt with would otherwise keep the descriptor
    // readable and end the wait at once.
    plat_engine_wake_drain();
    // SDL may already have read input off the display connection into its own queue, where a poll
    // on the descriptor cannot see it. So the queue is checked before each sleep.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    double left = end - plat_seconds();
    if (left <= 0) return;
    // With 0.010 s left and no display descriptor the sleeps are 0.004, 0.004 and about 0.002 s,
    // with a look at the queue between them. With a descriptor one sleep covers all that is left.
    double slice = display_fd >= 0 || left < 0.004 ? left : 0.004;
    mcp_server *srv = mcp_app_server();
    int n = srv ? mcp_wait_sockets(srv, socks, want_write, 64) : 0;
    // A negative count would put the next descriptor in front of the array.
    if (n < 0) n = 0;
    socks[n] = plat_engine_wake_fd();
    want_write[n++] = false;
    if (display_fd >= 0) {
      socks[n] = display_fd;
      want_write[n++] = false;
    }
    if (plat_tcp_wait(socks, want_write, n, slice) > 0) return;
  }
}

// ---------------------------------------------------------------- start and stop

void app_prestart_engine(const char *user_data_folder, float scale) {
  // Reads g_settings, so app_load_stores must have run. The window does not exist yet, which is
  // why the scale comes in as an argument.
  webview_prestart(user_data_folder, !g_settings.send_crashes, !g_settings.bg_calls, scale);
}

// Needs g_app.window, which is used without a test. The order matters: the page's privacy,
// passwords, block list, imprints and scale are handed over before webview_start, and the control
// service is set up before the agent module gets its pointer.
void app_start_services(const char *user_data_folder) {
  settings_hooks sh{};
  sh.update_check = [](void *) { card_update_check(); };
  sh.set_auto_update = [](bool on, void *) { wick_update_set_auto(g_card.updater, on); };
  sh.page_privacy = hook_privacy;
  sh.page_passwords = hook_passwords;
  settings_set_hooks(&sh);
  // The hooks above serve calls from the settings module; the values already loaded are pushed
  // here by hand.
  webview_set_privacy(g_settings.ms_checks, g_settings.trackers);
  webview_set_password_autosave(g_settings.passwords);

  std::string family = plat_family_dir();
  blocklist_set_path(plat_join(family, "wickpane-block.txt"));
  std::string imprints = plat_join(family, "wickpane-imprints");
  plat_make_dirs(imprints);
  imprints_set_folder(imprints);
  imprints_sink sink{};
  sink.set_user_scripts = [](void *, const char *const *scripts, size_t count, bool run_now) {
    webview_set_user_scripts(scripts, count, run_now);
  };
  sink.run_script = [](void *, const char *script) { webview_execute_script(-1, script); };
  // The path, folder and sink are in place before the two loads below, which depend on them.
  imprints_set_sink(&sink);
  blocklist_load(g_settings.blocklist);
  imprints_load(g_settings.imprints, false);

  webview_set_scale(g_app.window->dpi_scale);  // the engine draws at the window's scale from its start
  // app_start has already settled app_url, with a command-line address replacing the home page or
  // the restored one, so the first page is the right one.
  webview_start(g_app.window->sdl_window, user_data_folder, app_url, !g_settings.send_crashes, !g_settings.bg_calls,
                app_private);

  dispatch_hooks dh{};
  dh.status = hook_status;
  dh.page = hook_page;
  dh.run = hook_run;
  dh.focus_window = hook_focus_window;
  dh.library_changed = [](bool open, int, void *) { library_changed(open); };
  dispatch_set_hooks(&dh);
  bookmarks_hooks bh{};
  bh.page = hook_page;
  bh.card = [](const char *kicker, const char *line, void *) { app_card_say(kicker, line, 2, 2.5f); };
  bookmarks_set_hooks(&bh);
  agent_use_webview();

  // The notice banner's figure is the mascot.
  wick_notice_set_figure(
      [](wick_painter *p, const wick_notice_figure *f, void *) {
        wick_mascot_params m{};
        m.x = f->x;
        m.y = f->y;
        m.size = f->size;
        m.scale = 1;
        m.angle = f->angle;
        m.bob = f->bob;
        m.color = f->color;
        m.glow = 0.6f;
        m.glow_radius = 0.8f;
        m.elapsed = f->elapsed;
        wick_mascot_draw(p, &m);
      },
      nullptr);

  wick_clock clock{};
  clock.wait = wait_for_work;
  // From here on the frame pacing waits in wait_for_work, until app_stop_services takes the clock
  // away again.
  wick_clock_set(&clock);

  settings_window_set_owner(g_app.window->sdl_window);
  settings_window_hooks swh{};
  swh.page_address = [](void *) { return webview_get_state()->url; };
  swh.shown = [](void *) {
    // The bar gives up the keyboard only if its field had it; closing the settings window later
    // hands focus to the page.
    if (g_bar.field.focused) bar_unfocus_to_page(false);
  };
  swh.hidden = [](void *) { webview_focus(); };
  swh.register_browser = [](void *) { return default_browser_register(); };
  settings_window_set_hooks(&swh);

  wick_ctl_init(&g_ctl, "wickpane", 9156, APP_VERSION, nullptr, 0);
  // What names or shows the page stays with this user's listeners (an error text names the address).
  static const char *const kPrivateState[] = {"url", "title", "error", "fizzet_line"};
  // The 4 is the length of the array and must change with it, or a new key would not be covered.
  wick_ctl_set_private_keys(&g_ctl, kPrivateState, 4);
  agent_set_ctl(&g_ctl);
  mcp_app_start();
  apps_ini_register_self();
  if (g_settings.zelk_start) zelk_start(g_loop.now);
}

void app_stop_services(void) {
  settings_window_destroy();
  // wait_for_work reads the window and the MCP server, so it is withdrawn while both still exist;
  // app_shutdown calls app_stop_page only later.
  wick_clock_set(nullptr);
  wick_ctl_close(&g_ctl);
  agent_set_ctl(nullptr);
}

// Callers stop before what they call: first the MCP server, then the agent module's host, and last
// the page host itself.
void app_stop_page(void) {
  mcp_app_stop();
  agent_set_host(nullptr);
  webview_shutdown();
}

// ---------------------------------------------------------------- per-turn steps

// Steps 4-6: the state table, and the once-a-second file checks.
void app_turn_files(void) {
  wick_state_scan(&g_state_table, g_loop.now);
  zelk_tick(g_loop.now);
  card_turn(g_loop.now);
  // Asked again each turn while the two differ, so drawing goes on until the card has caught up
  // with what is wanted.
  if (card_wanted() != g_card.shown) app_want_frames(0.2);
  if (g_loop.now >= g_loop.next_file_check) {
    // Counted from now, not from the missed time: if a check due at 110 runs at 117.3, the next is
    // at 118.3 and no backlog of checks follows.
    g_loop.next_file_check = g_loop.now + 1;
    // Polled first, so that the two reloads below use the settings as they are now in the file.
    settings_poll_file();
    if (blocklist_file_changed()) blocklist_load(g_settings.blocklist);
    if (imprints_marker_changed()) imprints_load(g_settings.imprints, true);
  }
  if (g_loop.now >= g_loop.next_store_check) {
    g_loop.next_store_check = g_loop.now + 1;
    if (history_file_changed()) history_load();
    bookmarks_reload_if_changed();
  }
}

void app_turn_agent(void) {
  webview_tick();
  // Polled after the tick, so answers the page host has just delivered can go out in this turn.
  // app_turn_services polls a second time.
  mcp_app_poll(g_loop.now);
}

// Steps 14-15: the control service, page-action results and the MCP server.
void app_turn_services(void) {
  // One static buffer serves both the state text and the command answers, so this function must
  // not be entered again while it runs.
  static char answer[32768];
  static double failed_at = -1;
  // The control service is given plat_seconds, not g_loop.now, so its times must not be compared
  // with the loop clock.
  if (wick_ctl_tick(&g_ctl, plat_seconds(), true, false)) {
    dispatch_state_answer(answer, sizeof answer);
    wick_ctl_publish_state(&g_ctl, answer);
  }
  // retry_at tells one failed try from the next: a failure with retry_at 40 is looked up once and
  // skipped on later turns, and a new failure with retry_at 45 is looked up again. The own port is
  // 0 because the service listens nowhere else.
  if (g_ctl.open_failed && g_ctl.retry_at != failed_at) {  // once per failed try
    failed_at = g_ctl.retry_at;
    app_port_check(APP_PORT_CONTROL, g_ctl.port, 0);
  }
  wick_ctl_cmd cmd;
  while (wick_ctl_poll(&g_ctl, &cmd)) {
    // Page commands are passed on without a reply from this loop, while the others are answered at
    // once. The five compared characters include the dot, so page.x matches and pager does not.
    if (std::strncmp(cmd.name, "page.", 5) == 0 || std::strcmp(cmd.name, "cdp") == 0) {
      agent_focus_emulation();
      agent_page_tool(&cmd, g_loop.now);
    } else {
      wick_ctl_reply(&g_ctl, &cmd, dispatch_ctl_command(&cmd, g_loop.now, answer, sizeof answer));
    }
  }
  if (g_app.window) {
    // A scale of 0 would divide by zero, so it falls back to 1. The bar's edge is in pixels and
    // comes off first: 2560 wide with an edge at 80 and scale 2 gives a page width of 1240.
    float s = g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
    agent_set_page_size((g_app.window->pixel_w - g_bar.page_rect[0]) / s, g_app.window->pixel_h / s);
  }
  // Polled again at the end, so that what the commands above produced need not wait for the next
  // turn.
  mcp_app_poll(g_loop.now);
}
