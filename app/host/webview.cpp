// The page host: start with retries, the view's set-up, the calls, user scripts with generations,
// privacy values, and the engine's callbacks turned into state-block updates and ring pushes.
#include "app/host/webview.h"
#include "app/host/webview_devtools.h"

#include "app/host/page_picker.h"
#include "app/host/page_scripts.h"
#include "app/host/request_filter.h"
#include "app/host/webview_dialogs.h"
#include "app/host/webview_find.h"
#include "app/host/webview_internal.h"
#include "app/host/webview_recover.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_engine.h"
#include "platform/engine/engine_prelaunch.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The switches for "background calls off" (the engine's calls home).
const char *const kQuietSwitches[] = {"--disable-background-networking", "--disable-domain-reliability", "--no-pings",
                                      "--disable-field-trial-config", "--disable-breakpad"};

// A PNG capture under way. Its entry in g.captures owns the open file: whoever removes the entry
// must close it.
struct capture_job {
  int id;
  FILE *file;
};

// The page host's whole state, held in one global. It outlives an engine: a restart replaces eng,
// while bounds, scale, scripts and privacy values stay here to be applied to the next view.
struct host {
  SDL_Window *parent = nullptr;
  std::string user_data_dir;
  std::string first_url;
  // private_active takes over private_wanted only in on_view, so it tells what the view has, not
  // what was asked for.
  bool crash_off = true, bg_off = true, private_wanted = false, private_active = false;
  int attempt = 0;
  plat_engine *eng = nullptr;
  plat_engine_config extra;  // from webview_set_engine_config
  // Left, top, right, bottom; webview_set_bounds keeps right >= left and bottom >= top.
  int bounds[4] = {0, 0, 0, 0};
  float scale = 1;
  bool visible = true;
  bool focus = false;
  // A mark records that a caller has set the value at all. Until then the stored default raises no
  // note and, for tracking, leaves the engine's cookie setting untouched.
  bool pw_value = false, pw_mark = false;
  bool ss_value = false, privacy_mark = false;
  int tracking = 0;
  std::vector<std::string> user_scripts, registered;
  // Raised at each registration round and used as its tag, so that late replies can be told from
  // current ones.
  int generation = 0;
  std::string nav_start_url;
  // The address of the document shown, and whether the navigation under way has replaced it yet: a
  // navigation that ends without a document of its own (stopped, a download, 204) leaves it shown.
  std::string shown_url;
  bool nav_committed = false;
  // Set inside an engine callback and consumed by webview_tick, which may stop the engine.
  bool retry_pending = false;
  unsigned long retry_code = 0;
  int64_t capture_tag = 0;
  std::map<int64_t, capture_job> captures;
  std::string privacy_note;
  // Counts navigations that ended, failed ones included.
  int completed = 0;
};

host g;

// The first failure wins: later ones neither replace the message nor change the code shown. The
// format must take exactly one unsigned long.
void mark_failed(const char *fmt, unsigned long code) {
  webview_state *s = webview_state_mut();
  if (s->failed) return;
  s->failed = 1;
  s->ready = 0;
  snprintf(s->message, sizeof s->message, fmt, code);
}

void on_environment(void *, bool ok, unsigned long code);
void on_view(void *, bool ok, unsigned long code);

plat_engine_events engine_events();

// Starts the engine for the current attempt: attempt bit 0 flips the crash-report option, bit 1 the
// background-call switches (the start-up's retries: an engine that refuses its switches gets others).
plat_engine_config engine_config(const std::string &user_data_dir, bool crash_off, bool quiet, float scale) {
  // Works on a copy of the caller's configuration, so its own arguments stay in front and retries
  // do not pile switches up in g.extra.
  plat_engine_config cfg = g.extra;
  cfg.user_data_dir = user_data_dir;
  // NOTE: Debian's engine uploads no crash reports; the switch keeps its reporter off all the same.
  if (crash_off) cfg.extra_args.push_back("--disable-crash-reporter");
  if (quiet)
    for (const char *s : kQuietSwitches) cfg.extra_args.push_back(s);
  if (cfg.device_scale <= 0) cfg.device_scale = scale;
  return cfg;
}

