#include "app/app_main.h"

#include "app/app_icon.h"

#include "app/app_args.h"
#include "app/app_exit.h"
#include "app/app_downloads.h"
#include "app/app_loop.h"
#include "app/app_notice.h"
#include "app/app_start.h"
#include "app/app_state.h"
#include "app/card.h"
#include "app/chrome.h"
#include "app/library.h"
#include "app/pointer.h"
#include "app/session.h"
#include "app/voice.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_renderer.h"
#include "platform/plat_debug.h"
#include "kit/draw/wick_window.h"
#include "kit/files/wick_takes.h"
#include "kit/services/wick_update.h"
#include "media/media_dl.h"
#include "media/vantrel.h"
#include "platform/plat_clock.h"
#include "platform/plat_display.h"
#include "platform/plat_gpu.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"
#include "platform/plat_signal.h"

#include <SDL.h>

#include <cstdio>
#include <climits>
#include <cstring>

app_objects g_app;

static wick_window g_main_window;
static app_args g_args;
static char g_user_data[4096];

double app_clock_seconds(void) { return plat_seconds(); }

// A file named on the command line opens as its file:// address, as a file manager would hand it.
static std::string command_line_address(const std::string &arg) {
  if (arg.find(':') != std::string::npos) return arg;  // an address with a scheme, or host:port
  char full[PATH_MAX];
  if (!realpath(arg.c_str(), full)) return arg;
  std::string uri = plat_file_uri(full);
  return uri.empty() ? arg : uri;
}

// ---------------------------------------------------------------- hooks for the layout writer

static bool hook_main_placement(session_rect *out, void *) {
  if (!g_app.window || !g_app.window->sdl_window) return false;
  wick_placement p = wick_win_get_placement(g_app.window);
  *out = session_rect{p.x, p.y, p.w, p.h, p.maximized, p.valid, true};
  return true;
}

static bool hook_main_screen_rect(int *x, int *y, int *w, int *h, void *) {
  if (!g_app.window || !g_app.window->sdl_window) return false;
  SDL_GetWindowPosition(g_app.window->sdl_window, x, y);
  SDL_GetWindowSize(g_app.window->sdl_window, w, h);
  return true;
}

static bool hook_media_placement(session_rect *out, void *) { return app_loop_media_rect(out); }

static bool hook_media_values(float *volume, int *scope, void *) {
  if (!g_app.media) return false;
  *volume = vantrel_volume(g_app.media);
  *scope = vantrel_scope_mode(g_app.media);
  return true;
}

static const char *hook_home_url(void *) { return app_home_setting(); }

// ---------------------------------------------------------------- start-up

// The scale a window placed there will take (the display under most of it).
static float window_scale_at(const wick_placement &p) {
  int display = 0;
  if (p.valid && p.w > 0 && p.h > 0) {
    plat_rect_i r{p.x, p.y, p.w, p.h};
    display = plat_display_for_rect(&r);
  }
  return plat_display_dpi(display) / 96.0f;
}