bool create_environment(unsigned long *code) {
  // With both options on, attempt 0 passes both sets of switches, attempt 1 drops the crash
  // switch, attempt 2 restores it and drops the quiet ones, and attempt 3 drops both.
  plat_engine_config cfg = engine_config(g.user_data_dir, g.crash_off != ((g.attempt & 1) != 0),
                                         g.bg_off != ((g.attempt & 2) != 0), g.scale);
  plat_engine_events ev = engine_events();
  g.eng = plat_engine_start(&cfg, &ev, code);
  if (g.eng) webview_dialogs_attach(g.eng);
  return g.eng != nullptr;
}

// --- Engine callbacks (inside the event drain; they only touch the block and the rings) ------------

void on_environment(void *, bool ok, unsigned long code) {
  // Recovery is asked first; when it takes the failure, neither a retry nor a failed state follows
  // from here.
  if (!ok && webview_recover_environment_failed()) return;
  if (!ok) {
    // The engine cannot be stopped from inside its own callback: the retry runs in webview_tick.
    g.retry_pending = true;
    g.retry_code = code;
    return;
  }
  // A view that cannot even be requested is final; only a failed environment is retried.
  if (!plat_engine_create_view(g.eng, g.private_wanted)) mark_failed("PAGE FAILED 0x%08lX", 0x80004005ul);
}

// The tag -1 never equals g.generation, which starts at 0 and rises, so these scripts do not enter
// g.registered and a change of user scripts leaves them in place.
void add_page_scripts() {
  const page_script *list = nullptr;
  size_t n = page_scripts_list(&list);
  for (size_t i = 0; i < n; ++i) plat_engine_add_script(g.eng, -1, list[i].text, false);
}

// The order matters: settings and scripts go in before the first navigation, so that the first
// document already gets them.
void on_view(void *, bool ok, unsigned long code) {
  if (webview_recover_view(ok)) return;
  if (!ok) {
    mark_failed("PAGE FAILED 0x%08lX", code);
    return;
  }
  g.private_active = g.private_wanted;
  webview_apply_view_settings();
  webview_register_user_scripts();
  webview_media_view_ready(g.eng);
  add_page_scripts();
  webview_context_view_ready();
  // has_view is false up to this point, which is why the set-up steps above test the engine's view
  // directly instead.
  webview_state_mut()->ready = 1;
  std::string first = g.first_url.empty() ? std::string("about:blank") : g.first_url.substr(0, 4095);
  plat_engine_navigate(g.eng, first.c_str());
}

// Shows the target address at once, before it is known whether a document will come of it;
// on_navigation_completed takes it back if none did.
void on_navigation_starting(void *, const char *url) {
  webview_state *s = webview_state_mut();
  s->loading = 1;
  s->error_kind = 0;
  request_filter_page_started();
  g.nav_committed = false;
  if (url && *url) {
    webview_copy_text(s->url, sizeof s->url, url);
    // Passes the state block's copy, not url itself, because on_request later hands the filter
    // that same copy as the page address.
    request_filter_set_page(s->url);
    g.nav_start_url = url;
    if (g.nav_start_url.size() > 2047) g.nav_start_url.resize(2047);
  }
}

// The steps build on each other: the address is put right first, since recovery and the failed_url
// fallback both read it.
void on_navigation_completed(void *, bool success, int web_error, int http_status) {
  webview_state *s = webview_state_mut();
  s->loading = 0;
  g.completed++;
  // Without a commit the old document is still shown. Clicking a download on page A puts the
  // file's address in the block, and this puts A's back.
  if (!g.nav_committed)
    webview_copy_text(s->url, sizeof s->url, g.shown_url.empty() ? "about:blank" : g.shown_url.c_str());
  int kind = webview_classify(success, web_error, http_status);
  webview_recover_completed(s->url);
  s->error_kind = kind;
  s->http_status = http_status;
  // Kind 0 leaves failure_count and failed_url as they were, so the last failure stays readable
  // after a good load.
  if (kind) {
    s->failure_count++;
    webview_copy_text(s->failed_url, sizeof s->failed_url, g.nav_start_url.empty() ? s->url : g.nav_start_url.c_str());
  }
}