int app_start(int argc, char **argv) {
  g_app = app_objects{};
  g_main_window = wick_window{};
  // 1. A previous process handing over after an update: wait until it has let the window go.
  wick_update_wait_previous();

  // 2. Command line, then the restore variable.
  if (!app_parse_args(argc, argv, &g_args)) return 16;
  app_apply_restore_env(&g_args);
  app_private = g_args.private_window;
  app_fresh = g_args.fresh;

  // 3. SDL. OpenGL on a GPU; without one SDL's software renderer, not OpenGL on a rasteriser.
  wick_renderer_prefer_software(!plat_gpu_present());
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 10;
  plat_signal_install();

  // 4. Stored state.
  session_hooks hooks{};
  hooks.main_placement = hook_main_placement;
  hooks.media_placement = hook_media_placement;
  hooks.media_values = hook_media_values;
  hooks.main_screen_rect = hook_main_screen_rect;
  hooks.home_url = hook_home_url;
  hooks.folder_state = [](char *out, size_t cap, void *) { return library_folder_state(out, cap); };
  session_set_hooks(&hooks);
  app_load_stores();

  // 5. Session decision, under the windows-folder lock until this window's mutex exists.
  int windows_lock = session_lock_windows();
  std::string exe = plat_exe_path();
  app_start_inputs in{&g_args, app_on_start_setting(), app_home_setting(), exe.c_str(), nullptr};
  app_session_decide(&in);

  // 6. Instance and window file.
  if (!app_private) {
    const char *id = g_session.restored_instance_id[0] ? g_session.restored_instance_id
                     : g_args.has_instance               ? g_args.instance.c_str()
                                                         : nullptr;
    if (!instance_init(id)) return 16;
    if (g_args.has_instance && g_args.url.empty() && g_args.restore.empty()) app_set_url(app_home_setting());
    session_claim_window_mutex();
    session_unlock_windows(windows_lock);
    windows_lock = -1;
    std::string folder = plat_join(plat_family_dir(), "wickpane-windows");
    plat_make_dirs(folder);
    std::snprintf(g_session.own_window_file, sizeof g_session.own_window_file, "%s/%lu.win", folder.c_str(),
                  plat_pid());
  }

  session_unlock_windows(windows_lock);

  // 7. The first turn writes the layout and the window file.
  layout_dirty = true;

  // 8. The main window and its painter; the page engine starts first, alongside them.
  wick_placement place{0, 0, 1280, 820, false, false};
  if (g_session.window.present) {
    const session_rect &r = g_session.window;
    place = wick_placement{r.x, r.y, r.w, r.h, r.maximized, r.valid};
  }
  if (app_fresh && g_args.new_w > 0)
    place = wick_placement{g_args.new_x, g_args.new_y, g_args.new_w, g_args.new_h, false, true};
  std::snprintf(g_user_data, sizeof g_user_data, "%s/Quillmar/wickpane", plat_local_dir().c_str());
  app_prestart_engine(g_user_data, window_scale_at(place));
  if (!wick_win_create(&g_main_window, "Wickpane", &place, 480, 320, true)) return 11;
  app_icon_apply(g_main_window.sdl_window);
  g_app.window = &g_main_window;
  wick_win_set_title_height(g_app.window, 0);
  plat_display_started();
  g_app.painter = wick_draw_create(g_app.window->renderer);
  if (!g_app.painter) return 12;

  // 9-10. Child surfaces of the main window.
  int rc = app_create_surfaces();
  if (rc) return rc;
  chrome_create(g_app.window);  // resize grips on the window's edges

  // 11. The media window.
  g_app.media = vantrel_create(g_app.window->sdl_window);
  if (g_app.media) {
    if (g_session.media.present) {
      const session_rect &r = g_session.media;
      wick_placement m{r.x, r.y, r.w, r.h, r.maximized, r.valid};
      vantrel_set_rect(g_app.media, &m);
    }
    if (g_session.saved_volume > 0) vantrel_set_volume(g_app.media, g_session.saved_volume);
    vantrel_set_scope_mode(g_app.media, g_session.saved_scope);
  }
  app_loop_init();

  // 13. Clock.
  g_app.clock_base = app_clock_seconds();

  // 15. An address on the command line always wins.
  if (app_fresh) app_set_url(app_home_setting());
  if (!g_args.url.empty()) app_set_url(command_line_address(g_args.url).c_str());

  // 16-22. Page host, services and listeners.
  app_start_services(g_user_data);

  // 23. Keep drawing while the window is moved or resized.
  wick_win_set_redraw(g_app.window, [](void *) { app_redraw_callback(); }, nullptr);

  // 24.
  app_running = true;
  return -1;
}

// ---------------------------------------------------------------- shut-down

int app_shutdown(void) {
  layout_save();
  if (instance_held()) instance_write_file(g_session.friendly_name, 0);
  if (!app_update_restart) session_settle_own_file();
  card_shutdown();  // may install a READY update
  if (g_app.media) vantrel_hide_window(g_app.media);
  if (g_app.window) wick_win_hide(g_app.window);
  app_stop_services();
  media_dl_shutdown();  // a page-media download still running is stopped and waited for
  cursor_overlay_release();
  // The library panel (and its file browser) goes with the surfaces below.
  voice_shutdown();
  app_stop_page();
  if (g_app.media) vantrel_destroy(g_app.media);
  g_app.media = nullptr;
  app_destroy_surfaces();
  app_downloads_shutdown();
  app_notice_destroy();
  wick_draw_destroy(g_app.painter);
  g_app.painter = nullptr;
  if (g_app.window) wick_win_destroy(g_app.window);
  g_app.window = nullptr;
  SDL_Quit();
  return 0;
}

int app_main(int argc, char **argv) {
  int rc = app_start(argc, argv);
  if (rc >= 0) return app_exit_failed_start(rc);
  while (app_running) app_turn();
  int status = app_shutdown();
  wick_debug_warn("exit: status %d after %s", status, app_quit_reason()[0] ? app_quit_reason() : "the main loop ended");
  return status;
}