// Marks the point where the new document replaces the old one; from here on a navigation that
// fails no longer falls back to the former address.
void on_source_changed(void *, const char *url) {
  if (!url || !*url) return;
  g.shown_url = url;
  g.nav_committed = true;
  webview_copy_text(webview_state_mut()->url, sizeof webview_state_mut()->url, url);
  request_filter_set_page(webview_get_state()->url);
  webview_zoom_follow(url);
}

void on_title_changed(void *, const char *title) {
  webview_copy_text(webview_state_mut()->title, sizeof webview_state_mut()->title, title);
}

void on_history_changed(void *, bool back, bool fwd) {
  webview_state_mut()->can_go_back = back;
  webview_state_mut()->can_go_forward = fwd;
}

void on_new_window(void *, const char *url) {
  // A pop-up opens in this page; an empty or blank one (window.open() filled in later by script)
  // must not replace the page the user is on.
  if (!url || !*url || strncmp(url, "about:blank", 11) == 0) return;
  webview_navigate(url);
}

// Each message is offered in turn to the context handler, the pickers and the general parser, and
// the first to accept it ends the search. Text that none accepts is dropped silently.
void on_web_message(void *, const char *text) {
  if (webview_context_message(text)) return;
  page_picker_request pick;
  if (page_picker_parse(text, &pick)) {
    page_picker_offer(&pick);
    return;
  }
  page_message m;
  if (!page_message_parse(text, webview_get_state()->url, &m)) return;
  // A cursor change that webview_coalesce_cursor accepts pushes no event of its own.
  if (m.kind == WEBVIEW_EVENT_CURSOR && webview_coalesce_cursor(m.value)) return;
  webview_event ev{};
  // The kind is passed on unchanged, so the numbers in page_message_kind must agree with the
  // WEBVIEW_EVENT_ values.
  ev.kind = m.kind;
  ev.value = m.value;
  webview_copy_text(ev.text, sizeof ev.text, m.text);
  webview_push_event(&ev);
}

bool on_request(void *, const char *url, const char *type, bool main_document) {
  request_info req{url, type, webview_get_state()->url, main_document};
  if (request_filter_judge(&req) != REQUEST_BLOCK) return false;
  // Must come after the judging above, which creates the host entry that this marks.
  request_filter_blocked(url);
  return true;
}

// Runs off the UI thread, so it may use the filter's published snapshot but neither g nor the
// state block. On false, *block is not written.
bool on_request_fast(void *, const char *url, const char *type, bool *block) {
  request_verdict v;
  if (!request_filter_judge_fast(url, type, &v)) return false;
  *block = v == REQUEST_BLOCK;
  return true;
}

// Counts a request the reader thread answered, as on_request would have.
void on_request_judged(void *, const char *url, const char *type, bool blocked) {
  request_info req{url, type, webview_get_state()->url, false};
  // The verdict is ignored on purpose: the request has been answered already, and blocked says
  // how, even if the list has changed since.
  request_filter_judge(&req);
  if (blocked) request_filter_blocked(url);
}

void on_reply(void *, int kind, int64_t tag, bool ok, const char *data, size_t len) {
  std::string text(data ? data : "", len);
  // Find and the host's own scripts share the script reply kind with callers' scripts, so both get
  // to claim the tag before it is taken for a caller's id.
  if (kind == PLAT_REPLY_SCRIPT && webview_find_reply(tag, ok, text.c_str())) return;
  switch (kind) {
    case PLAT_REPLY_SCRIPT:
      if (webview_own_reply(tag, ok, text)) break;
      webview_post_result((int)tag, ok && !text.empty() ? text.c_str() : "null");
      break;
    case PLAT_REPLY_CALL:
      webview_post_result((int)tag, ok && !text.empty() ? text.c_str() : "{\"error\":\"refused\"}");
      break;
    case PLAT_REPLY_CAPTURE: {
      auto it = g.captures.find(tag);
      // Captures dropped by a restart or shutdown have been closed already, so a late reply for
      // one has nothing to do.
      if (it == g.captures.end()) return;
      // Copied because the erase below destroys the entry that it refers to.
      capture_job job = it->second;
      g.captures.erase(it);
      bool good = ok && !text.empty() && fwrite(text.data(), 1, text.size(), job.file) == text.size();
      // fclose stands first so that the file is closed even after a short write. Its result counts
      // too, since buffered bytes may fail only now.
      good = fclose(job.file) == 0 && good;
      webview_post_result(job.id, good ? "true" : "false");
      break;
    }
    case PLAT_REPLY_SCRIPT_ADDED:
      // A script the engine refused is not recorded, so webview_user_script_registrations stays
      // below the number of scripts set.
      if (!ok || text.empty()) return;
      if (webview_media_script_added(tag, text.c_str())) return;
      // A registration of an older generation was replaced while it was on its way: undo it.
      if (tag == g.generation) g.registered.push_back(text);
      else plat_engine_remove_script(g.eng, text.c_str());
      break;
  }
}

void on_notice(void *, const char *title, const char *text) {
  webview_event ev{};
  ev.kind = WEBVIEW_EVENT_NOTICE;
  // The first newline parts title from text; the whole is cut to the event's buffer.
  snprintf(ev.text, sizeof ev.text, "%s\n%s", title ? title : "", text ? text : "");
  webview_push_event(&ev);
}

void on_failed(void *, const char *message) {
  webview_dialogs_reset();
  webview_recover_failed(message);
}

plat_engine_events engine_events() {
  plat_engine_events ev{};
  ev.environment = on_environment;
  ev.view = on_view;
  ev.navigation_starting = on_navigation_starting;
  ev.navigation_completed = on_navigation_completed;
  ev.source_changed = on_source_changed;
  ev.title_changed = on_title_changed;
  ev.history_changed = on_history_changed;
  ev.new_window = on_new_window;
  ev.web_message = on_web_message;
  ev.request = on_request;
  ev.request_fast = on_request_fast;
  ev.request_judged = on_request_judged;
  ev.reply = on_reply;
  ev.failed = on_failed;
  ev.not_answering = [](void *, int who) { webview_recover_not_answering(who); };
  ev.download = webview_on_download;
  ev.notice = on_notice;
  return ev;
}

// Demands ready as well as a view, so it is false during the set-up in on_view and again after
// mark_failed.
bool has_view() { return g.eng && plat_engine_has_view(g.eng) && webview_get_state()->ready; }

}  // namespace

// --- Classification ----------------------------------------------------------------------------------

int webview_classify(bool success, int web_error, int http_status) {
  // The HTTP status outranks success: a 404 page that loaded well still gives 1 and a 503 gives 2,
  // while a loaded 403 passes on and gives 0.
  if (http_status == 404 || http_status == 410) return 1;
  if (http_status >= 500 && http_status <= 599) return 2;
  // Codes outside 1..13 count as no failure, as does code 3 in the switch; on_navigation_completed
  // then records nothing.
  if (success || web_error < 1 || web_error > 13) return 0;
  switch (web_error) {
    case 1: case 2: case 4: case 5: return 7;
    case 3: return 0;
    case 13: return 3;
    case 6: case 8: case 9: case 10: case 12: return 4;
    case 7: return 5;
    case 11: return 6;
  }
  return 0;
}

// --- Start and stop ------------------------------------------------------------------------------------

void webview_set_engine_config(const plat_engine_config *config) { g.extra = config ? *config : plat_engine_config{}; }

plat_engine *webview_engine(void) { return g.eng; }

void webview_prestart(const char *user_data_dir, bool crash_reports_off, bool bg_calls_off, float scale) {
  // Applies the same 4095-byte cut as webview_start. Given equal arguments, scale and g.extra, the
  // configuration is the one attempt 0 builds.
  std::string udd = user_data_dir ? user_data_dir : "";
  if (udd.size() > 4095) udd.resize(4095);
  plat_engine_config cfg = engine_config(udd, crash_reports_off, bg_calls_off, scale);
  plat_engine_prelaunch(&cfg);
}

// Returns true once the engine is starting; ready follows later, from on_view. Bounds, scale, user
// scripts and privacy values set earlier are kept. g.eng is overwritten, so an engine already
// running must be shut down first.
bool webview_start(SDL_Window *parent, const char *user_data_dir, const char *first_url, bool crash_reports_off,
                   bool bg_calls_off, bool in_private) {
  g.parent = parent;
  g.user_data_dir = user_data_dir ? user_data_dir : "";
  if (g.user_data_dir.size() > 4095) g.user_data_dir.resize(4095);
  g.first_url = first_url ? first_url : "";
  g.crash_off = crash_reports_off;
  g.bg_off = bg_calls_off;
  g.private_wanted = in_private;
  g.private_active = false;
  g.attempt = 0;
  g.retry_pending = false;
  g.completed = 0;
  webview_recover_reset();
  g.shown_url.clear();
  g.nav_committed = false;
  webview_state *s = webview_state_mut();
  // Also clears failed, without which mark_failed would ignore failures of this start.
  memset(s, 0, sizeof *s);
  webview_copy_text(s->url, sizeof s->url, g.first_url.c_str());
  unsigned long code = 0;
  // A failure reported right here is final; only one reported later, through on_environment, leads
  // to retries.
  if (!create_environment(&code)) {
    mark_failed("NO WEBVIEW2 RUNTIME 0x%08lX", code);
    return false;
  }
  return true;
}

void webview_shutdown(void) {
  webview_devtools_stop();
  webview_zoom_forget();
  plat_engine_stop(g.eng);
  g.eng = nullptr;
  webview_dialogs_reset();
  // Unlike webview_restart_engine, this posts no results for the captures it drops.
  for (auto &c : g.captures) fclose(c.second.file);
  g.captures.clear();
  g.registered.clear();
  webview_state_mut()->ready = 0;
}

// --- Main loop -----------------------------------------------------------------------------------------

void webview_apply_view_settings(void) {
  // Sends the stored values to a fresh view, since setters called before it existed could only
  // store them.
  webview_apply_bounds();
  plat_engine_set_visible(g.eng, g.visible);
  webview_apply_privacy();
}

// g.attempt is kept, so the new engine starts with the same switches as the last one. The return
// value covers the start only; the view comes later through the callbacks.
bool webview_restart_engine(const char *address) {
  plat_engine_stop(g.eng);
  g.eng = nullptr;
  // These ids belonged to the stopped engine. The sources stay in g.user_scripts, from which they
  // can be registered again.
  g.registered.clear();
  for (auto &c : g.captures) {
    fclose(c.second.file);
    // Answers the callers still waiting, since the stopped engine's captures will not be
    // completed.
    webview_post_result(c.second.id, "false");
  }
  g.captures.clear();
  g.first_url = address ? address : "";
  unsigned long code = 0;
  return create_environment(&code);
}

void webview_tick(void) {
  // Runs before the engine test, so recovery gets its turn even while there is no engine.
  webview_recover_tick(plat_seconds());
  if (!g.eng) return;
  // The engine's callbacks run inside this call, so a retry they ask for is handled below, after
  // it has returned.
  plat_engine_pump(g.eng);
  webview_text_input_follow_focus();
  if (!g.retry_pending) return;
  g.retry_pending = false;
  plat_engine_stop(g.eng);
  g.eng = nullptr;
  // Attempts 0 to 3 make four starts in all, one for each combination of the two switch sets.
  if (g.attempt >= 3) {
    mark_failed("NO WEBVIEW2 RUNTIME 0x%08lX", g.retry_code);
    return;
  }
  g.attempt++;
  unsigned long code = 0;
  if (!create_environment(&code)) mark_failed("NO WEBVIEW2 RUNTIME 0x%08lX", code);
}

uint64_t webview_frames_seen(void) { return plat_engine_frame_count(g.eng); }

void webview_view_rect(int *x, int *y, int *w, int *h, float *scale) {
  *x = g.bounds[0];
  *y = g.bounds[1];
  *w = g.bounds[2] - g.bounds[0];
  *h = g.bounds[3] - g.bounds[1];
  *scale = g.scale * webview_zoom();
}

// --- Navigation and focus ------------------------------------------------------------------------------

void webview_navigate(const char *url) {
  if (!url || !*url) return;
  if (webview_recover_take(url)) return;
  // The new address is visible at once, without waiting for the engine's navigation event.
  webview_copy_text(webview_state_mut()->url, sizeof webview_state_mut()->url, url);
  if (has_view()) {
    std::string u(url);
    if (u.size() > 4095) u.resize(4095);
    plat_engine_navigate(g.eng, u.c_str());
  } else {
    // With no view ready, the address is kept for on_view to open; a later call replaces it.
    g.first_url = url;
  }
}

// The pointer leads into g.shown_url and holds only until the next committed navigation or
// webview_start changes it.
const char *webview_shown_url(void) { return g.shown_url.c_str(); }

// A page that is gone or hung has no history to move in: it is opened again at its address.
void webview_go_back(void) {
  if (webview_recover_take(webview_get_state()->url)) return;
  if (has_view()) plat_engine_go_back(g.eng);
}
void webview_go_forward(void) {
  if (webview_recover_take(webview_get_state()->url)) return;
  if (has_view()) plat_engine_go_forward(g.eng);
}
void webview_reload(void) {
  if (webview_recover_take(webview_get_state()->url)) return;
  if (has_view()) plat_engine_reload(g.eng);
}
void webview_stop(void) {
  if (has_view()) plat_engine_stop_loading(g.eng);
}
void webview_focus(void) {
  // Without an engine the call is dropped and the focus flag keeps its old value.
  if (!g.eng) return;
  g.focus = true;
  // The bar's field stops text input when it lets the keyboard go: the page types (and composes) again.
  webview_text_input_follow_focus();
}
void webview_blur(void) { g.focus = false; }
bool webview_has_focus(void) { return g.focus; }

void webview_set_bounds(int left, int top, int right, int bottom) {
  g.bounds[0] = left;
  g.bounds[1] = top;
  // An inverted rectangle becomes an empty one: left 100 with right 40 stores right as 100, a
  // width of 0.
  g.bounds[2] = right > left ? right : left;
  g.bounds[3] = bottom > top ? bottom : top;
  if (has_view()) webview_apply_bounds();
}

void webview_apply_bounds(void) {
  // The engine gets only the size; the position matters to webview_view_rect. A scale of 1.25 with
  // a zoom of 1.2 is sent as 1.5. Testing g.eng rather than has_view lets on_view use this before
  // ready is set.
  if (g.eng) plat_engine_set_bounds(g.eng, g.bounds[2] - g.bounds[0], g.bounds[3] - g.bounds[1], g.scale * webview_zoom());
}

void webview_set_scale(float scale) {
  // Values outside the open range 0.05 to 20 fall back to 1, and so does NaN, as its comparisons
  // are false.
  g.scale = scale > 0.05f && scale < 20.f ? scale : 1.f;
  if (has_view()) webview_apply_bounds();
}

void webview_set_visible(bool visible) {
  if (visible == g.visible) return;
  g.visible = visible;
  if (has_view()) plat_engine_set_visible(g.eng, visible);
}

bool webview_is_in_private(void) { return g.private_active; }

// --- Scripts, DevTools, capture --------------------------------------------------------------------------

void webview_execute_script(int id, const char *script) {
  // The tests run left to right, so the engine is reached only with a view and a script. If it
  // accepts, the result comes through on_reply; otherwise "null" is posted at once.
  if (!has_view() || !script || !plat_engine_eval(g.eng, id, script, id >= 0)) webview_post_result(id, "null");
}

void webview_call_cdp(int id, const char *method, const char *params) {
  // Missing parameters become an empty object. A positive result means the answer will arrive
  // through on_reply under the same id.
  int rc = has_view() ? plat_engine_call(g.eng, id, method, params && *params ? params : "{}") : 0;
  if (rc == 0) webview_post_result(id, "{\"error\":\"no page\"}");
  else if (rc < 0) webview_post_result(id, "{\"error\":\"refused\"}");
}

void webview_capture_png(int id, const char *path) {
  // Opening with "wb" empties an existing file straight away, so a capture that fails later has
  // still destroyed its old content.
  FILE *f = has_view() && path && *path ? fopen(path, "wb") : nullptr;
  if (!f) {
    webview_post_result(id, "false");
    return;
  }
  // A tag of its own, rather than the caller's id, keeps two captures apart even when they use the
  // same id.
  int64_t tag = ++g.capture_tag;
  if (!plat_engine_capture_png(g.eng, tag)) {
    fclose(f);
    webview_post_result(id, "false");
    return;
  }
  // Stored only once the engine has accepted. Replies arrive in the event drain, so the entry is
  // there when on_reply looks it up.
  g.captures[tag] = capture_job{id, f};
}

void webview_set_page_cursor_hidden(bool on) {
  // The test for the function lets the script do nothing in a document that does not define it.
  const char *s = on ? "window.__wickCurSet&&window.__wickCurSet(true)" : "window.__wickCurSet&&window.__wickCurSet(false)";
  webview_execute_script(-1, s);
}

void webview_resume_page_media(void) { webview_execute_script(-1, "window.__wickMediaBack&&window.__wickMediaBack()"); }

// --- User scripts and privacy ------------------------------------------------------------------------------

void webview_set_user_scripts(const char *const *scripts, size_t count, bool run_now) {
  g.user_scripts.clear();
  for (size_t i = 0; i < count; ++i)
    if (scripts && scripts[i]) g.user_scripts.emplace_back(scripts[i]);
  webview_register_user_scripts();
  // Registered scripts act on new documents only, so the one now shown has to be given them
  // directly.
  if (run_now && has_view())
    for (const std::string &s : g.user_scripts) plat_engine_eval(g.eng, -1, s.c_str(), false);
}

void webview_register_user_scripts(void) {
  // Asks the engine rather than has_view, because on_view calls this before ready is set.
  if (!g.eng || !plat_engine_has_view(g.eng)) return;
  for (const std::string &id : g.registered) plat_engine_remove_script(g.eng, id.c_str());
  g.registered.clear();
  // If two calls follow closely, tagged 1 and 2, a reply to 1 arriving after the second call no
  // longer matches, and on_reply removes that script.
  int gen = ++g.generation;
  for (const std::string &s : g.user_scripts) plat_engine_add_script(g.eng, gen, s.c_str(), true);
}

// Counts confirmed registrations: it drops to 0 on a new round and climbs as replies come in.
int webview_user_script_registrations(void) { return (int)g.registered.size(); }
int webview_completed_navigations(void) { return g.completed; }

void webview_set_password_autosave(bool on) {
  g.pw_value = on;
  g.pw_mark = true;
  webview_apply_privacy();
}

void webview_set_privacy(bool smartscreen, int tracking_level) {
  g.ss_value = smartscreen;
  g.tracking = tracking_level;
  g.privacy_mark = true;
  webview_apply_privacy();
}

void webview_apply_privacy(void) {
  // The engine has no password prompt and no reputation service here; those values are stored
  // only. The tracking level is applied as the closest control there is: third-party cookies are
  // restricted from "balanced" on ("strict" adds nothing beyond it).
  std::string note;
  if (g.pw_mark && g.pw_value) note += "PASSWORD SAVING IS NOT AVAILABLE. ";
  if (g.privacy_mark && g.ss_value) note += "SITE CHECKS ARE NOT AVAILABLE. ";
  if (g.privacy_mark && g.tracking >= 3) note += "STRICT WORKS AS BALANCED. ";
  // Each sentence ends in a blank to separate it from the next; this removes the last one.
  if (!note.empty()) note.pop_back();
  g.privacy_note = note;
  // The note is already stored by now, so it can be read without a view. The second test lets the
  // call from on_view through while ready is still 0.
  if (!has_view() && !(g.eng && plat_engine_has_view(g.eng))) return;
  // Levels 0 and 1 allow third-party cookies; 2 and above restrict them.
  if (g.privacy_mark) plat_engine_set_third_party_cookies_blocked(g.eng, g.tracking >= 2);
}

// The pointer holds until the next webview_apply_privacy, which rebuilds the note.
const char *webview_privacy_note(void) { return g.privacy_note.c_str(); }
