// The page engine over the DevTools protocol.
//
// Sections:
//   1. State and sending
//   2. Start, stop, pumping
//   3. The page view: creation chain and set-up of the main and child sessions
//   4. Navigation tracking (start, status, failure, completion)
//   5. Events and replies
//   6. Page calls, scripts, input
//   7. Screencast frames (reader thread) and the page texture
#include "platform/plat_engine.h"
#include "platform/engine/plat_engine_tap.h"

#include "platform/engine/broker_ready.h"
#include "platform/engine/engine_watch.h"
#include "platform/engine/engine_filechooser.h"
#include "platform/engine/engine_frames.h"
#include "platform/engine/engine_prelaunch.h"
#include "platform/engine/engine_wake.h"
#include "platform/engine/engine_requests.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/plat_engine_blank.h"
#include "platform/engine/plat_engine_download.h"
#include "platform/plat_cdp_json.h"
#include "platform/plat_cdp_link.h"
#include "platform/plat_debug.h"
#include "platform/plat_engine_broker.h"
#include "platform/plat_clock.h"
#include "platform/plat_engine_proc.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// 1. State and sending

namespace {

constexpr unsigned long kFail = 0x80004005ul;       // E_FAIL: the engine ended before it answered
constexpr double kBrokerConnectWait = 15.0;         // a broker starting its engine binds within this

// The engine's own first script of every top document: it tells the engine (through the page's
// binding, with a mark that page messages can never start with) the document's title whenever its
// head changed, so no round trip reads it. It leaves the binding in place for the host's bridge.
std::string title_watch_script(const std::string &binding) {
  return "(function(){var b=window[" + cdp_json_quoted(binding) +
         "];if(typeof b!=='function'||window!==window.top)return;"
         "var t=function(){try{b('\\u0001'+document.title);}catch(e){}};"
         "var w=function(){if(!document.head)return;new MutationObserver(t).observe(document.head,"
         "{childList:true,subtree:true,characterData:true});t();};"
         "if(document.readyState==='loading')document.addEventListener('DOMContentLoaded',w);else w();})();";
}

enum purpose {
  P_NONE,
  P_VERSION,
  P_CONTEXT,
  P_TARGET,
  P_ATTACH,
  P_AGENT_ATTACH,
  P_EVAL,
  P_CALL,
  P_CAPTURE,
  P_ADD_SCRIPT,
  P_CHILD_SCRIPT,
  P_HISTORY,
  P_NAVIGATE,
  P_TITLE,
  P_BARRIER,
  P_PROBE_PAGE,
  P_PROBE_ENGINE,
};

struct waiting {
  purpose p;
  int64_t tag;
  bool want;
  std::string extra;
  waiting(purpose p_ = P_NONE, int64_t tag_ = -1, bool want_ = true, std::string extra_ = {})
      : p(p_), tag(tag_), want(want_), extra(std::move(extra_)) {}
};

struct doc_script {
  std::string id;
  std::string source;
  std::map<std::string, std::string> per_session;  // session -> the engine's identifier
  bool removed = false;
};

}  // namespace

struct plat_engine {
  plat_engine_config cfg;
  plat_engine_events ev{};
  plat_engine_process proc;  // a private engine (no broker)
  cdp_link *link = nullptr;
  std::atomic<int64_t> next_id{1};
  std::map<int64_t, waiting> wait;
  std::map<int64_t, engine_reply_fn> hooks;  // answers awaited by the concern files
  std::string version;
  bool env_done = false, failed = false, stopping = false, end_reported = false;

  // The view.
  bool in_private = false;
  bool view_asked = false, view_ready = false;
  int setup_pending = 0;  // the agent session and the main session's set-up, both answered = ready
  std::string context_id, target_id, session, agent_session;
  std::set<std::string> child_frames;  // sessions of out-of-process frames
  std::set<std::string> popups_closed;
  int w_px = 0, h_px = 0;
  float scale = 1;
  bool visible = true, casting = false;
  int buttons = 0;  // protocol bits of the mouse buttons held
  std::string drag_data;      // a drag of the page the engine handed over (Input.dragIntercepted)
  bool drag_entered = false;  // its first move has been sent

  // Navigation of the main frame.
  bool nav_active = false;
  std::string nav_key, nav_url;
  int nav_error = 0, nav_status = 0;
  int64_t main_ctx = -1;
  std::string title;
  std::vector<int64_t> history_ids;
  int history_index = 0;
  int64_t start_entry = -1;  // the view's own about:blank: never a place to go back to
  int history_first = 0;     // the first entry Back may reach

  std::vector<doc_script> scripts;
  int script_counter = 0;
  engine_page_ui *ui = nullptr;  // dialogs, sign-in, the host's isolated world

  engine_watch watch;      // hung page or silent engine (platform/engine/engine_watch.h)
  int watch_said = 0;      // the verdict last reported

  // Frames: handed over by the reader thread, decoded on the frame thread, taken by the UI thread.
  std::atomic<uint64_t> arrivals{0};  // messages off the link so far (reader thread)
  engine_frames *decoder = nullptr;
  std::mutex frame_mu;
  SDL_Surface *frame = nullptr;
  float frame_css_w = 0, frame_css_h = 0;  // the page area the frame shows, in CSS pixels
  bool frame_new = false;
  std::atomic<uint64_t> frames{0};
  plat_blank_gate blank;  // frames of the view's blank page are not drawn
  plat_downloads downloads;
  SDL_Texture *tex = nullptr;
  SDL_Renderer *tex_renderer = nullptr;
  int tex_w = 0, tex_h = 0;
  plat_engine_tap tap{};  // another protocol client of this page (DevTools)
  engine_requests requests;  // paused requests the reader thread answered
  float tex_css_w = 0, tex_css_h = 0;
};

static int64_t send_raw(plat_engine *e, const std::string &session, const char *method, const std::string &params,
                        waiting w = {}) {
  if (!e->link) return -1;
  int64_t id = e->next_id++;
  std::string msg = "{\"id\":" + std::to_string(id) + ",\"method\":";
  cdp_json_quote(msg, method);
  if (!params.empty()) msg += ",\"params\":" + params;
  if (!session.empty()) {
    msg += ",\"sessionId\":";
    cdp_json_quote(msg, session);
  }
  msg += "}";
  if (w.p != P_NONE) e->wait[id] = w;
  if (!cdp_link_send(e->link, msg)) {
    e->wait.erase(id);
    return -1;
  }
  return id;
}

static int64_t send_page(plat_engine *e, const char *method, const std::string &params, waiting w = {}) {
  if (e->session.empty()) return -1;
  return send_raw(e, e->session, method, params, w);
}

static std::string num(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

static void fail(plat_engine *e, const char *message) {
  if (e->failed || e->stopping) return;
  e->failed = true;
  e->view_ready = false;
  if (e->ev.failed) e->ev.failed(e->ev.user, message);
}

// Answers of the page that will not come (it hangs, or it is being replaced) are given as failed now.
static void fail_page_waits(plat_engine *e) {
  std::vector<waiting> gone;
  for (auto it = e->wait.begin(); it != e->wait.end();) {
    purpose p = it->second.p;
    if (p != P_EVAL && p != P_CALL && p != P_CAPTURE) {
      ++it;
      continue;
    }
    gone.push_back(it->second);
    it = e->wait.erase(it);
  }
  for (const waiting &w : gone) {
    if (!w.want || !e->ev.reply) continue;
    if (w.p == P_CALL) {
      std::string err = "{\"error\":\"page not answering\"}";
      e->ev.reply(e->ev.user, PLAT_REPLY_CALL, w.tag, true, err.data(), err.size());
    } else {
      e->ev.reply(e->ev.user, w.p == P_EVAL ? PLAT_REPLY_SCRIPT : PLAT_REPLY_CAPTURE, w.tag, false, "", 0);
    }
  }
}

// Once a turn: the page and the engine are asked something trivial, and a change of who answers
// is reported (a hung page, a silent engine, or both answering again).
static void watch_tick(plat_engine *e) {
  if (!e->view_ready || e->failed || e->stopping) return;
  double now = plat_seconds();
  int due = engine_watch_due(&e->watch, now);
  if (due & ENGINE_WATCH_PAGE)
    if (send_page(e, "Runtime.evaluate", "{\"expression\":\"0\"}", waiting{P_PROBE_PAGE}) < 0)
      engine_watch_answered(&e->watch, ENGINE_WATCH_PAGE, now);
  if (due & ENGINE_WATCH_ENGINE)
    if (send_raw(e, "", "Browser.getVersion", "", waiting{P_PROBE_ENGINE}) < 0)
      engine_watch_answered(&e->watch, ENGINE_WATCH_ENGINE, now);
  int said = engine_watch_verdict_at(&e->watch, now);
  if (said == e->watch_said) return;
  e->watch_said = said;
  if (said == ENGINE_WATCH_PAGE_HUNG) fail_page_waits(e);
  if (e->ev.not_answering) e->ev.not_answering(e->ev.user, said);
}

// ---------------------------------------------------------------------------------------------
// 7 (first half). Screencast frames: acknowledged on the reader thread, so a busy UI never holds
// them up, and decoded on the frame thread (engine_frames), so replies never wait behind a decode.

static void on_frame_decoded(void *user, SDL_Surface *argb, float css_w, float css_h, uint64_t arrival,
                             const std::string &session) {
  auto *e = (plat_engine *)user;
  {
    std::lock_guard<std::mutex> g(e->frame_mu);
    if (e->frame) SDL_FreeSurface(e->frame);
    e->frame = argb;
    e->frame_css_w = css_w > 0 ? css_w : (float)argb->w;
    e->frame_css_h = css_h > 0 ? css_h : (float)argb->h;
    e->frame_new = true;
  }
  plat_blank_gate_frame(&e->blank, session, arrival);
  e->frames++;
  // A new frame must wake a still window like any message does (with its own event: the link may
  // be closing while this thread finishes a decode).
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event ev{};
    ev.type = plat_engine_wake_event();
    SDL_PushEvent(&ev);
    engine_wake_signal();
  }
}

static bool on_link_message(void *user, std::string &msg) {
  auto *e = (plat_engine *)user;
  uint64_t arrival = ++e->arrivals;
  plat_blank_gate_message(&e->blank, msg, arrival);
  std::string answer = engine_requests_on_message(&e->requests, msg, e->ev.request_fast, e->ev.user, e->next_id++);
  if (!answer.empty()) cdp_link_send(e->link, answer);
  // Cheap test first: every other message goes to the queue untouched.
  if (msg.find("\"Page.screencastFrame\"") == std::string::npos) return false;
  if (!cdp_json_valid(msg) || cdp_str(msg, "method") != "Page.screencastFrame") return false;
  std::string session = cdp_str(msg, "sessionId");
  int64_t frame_no = cdp_int(msg, "params.sessionId");
  // Acknowledge at once: the engine sends the next frame only after the ack.
  std::string ack = "{\"id\":" + std::to_string(e->next_id++) +
                    ",\"method\":\"Page.screencastFrameAck\",\"params\":{\"sessionId\":" + std::to_string(frame_no) +
                    "},\"sessionId\":" + cdp_json_quoted(session) + "}";
  cdp_link_send(e->link, ack);
  // The engine's frames are at its own device scale, which need not be the window's: the metadata
  // says which part of the page they cover.
  double css_w = cdp_json_num(cdp_json_get(msg, "params.metadata.deviceWidth"));
  double css_h = cdp_json_num(cdp_json_get(msg, "params.metadata.deviceHeight"));
  engine_frames_post(e->decoder, cdp_json_str(cdp_json_get(msg, "params.data")), (float)css_w, (float)css_h, arrival,
                     session);
  return true;
}

// ---------------------------------------------------------------------------------------------
// 2. Start, stop, pumping

uint32_t plat_engine_wake_event(void) {
  static uint32_t type = SDL_RegisterEvents(1);
  return type;
}

static int connect_broker(const plat_engine_config &cfg, const std::string &binary, unsigned long *code) {
  std::string sock = plat_engine_socket_path(cfg.user_data_dir);
  int broker = -1, ready = -1;
  engine_spawned early;
  if (engine_prelaunch_take(cfg.user_data_dir, &early)) {
    if (early.connected_fd >= 0) return early.connected_fd;
    broker = early.pid;
    ready = early.ready_fd;
  }
  int fd = broker < 0 ? plat_engine_connect(sock) : -1;
  if (fd >= 0) return fd;
  if (broker < 0 && cfg.broker_exe != "-") {
    if ((broker = broker_ready_spawn(engine_broker_argv(cfg, binary), &ready)) < 0) {
      *code = plat_engine_code(ENOEXEC);
      return -1;
    }
  }
  // The broker says when it listens (or ends without a word when its engine would not start).
  if (ready >= 0) {
    broker_ready_wait(ready, kBrokerConnectWait);
    if ((fd = plat_engine_connect(sock)) >= 0) return fd;
    *code = plat_engine_code(ECONNREFUSED);
    return -1;
  }
  for (int i = 0; i < (int)(kBrokerConnectWait * 20); ++i) {
    usleep(50000);
    fd = plat_engine_connect(sock);
    if (fd >= 0) return fd;
    // A broker that ended (its engine would not start) will never listen: no point in waiting.
    siginfo_t info{};
    if (broker > 0 && waitid(P_PID, (id_t)broker, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == broker) break;
  }
  *code = plat_engine_code(ECONNREFUSED);
  return -1;
}

plat_engine *plat_engine_start(const plat_engine_config *config, const plat_engine_events *events,
                               unsigned long *code) {
  unsigned long dummy = 0;
  if (!code) code = &dummy;
  *code = 0;
  std::string binary = plat_engine_find_binary(config->binary);
  if (binary.empty()) {
    *code = plat_engine_code(ENOENT);
    return nullptr;
  }
  if (config->user_data_dir.empty() || !plat_make_dirs(config->user_data_dir)) {
    *code = plat_engine_code(EACCES);
    return nullptr;
  }
  IMG_Init(IMG_INIT_JPG);
  plat_engine_wake_event();
  auto *e = new plat_engine;
  e->cfg = *config;
  if (e->cfg.binding_name.empty()) e->cfg.binding_name = "__wickHostPost";
  if (events) e->ev = *events;
  plat_engine_config launch = engine_launch_config(*config);
  int rfd = -1, wfd = -1;
  if (config->use_broker) {
    rfd = wfd = connect_broker(launch, binary, code);
    if (rfd < 0) {
      delete e;
      return nullptr;
    }
  } else {
    if (!plat_engine_launch(binary, config->user_data_dir, launch.extra_args, &e->proc, code)) {
      delete e;
      return nullptr;
    }
    rfd = e->proc.from_engine;
    wfd = e->proc.to_engine;
  }
  e->decoder = engine_frames_start(engine_frame_sink{e, on_frame_decoded});
  e->link = cdp_link_open(rfd, wfd, plat_engine_wake_event(), cdp_link_hook{e, on_link_message});
  if (!e->link) {
    plat_engine_kill(&e->proc, 0);
    delete e;
    *code = plat_engine_code(EMFILE);
    return nullptr;
  }
  e->ui = engine_page_ui_create(e);
  send_raw(e, "", "Browser.getVersion", "", waiting{P_VERSION});
  return e;
}

void plat_engine_stop(plat_engine *e) {
  if (!e) return;
  e->stopping = true;
  engine_filechooser_stop(e);
  if (e->link && !cdp_link_ended(e->link)) {
    // A download of a closed window would finish where no one names and places it.
    for (const auto &[id, item] : e->downloads.items) plat_engine_cancel_download(e, id.c_str());
    if (!e->target_id.empty()) send_raw(e, "", "Target.closeTarget", "{\"targetId\":" + cdp_json_quoted(e->target_id) + "}");
    if (!e->context_id.empty())
      send_raw(e, "", "Target.disposeBrowserContext", "{\"browserContextId\":" + cdp_json_quoted(e->context_id) + "}");
    if (!e->cfg.use_broker) send_raw(e, "", "Browser.close", "");
  }
  if (!e->cfg.use_broker) {
    // Give the engine a moment to close its profile cleanly, then end it.
    for (int i = 0; i < 100 && e->link && !cdp_link_ended(e->link); ++i) cdp_link_wait(e->link, 0.02);
    plat_engine_kill(&e->proc, 1.0);
  }
  cdp_link_close(e->link);  // the reader ends: no frame is handed over after this
  e->link = nullptr;
  engine_frames_stop(e->decoder);
  e->decoder = nullptr;
  if (e->frame) SDL_FreeSurface(e->frame);
  if (e->tex) SDL_DestroyTexture(e->tex);
  engine_page_ui_destroy(e->ui);
  delete e;
}

void plat_engine_wait(plat_engine *e, double seconds) {
  if (e && e->link) cdp_link_wait(e->link, seconds);
}

const char *plat_engine_version(plat_engine *e) { return e ? e->version.c_str() : ""; }

static void dispatch(plat_engine *e, const std::string &msg);

void plat_engine_pump(plat_engine *e) {
  if (!e || !e->link) return;
  cdp_link_rearm(e->link);
  engine_filechooser_pump(e);
  std::string msg;
  // Bounded per call so a flood cannot starve the frame; the rest waits for the next turn.
  for (int n = 0; n < 4096 && cdp_link_pop(e->link, &msg); ++n) dispatch(e, msg);
  watch_tick(e);
  if (cdp_link_ended(e->link) && !cdp_link_pop(e->link, &msg)) {
    if (e->end_reported) return;
    e->end_reported = true;
    if (!e->env_done) {
      e->env_done = true;
      if (e->ev.environment) e->ev.environment(e->ev.user, false, kFail);
    } else if (e->view_asked && !e->view_ready && !e->failed) {
      e->failed = true;
      if (e->ev.view) e->ev.view(e->ev.user, false, kFail);
    } else {
      fail(e, "PAGE ENGINE LOST");
    }
  } else if (!msg.empty() && cdp_link_ended(e->link)) {
    dispatch(e, msg);
  }
}

// ---------------------------------------------------------------------------------------------
// 3. The page view

static void view_failed(plat_engine *e) {
  if (e->view_ready || e->failed) return;
  e->failed = true;
  if (e->ev.view) e->ev.view(e->ev.user, false, kFail);
}

static void start_screencast(plat_engine *e) {
  if (e->session.empty() || !e->visible || e->w_px <= 0 || e->h_px <= 0) return;
  if (e->casting) send_page(e, "Page.stopScreencast", "");
  send_page(e, "Page.startScreencast",
            "{\"format\":\"jpeg\",\"quality\":80,\"everyNthFrame\":1,\"maxWidth\":" + std::to_string(e->w_px) +
                ",\"maxHeight\":" + std::to_string(e->h_px) + "}");
  e->casting = true;
}

static void apply_metrics(plat_engine *e) {
  if (e->session.empty() || e->w_px <= 0 || e->h_px <= 0) return;
  int w = std::max(1, (int)std::lround(e->w_px / e->scale));
  int h = std::max(1, (int)std::lround(e->h_px / e->scale));
  send_page(e, "Emulation.setDeviceMetricsOverride",
            "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
                ",\"deviceScaleFactor\":" + num(e->scale) + ",\"mobile\":false}");
}

static void add_doc_script_on(plat_engine *e, const std::string &session, const std::string &source, waiting w) {
  send_raw(e, session, "Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + cdp_json_quoted(source) + "}", w);
}

// What every session of the page gets: requests through the filter, auth answered, dialogs seen.
static void setup_common(plat_engine *e, const std::string &s) {
  send_raw(e, s, "Page.enable", "{}");
  send_raw(e, s, "Network.enable", "{}");
  send_raw(e, s, "Fetch.enable", "{\"patterns\":[{\"urlPattern\":\"*\"}],\"handleAuthRequests\":true}");
  send_raw(e, s, "Target.setAutoAttach", "{\"autoAttach\":true,\"waitForDebuggerOnStart\":true,\"flatten\":true}");
}

static void setup_main(plat_engine *e) {
  const std::string &s = e->session;
  setup_common(e, s);
  send_raw(e, s, "Runtime.enable", "{}");
  send_raw(e, s, "Page.setInterceptFileChooserDialog", "{\"enabled\":true}");
  // A drag the page starts is carried here from the pointer's moves: the headless engine's own drag
  // loop starts only now and then.
  send_raw(e, s, "Input.setInterceptDrags", "{\"enabled\":true}");
  // NOTE: Emulation.setFocusEmulationEnabled is not sent: on this engine it crashes the renderer of
  // a fresh target now and then, and keyboard input reaches the focused element without it.
  send_raw(e, s, "Runtime.addBinding", "{\"name\":" + cdp_json_quoted(e->cfg.binding_name) + "}");
  add_doc_script_on(e, s, title_watch_script(e->cfg.binding_name), {});
  for (doc_script &d : e->scripts)
    if (!d.removed) add_doc_script_on(e, s, d.source, waiting{P_CHILD_SCRIPT, -1, false, d.id});
  engine_page_ui_setup(e->ui, s);
  apply_metrics(e);
  start_screencast(e);
  // The page's agents answer in order: once this is answered the domains above are on in the
  // renderer, so no navigation started after "ready" can go unseen.
  send_raw(e, s, "Runtime.evaluate", "{\"expression\":\"0\"}", waiting{P_BARRIER});
  // The engine saves each download under its id; it is named and placed when it completes.
  e->downloads.dir = e->cfg.download_dir.empty() ? plat_downloads_dir() : e->cfg.download_dir;
  e->downloads.staging = plat_join(e->cfg.user_data_dir, "partial-downloads");
  e->downloads.frames.insert(e->target_id);
  plat_make_dirs(e->downloads.dir);
  plat_make_dirs(e->downloads.staging);
  std::string p = "{\"behavior\":\"allowAndName\",\"eventsEnabled\":true,\"downloadPath\":" +
                  cdp_json_quoted(e->downloads.staging);
  if (!e->context_id.empty()) p += ",\"browserContextId\":" + cdp_json_quoted(e->context_id);
  send_raw(e, "", "Browser.setDownloadBehavior", p + "}");
}

// An out-of-process frame or a worker, attached paused: filter on, scripts in, then let it run.
static void setup_child(plat_engine *e, const std::string &s, const std::string &type) {
  if (type == "iframe") {
    e->child_frames.insert(s);
    setup_common(e, s);
    for (doc_script &d : e->scripts)
      if (!d.removed) add_doc_script_on(e, s, d.source, waiting{P_CHILD_SCRIPT, -1, false, d.id + "\n" + s});
  } else if (type == "worker" || type == "shared_worker" || type == "service_worker") {
    send_raw(e, s, "Network.enable", "{}");
    send_raw(e, s, "Fetch.enable", "{\"patterns\":[{\"urlPattern\":\"*\"}],\"handleAuthRequests\":true}");
  }
  send_raw(e, s, "Runtime.runIfWaitingForDebugger", "");
}

bool plat_engine_create_view(plat_engine *e, bool in_private) {
  if (!e || !e->env_done || e->failed || e->view_asked) return false;
  e->view_asked = true;
  e->in_private = in_private;
  send_raw(e, "", "Target.setDiscoverTargets", "{\"discover\":true}");
  if (in_private) return send_raw(e, "", "Target.createBrowserContext", "{}", waiting{P_CONTEXT}) > 0;
  return send_raw(e, "", "Target.createTarget", "{\"url\":\"about:blank\"}", waiting{P_TARGET}) > 0;
}

bool plat_engine_has_view(plat_engine *e) { return e && e->view_ready; }

bool plat_engine_alive(plat_engine *e) { return e && e->link && e->env_done && !e->end_reported && !cdp_link_ended(e->link); }

bool plat_engine_page_stalled(plat_engine *e, double seconds) {
  return e && e->view_ready && engine_watch_page_stalled(&e->watch, plat_seconds(), seconds);
}

bool plat_engine_renew_view(plat_engine *e) {
  if (!plat_engine_alive(e) || !e->view_asked) return false;
  if (!e->target_id.empty()) send_raw(e, "", "Target.closeTarget", "{\"targetId\":" + cdp_json_quoted(e->target_id) + "}");
  fail_page_waits(e);
  // The old page's own bookkeeping goes; scripts being added keep their answer (the id is the engine layer's).
  for (auto it = e->wait.begin(); it != e->wait.end();)
    it = it->second.p == P_VERSION || it->second.p == P_ADD_SCRIPT || it->second.p == P_PROBE_ENGINE ? std::next(it)
                                                                                                      : e->wait.erase(it);
  plat_blank_gate_forget(&e->blank, e->session);
  engine_page_ui_reset(e->ui);
  e->start_entry = -1;
  e->history_first = 0;
  e->target_id.clear();
  e->session.clear();
  engine_requests_set_main(&e->requests, "", "");
  e->agent_session.clear();
  e->child_frames.clear();
  e->casting = false;
  e->buttons = 0;
  e->nav_active = false;
  e->nav_key.clear();
  e->nav_url.clear();
  e->main_ctx = -1;
  e->title.clear();
  e->history_ids.clear();
  e->history_index = 0;
  for (doc_script &d : e->scripts) d.per_session.clear();
  e->view_ready = e->failed = false;
  e->setup_pending = 0;
  engine_watch_reset(&e->watch);
  e->watch_said = 0;
  std::string p = "{\"url\":\"about:blank\"";
  if (!e->context_id.empty()) p += ",\"browserContextId\":" + cdp_json_quoted(e->context_id);
  return send_raw(e, "", "Target.createTarget", p + "}", waiting{P_TARGET}) > 0;
}

// ---------------------------------------------------------------------------------------------
// 4. Navigation tracking

// net::ERR_* names to the web error statuses the host classifies.
static int web_error_of(const std::string &text) {
  std::string t = text.rfind("net::ERR_", 0) == 0 ? text.substr(9) : text;
  if (t.empty()) return 0;
  if (t == "CERT_COMMON_NAME_INVALID") return 1;
  if (t == "CERT_DATE_INVALID") return 2;
  if (t == "BAD_SSL_CLIENT_AUTH_CERT") return 3;
  if (t == "CERT_REVOKED") return 4;
  if (t.rfind("CERT_", 0) == 0 || t == "SSL_PROTOCOL_ERROR" || t == "SSL_VERSION_OR_CIPHER_MISMATCH") return 5;
  if (t == "ADDRESS_UNREACHABLE") return 6;
  if (t == "TIMED_OUT" || t == "CONNECTION_TIMED_OUT") return 7;
  if (t == "INVALID_HTTP_RESPONSE" || t == "EMPTY_RESPONSE" || t == "INVALID_RESPONSE") return 8;
  if (t == "CONNECTION_ABORTED") return 9;
  if (t == "CONNECTION_RESET" || t == "CONNECTION_CLOSED") return 10;
  if (t == "INTERNET_DISCONNECTED" || t == "NETWORK_CHANGED") return 11;
  if (t == "CONNECTION_REFUSED" || t == "CONNECTION_FAILED" || t == "ADDRESS_INVALID" || t == "UNSAFE_PORT")
    return 12;
  if (t == "NAME_NOT_RESOLVED" || t == "NAME_RESOLUTION_FAILED") return 13;
  if (t == "ABORTED" || t == "BLOCKED_BY_CLIENT") return 14;
  return 15;  // an unexpected error: not a failure the host names
}

int plat_engine_web_error_of(const char *net_error) { return web_error_of(net_error ? net_error : ""); }

static void nav_start(plat_engine *e, const std::string &key, const std::string &url) {
  if (e->nav_active && !key.empty() && key == e->nav_key && url == e->nav_url) return;
  if (e->nav_active && key.empty()) return;
  e->nav_active = true;
  if (!key.empty()) e->nav_key = key;
  e->nav_url = url;
  e->nav_error = 0;
  e->nav_status = 0;
  if (e->ev.navigation_starting) e->ev.navigation_starting(e->ev.user, url.c_str());
}

static void nav_done(plat_engine *e) {
  if (!e->nav_active) return;
  e->nav_active = false;
  int err = e->nav_error;
  if (e->ev.navigation_completed) e->ev.navigation_completed(e->ev.user, err == 0, err, e->nav_status);
}

// The document's title: the engine reports only its address as the title, so the title is read
// from the document whenever the page says its head changed.
static void ask_title(plat_engine *e) {
  send_page(e, "Runtime.evaluate", "{\"expression\":\"document.title\",\"returnByValue\":true}", waiting{P_TITLE});
}

static void set_title(plat_engine *e, const std::string &t) {
  if (t == e->title) return;
  e->title = t;
  if (e->ev.title_changed) e->ev.title_changed(e->ev.user, t.c_str());
}

static void ask_history(plat_engine *e) { send_page(e, "Page.getNavigationHistory", "{}", waiting{P_HISTORY}); }

static void close_popup(plat_engine *e, cdp_span info) {
  std::string id = cdp_str(info, "targetId");
  if (cdp_str(info, "openerId") != e->target_id || e->target_id.empty() || cdp_str(info, "type") != "page") return;
  if (!e->popups_closed.insert(id).second) return;
  send_raw(e, "", "Target.closeTarget", "{\"targetId\":" + cdp_json_quoted(id) + "}");
}

// ---------------------------------------------------------------------------------------------
// 5. Events and replies

static void on_request_paused(plat_engine *e, const std::string &s, cdp_span p) {
  std::string rid = cdp_str(p, "requestId");
  std::string url = cdp_str(p, "request.url");
  // The main frame's document request starts a navigation before it is judged, so a listed site
  // opened directly is judged as the page itself. It always passes: the reader thread has let it go.
  std::string type = cdp_str(p, "resourceType");
  bool main_doc = s == e->session && type == "Document" && cdp_str(p, "frameId") == e->target_id;
  if (main_doc) nav_start(e, cdp_str(p, "networkId"), url);
  bool answered_block = false;
  if (engine_requests_take(&e->requests, s, rid, &answered_block)) {
    if (main_doc && e->ev.request) e->ev.request(e->ev.user, url.c_str(), type.c_str(), true);
    else if (e->ev.request_judged) e->ev.request_judged(e->ev.user, url.c_str(), type.c_str(), answered_block);
    return;
  }
  bool block = e->ev.request && e->ev.request(e->ev.user, url.c_str(), type.c_str(), main_doc);
  if (block)
    send_raw(e, s, "Fetch.fulfillRequest",
             "{\"requestId\":" + cdp_json_quoted(rid) +
                 ",\"responseCode\":403,\"responsePhrase\":\"Blocked\",\"responseHeaders\":[],\"body\":\"\"}");
  else
    send_raw(e, s, "Fetch.continueRequest", "{\"requestId\":" + cdp_json_quoted(rid) + "}");
}

static void on_event(plat_engine *e, const std::string &method, const std::string &s, cdp_span p) {
  bool main = !s.empty() && s == e->session;
  // A dialog holds the page's script while it waits for the person: that is not a hang.
  if (main && method.rfind("Page.javascriptDialog", 0) == 0) engine_watch_hold(&e->watch, method == "Page.javascriptDialogOpening");
  if (main || e->child_frames.count(s)) {
    if (method == "Page.frameAttached") plat_downloads_note_frame(&e->downloads, cdp_str(p, "frameId"));
    if (method == "Page.frameNavigated") plat_downloads_note_frame(&e->downloads, cdp_str(p, "frame.id"));
  }
  if (engine_page_ui_event(e->ui, method, s, p)) return;
  if (method == "Fetch.requestPaused") {
    on_request_paused(e, s, p);
  } else if (method == "Browser.downloadWillBegin" || method == "Browser.downloadProgress") {
    plat_download_event d;
    if (s.empty() && plat_downloads_on_event(&e->downloads, method, p, &d) && e->ev.download) e->ev.download(e->ev.user, &d);
  } else if (method == "Target.attachedToTarget") {
    if (!s.empty()) setup_child(e, cdp_str(p, "sessionId"), cdp_str(p, "targetInfo.type"));
  } else if (method == "Target.detachedFromTarget") {
    std::string gone = cdp_str(p, "sessionId");
    e->child_frames.erase(gone);
    plat_blank_gate_forget(&e->blank, gone);
    if (gone == e->session && e->view_ready) fail(e, "PAGE CLOSED");
  } else if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
    cdp_span info = cdp_json_get(p, "targetInfo");
    close_popup(e, info);
    if (cdp_str(info, "targetId") == e->target_id && method == "Target.targetInfoChanged") ask_title(e);
  } else if (method == "Target.targetCrashed" || method == "Target.targetDestroyed") {
    if (cdp_str(p, "targetId") == e->target_id && e->view_ready)
      fail(e, method == "Target.targetCrashed" ? "PAGE CRASHED" : "PAGE CLOSED");
  } else if (!main) {
    return;  // the rest concerns the main frame only
  } else if (method == "Page.fileChooserOpened") {
    engine_filechooser_opened(e, std::string(p));
  } else if (method == "Inspector.targetCrashed") {
    fail(e, "PAGE CRASHED");
  } else if (method == "Page.frameStartedNavigating") {
    if (cdp_str(p, "frameId") == e->target_id) nav_start(e, cdp_str(p, "loaderId"), cdp_str(p, "url"));
  } else if (method == "Page.frameStartedLoading") {
    if (cdp_str(p, "frameId") == e->target_id) nav_start(e, "", e->nav_url);
  } else if (method == "Network.requestWillBeSent") {
    if (cdp_str(p, "type") == "Document" && cdp_str(p, "frameId") == e->target_id)
      nav_start(e, cdp_str(p, "requestId"), cdp_str(p, "request.url"));
  } else if (method == "Network.responseReceived") {
    if (cdp_str(p, "type") == "Document" && cdp_str(p, "requestId") == e->nav_key)
      e->nav_status = (int)cdp_int(p, "response.status");
  } else if (method == "Network.loadingFailed") {
    if (cdp_str(p, "requestId") == e->nav_key && e->nav_error == 0)
      e->nav_error = cdp_bool(p, "canceled") ? 14 : web_error_of(cdp_str(p, "errorText"));
  } else if (method == "Page.frameStoppedLoading") {
    if (cdp_str(p, "frameId") == e->target_id) {
      nav_done(e);
      ask_title(e);
      ask_history(e);
    }
  } else if (method == "Page.frameNavigated") {
    cdp_span f = cdp_json_get(p, "frame");
    if (cdp_json_get(f, "parentId").empty()) {
      // A failed navigation commits the engine's error page; the address is the one that failed.
      std::string url = cdp_str(f, "unreachableUrl");
      if (url.empty()) url = cdp_str(f, "url") + cdp_str(f, "urlFragment");
      if (e->ev.source_changed) e->ev.source_changed(e->ev.user, url.c_str());
      // A new document starts untitled; its own title is read as soon as it has one.
      set_title(e, "");
      ask_title(e);
      ask_history(e);
    }
  } else if (method == "Page.navigatedWithinDocument") {
    if (cdp_str(p, "frameId") == e->target_id) {
      std::string url = cdp_str(p, "url");
      if (e->ev.source_changed) e->ev.source_changed(e->ev.user, url.c_str());
      ask_history(e);
    }
  } else if (method == "Input.dragIntercepted") {
    if (e->buttons) {  // a drag of the person's held button, not one a raw call started
      e->drag_data = std::string(cdp_json_get(p, "data"));
      e->drag_entered = false;
    }
  } else if (method == "Page.windowOpen") {
    std::string url = cdp_str(p, "url");
    if (e->ev.new_window) e->ev.new_window(e->ev.user, url.c_str());
  } else if (method == "Runtime.executionContextCreated") {
    cdp_span c = cdp_json_get(p, "context");
    if (cdp_str(c, "auxData.frameId") == e->target_id && cdp_bool(c, "auxData.isDefault"))
      e->main_ctx = cdp_int(c, "id", -1);
  } else if (method == "Runtime.bindingCalled") {
    if (cdp_str(p, "name") == e->cfg.binding_name && cdp_int(p, "executionContextId", -2) == e->main_ctx) {
      std::string payload = cdp_str(p, "payload");
      if (!payload.empty() && payload[0] == '\x01') set_title(e, payload.substr(1));
      else if (e->ev.web_message) e->ev.web_message(e->ev.user, payload.c_str());
    }
  }
}

static void reply(plat_engine *e, int kind, const waiting &w, bool ok, const std::string &data) {
  if (w.want && e->ev.reply) e->ev.reply(e->ev.user, kind, w.tag, ok, data.data(), data.size());
}

static void on_reply(plat_engine *e, const waiting &w, const std::string &msg) {
  bool ok = cdp_json_get(msg, "error").empty();
  cdp_span r = cdp_json_get(msg, "result");
  // A page that crashed or closed while it was being made is not finished (it is renewed instead).
  bool making = w.p == P_CONTEXT || w.p == P_TARGET || w.p == P_ATTACH || w.p == P_AGENT_ATTACH || w.p == P_BARRIER;
  if (making && e->failed) return;
  switch (w.p) {
    case P_VERSION:
      if (e->env_done) return;
      e->env_done = true;
      e->version = cdp_str(r, "product");
      if (e->ev.environment) e->ev.environment(e->ev.user, ok, ok ? 0 : kFail);
      break;
    case P_CONTEXT:
      if (!ok) return view_failed(e);
      e->context_id = cdp_str(r, "browserContextId");
      send_raw(e, "", "Target.createTarget",
               "{\"url\":\"about:blank\",\"browserContextId\":" + cdp_json_quoted(e->context_id) + "}", waiting{P_TARGET});
      break;
    case P_TARGET:
      if (!ok) return view_failed(e);
      e->target_id = cdp_str(r, "targetId");
      send_raw(e, "", "Target.attachToTarget", "{\"targetId\":" + cdp_json_quoted(e->target_id) + ",\"flatten\":true}",
               waiting{P_ATTACH});
      break;
    case P_ATTACH:
      if (!ok) return view_failed(e);
      e->session = cdp_str(r, "sessionId");
      engine_requests_set_main(&e->requests, e->session, e->target_id);
      e->setup_pending = 2;
      setup_main(e);
      // A second session for agents' raw calls, so they cannot undo the host's own set-up.
      send_raw(e, "", "Target.attachToTarget", "{\"targetId\":" + cdp_json_quoted(e->target_id) + ",\"flatten\":true}",
               waiting{P_AGENT_ATTACH});
      break;
    case P_AGENT_ATTACH:
      if (!ok) return view_failed(e);
      e->agent_session = cdp_str(r, "sessionId");
      if (--e->setup_pending == 0) {
        e->view_ready = true;
        if (e->ev.view) e->ev.view(e->ev.user, true, 0);
      }
      break;
    case P_BARRIER:
      if (!ok) return view_failed(e);
      if (--e->setup_pending == 0) {
        e->view_ready = true;
        if (e->ev.view) e->ev.view(e->ev.user, true, 0);
      }
      break;
    case P_EVAL: {
      cdp_span v = cdp_json_get(r, "result.value");
      bool thrown = !cdp_json_get(r, "exceptionDetails").empty();
      std::string text = ok && !thrown && !v.empty() ? std::string(v) : std::string("null");
      reply(e, PLAT_REPLY_SCRIPT, w, ok && !thrown, text);
      break;
    }
    case P_CALL:
      reply(e, PLAT_REPLY_CALL, w, ok && !r.empty(), ok ? std::string(r) : std::string());
      break;
    case P_CAPTURE: {
      std::string png;
      bool good = ok && cdp_base64_decode(cdp_json_str(cdp_json_get(r, "data")), png) && !png.empty();
      reply(e, PLAT_REPLY_CAPTURE, w, good, good ? png : std::string());
      break;
    }
    case P_ADD_SCRIPT:
    case P_CHILD_SCRIPT: {
      std::string id = w.extra, session = e->session;
      size_t nl = id.find('\n');
      if (nl != std::string::npos) {
        session = id.substr(nl + 1);
        id.resize(nl);
      }
      std::string ident = cdp_str(r, "identifier");
      for (doc_script &d : e->scripts) {
        if (d.id != id) continue;
        if (ok && !ident.empty()) {
          // Removed before the engine answered: take it out now.
          if (d.removed) send_raw(e, session, "Page.removeScriptToEvaluateOnNewDocument", "{\"identifier\":" + cdp_json_quoted(ident) + "}");
          else d.per_session[session] = ident;
        }
      }
      if (w.p == P_ADD_SCRIPT) reply(e, PLAT_REPLY_SCRIPT_ADDED, w, ok && !ident.empty(), ok ? id : std::string());
      break;
    }
    case P_HISTORY: {
      if (!ok) return;
      cdp_span entries = cdp_json_get(r, "entries");
      e->history_ids.clear();
      e->history_first = 0;
      for (size_t i = 0;; ++i) {
        cdp_span en = cdp_json_at(entries, i);
        if (en.empty()) break;
        int64_t id = cdp_int(en, "id");
        // The first list holds the blank page the view was made with, under everything the user opened.
        if (i == 0 && e->start_entry < 0 && cdp_str(en, "url") == "about:blank") e->start_entry = id;
        if (i == 0 && id == e->start_entry) e->history_first = 1;
        e->history_ids.push_back(id);
      }
      e->history_index = (int)cdp_int(r, "currentIndex");
      if (e->history_first > e->history_index) e->history_first = e->history_index;
      bool back = e->history_index > e->history_first;
      bool fwd = e->history_index + 1 < (int)e->history_ids.size();
      if (e->ev.history_changed) e->ev.history_changed(e->ev.user, back, fwd);
      break;
    }
    case P_NAVIGATE: {
      std::string err = cdp_str(r, "errorText");
      if (!err.empty() && e->nav_active && e->nav_error == 0) e->nav_error = web_error_of(err);
      break;
    }
    case P_TITLE:
      // An untitled document has an empty title, not the one before it.
      if (ok && cdp_json_get(r, "exceptionDetails").empty()) set_title(e, cdp_str(r, "result.value"));
      break;
    case P_PROBE_PAGE:
      engine_watch_answered(&e->watch, ENGINE_WATCH_PAGE, plat_seconds());
      break;
    case P_PROBE_ENGINE:
      engine_watch_answered(&e->watch, ENGINE_WATCH_ENGINE, plat_seconds());
      break;
    case P_NONE:
      break;
  }
}

static void dispatch_message(plat_engine *e, const std::string &msg);

// The reader thread judges requests again once the UI has handled what may change the page.
static void dispatch(plat_engine *e, const std::string &msg) {
  bool barrier = engine_requests_is_barrier(msg);
  dispatch_message(e, msg);
  if (barrier) e->requests.barriers_done++;
}

static void dispatch_message(plat_engine *e, const std::string &msg) {
  static const bool trace = getenv("WICK_ENGINE_TRACE") != nullptr;
  if (trace) fprintf(stderr, "engine< %s%.300s\n", cdp_json_valid(msg) ? "" : "INVALID ", msg.c_str());
  if (!cdp_json_valid(msg)) return;
  if (e->tap.take && e->tap.take(e->tap.user, msg)) return;
  cdp_span id = cdp_json_get(msg, "id");
  if (!id.empty()) {
    auto hook = e->hooks.find(cdp_json_int(id));
    if (hook != e->hooks.end()) {
      engine_reply_fn fn = std::move(hook->second);
      e->hooks.erase(hook);
      bool ok = cdp_json_get(msg, "error").empty();
      fn(ok, ok ? std::string(cdp_json_get(msg, "result")) : std::string());
      return;
    }
    auto it = e->wait.find(cdp_json_int(id));
    if (it == e->wait.end()) return;
    waiting w = it->second;
    e->wait.erase(it);
    on_reply(e, w, msg);
    return;
  }
  std::string method = cdp_str(msg, "method");
  if (method.empty()) return;
  on_event(e, method, cdp_str(msg, "sessionId"), cdp_json_get(msg, "params"));
}

// ---------------------------------------------------------------------------------------------
// 6. Page calls, scripts, input

void plat_engine_navigate(plat_engine *e, const char *url) {
  if (!e || !e->view_ready || !url || !*url) return;
  send_page(e, "Page.navigate", "{\"url\":" + cdp_json_quoted(url) + "}", waiting{P_NAVIGATE});
}

static void go_history(plat_engine *e, int delta) {
  if (!e || !e->view_ready) return;
  int i = e->history_index + delta;
  if (i < e->history_first || i >= (int)e->history_ids.size()) return;
  send_page(e, "Page.navigateToHistoryEntry", "{\"entryId\":" + std::to_string(e->history_ids[(size_t)i]) + "}");
}

void plat_engine_go_back(plat_engine *e) { go_history(e, -1); }
void plat_engine_go_forward(plat_engine *e) { go_history(e, +1); }
void plat_engine_reload(plat_engine *e) {
  if (e && e->view_ready) send_page(e, "Page.reload", "{}");
}
void plat_engine_stop_loading(plat_engine *e) {
  if (e && e->view_ready) send_page(e, "Page.stopLoading", "{}");
}

void plat_engine_set_bounds(plat_engine *e, int w, int h, float scale) {
  if (!e) return;
  if (!(scale > 0.05f && scale < 20.f)) scale = 1;
  bool changed = w != e->w_px || h != e->h_px || scale != e->scale;
  e->w_px = w;
  e->h_px = h;
  e->scale = scale;
  if (!changed || e->session.empty()) return;
  apply_metrics(e);
  start_screencast(e);
}

void plat_engine_set_visible(plat_engine *e, bool visible) {
  if (!e || visible == e->visible) return;
  e->visible = visible;
  if (e->session.empty()) return;
  if (visible) {
    start_screencast(e);
  } else if (e->casting) {
    send_page(e, "Page.stopScreencast", "");
    e->casting = false;
  }
}


void plat_engine_set_third_party_cookies_blocked(plat_engine *e, bool blocked) {
  if (!e || !e->view_ready) return;
  send_page(e, "Network.setCookieControls",
            std::string("{\"enableThirdPartyCookieRestriction\":") + (blocked ? "true" : "false") +
                ",\"disableThirdPartyCookieMetadata\":false,\"disableThirdPartyCookieHeuristics\":false}");
}

bool plat_engine_cancel_download(plat_engine *e, const char *id) {
  if (!e || !id || !plat_downloads_mark_cancel(&e->downloads, id)) return false;
  std::string p = "{\"guid\":" + cdp_json_quoted(id);
  if (!e->context_id.empty()) p += ",\"browserContextId\":" + cdp_json_quoted(e->context_id);
  return send_raw(e, "", "Browser.cancelDownload", p + "}") > 0;
}

bool plat_engine_eval(plat_engine *e, int64_t tag, const char *script, bool want) {
  if (!e || !e->view_ready || !script) return false;
  std::string p = "{\"expression\":" + cdp_json_quoted(script) + ",\"returnByValue\":true,\"awaitPromise\":false}";
  return send_page(e, "Runtime.evaluate", p, want ? waiting{P_EVAL, tag} : waiting{}) > 0;
}

bool plat_engine_method_allowed(const char *method) {
  if (!method || !*method) return false;
  for (const char *c = method; *c; ++c)
    if (!(isalnum((unsigned char)*c) || *c == '.')) return false;
  std::string m = method;
  if (m.find('.') == std::string::npos) return false;
  // Browser-wide domains reach every window sharing the engine; an agent of one window gets none.
  for (const char *deny : {"Browser.", "Target.", "Tethering.", "SystemInfo."})
    if (m.rfind(deny, 0) == 0) return false;
  // Methods that tear down the page itself (the host's own target and sessions) are the host's.
  for (const char *deny : {"Page.close", "Page.crash"})
    if (m == deny) return false;
  return true;
}

int plat_engine_call(plat_engine *e, int64_t tag, const char *method, const char *params) {
  if (!e || !e->view_ready || e->agent_session.empty()) return 0;
  std::string p = params && *params ? params : "{}";
  if (!plat_engine_method_allowed(method) || !cdp_json_is_object(p)) return -1;
  return send_raw(e, e->agent_session, method, p, waiting{P_CALL, tag}) > 0 ? 1 : 0;
}

bool plat_engine_capture_png(plat_engine *e, int64_t tag) {
  if (!e || !e->view_ready) return false;
  return send_page(e, "Page.captureScreenshot", "{\"format\":\"png\"}", waiting{P_CAPTURE, tag}) > 0;
}

bool plat_engine_add_script(plat_engine *e, int64_t tag, const char *source, bool want) {
  if (!e || !e->view_ready || !source) return false;
  doc_script d;
  d.id = "w" + std::to_string(++e->script_counter);
  d.source = source;
  e->scripts.push_back(d);
  if (send_page(e, "Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + cdp_json_quoted(source) + "}",
                waiting{P_ADD_SCRIPT, tag, want, d.id}) <= 0) {
    e->scripts.pop_back();
    return false;
  }
  for (const std::string &s : e->child_frames) add_doc_script_on(e, s, source, waiting{P_CHILD_SCRIPT, -1, false, d.id + "\n" + s});
  return true;
}

void plat_engine_remove_script(plat_engine *e, const char *id) {
  if (!e || !id) return;
  for (auto it = e->scripts.begin(); it != e->scripts.end(); ++it) {
    if (it->id != id) continue;
    for (auto &[session, ident] : it->per_session)
      send_raw(e, session, "Page.removeScriptToEvaluateOnNewDocument", "{\"identifier\":" + cdp_json_quoted(ident) + "}");
    it->per_session.clear();
    it->removed = true;
    return;
  }
}

static const char *button_name(int b) {
  switch (b) {
    case 1: return "left";
    case 2: return "middle";
    case 3: return "right";
    default: return "none";
  }
}

// A move with a button held names it, or the engine takes it for a plain move (no drag selection).
static int held_button(int bits) { return (bits & 1) ? 1 : (bits & 2) ? 3 : (bits & 4) ? 2 : 0; }

static int button_bit(int b) { return b == 1 ? 1 : b == 3 ? 2 : b == 2 ? 4 : 0; }

static void send_drag(plat_engine *e, const char *type, float x, float y, int mods) {
  send_page(e, "Input.dispatchDragEvent",
            std::string("{\"type\":\"") + type + "\",\"x\":" + num(x / e->scale) + ",\"y\":" + num(y / e->scale) +
                ",\"data\":" + e->drag_data + ",\"modifiers\":" + std::to_string(mods) + "}");
}

void plat_engine_mouse(plat_engine *e, plat_mouse_kind kind, float x, float y, int button, int clicks, int mods) {
  if (!e || !e->view_ready) return;
  if (!e->drag_data.empty() && kind != PLAT_MOUSE_DOWN) {
    // A drag under way: moves carry it, the release drops it and then reaches the page as usual.
    send_drag(e, kind == PLAT_MOUSE_MOVE ? (e->drag_entered ? "dragOver" : "dragEnter") : "drop", x, y, mods);
    e->drag_entered = true;
    if (kind == PLAT_MOUSE_MOVE) return;
    e->drag_data.clear();
  }
  const char *type = kind == PLAT_MOUSE_DOWN ? "mousePressed" : kind == PLAT_MOUSE_UP ? "mouseReleased" : "mouseMoved";
  if (kind == PLAT_MOUSE_DOWN) e->buttons |= button_bit(button);
  if (kind == PLAT_MOUSE_UP) e->buttons &= ~button_bit(button);
  std::string p = std::string("{\"type\":\"") + type + "\",\"x\":" + num(x / e->scale) + ",\"y\":" + num(y / e->scale) +
                  ",\"button\":\"" + button_name(kind == PLAT_MOUSE_MOVE ? held_button(e->buttons) : button) + "\",\"buttons\":" +
                  std::to_string(e->buttons) + ",\"clickCount\":" + std::to_string(kind == PLAT_MOUSE_MOVE ? 0 : clicks) +
                  ",\"modifiers\":" + std::to_string(mods) + "}";
  send_page(e, "Input.dispatchMouseEvent", p);
}

void plat_engine_wheel(plat_engine *e, float x, float y, float dx, float dy, int mods) {
  if (!e || !e->view_ready) return;
  send_page(e, "Input.dispatchMouseEvent",
            "{\"type\":\"mouseWheel\",\"x\":" + num(x / e->scale) + ",\"y\":" + num(y / e->scale) + ",\"deltaX\":" +
                num(dx) + ",\"deltaY\":" + num(dy) + ",\"modifiers\":" + std::to_string(mods) + "}");
}

void plat_engine_key(plat_engine *e, bool down, int vk, const char *code, const char *key, const char *text, int mods,
                     bool repeat) {
  if (!e || !e->view_ready) return;
  if (down && vk == 0x1B && !e->drag_data.empty()) {  // Esc cancels a drag, as a desktop's does
    send_drag(e, "dragCancel", 0, 0, mods);
    e->drag_data.clear();
  }
  bool typed = down && text && *text;
  std::string p = std::string("{\"type\":\"") + (down ? (typed ? "keyDown" : "rawKeyDown") : "keyUp") +
                  "\",\"windowsVirtualKeyCode\":" + std::to_string(vk) + ",\"nativeVirtualKeyCode\":" +
                  std::to_string(vk) + ",\"modifiers\":" + std::to_string(mods) +
                  ",\"autoRepeat\":" + (repeat ? "true" : "false");
  if (code && *code) p += ",\"code\":" + cdp_json_quoted(code);
  if (key && *key) p += ",\"key\":" + cdp_json_quoted(key);
  if (typed) p += ",\"text\":" + cdp_json_quoted(text) + ",\"unmodifiedText\":" + cdp_json_quoted(text);
  send_page(e, "Input.dispatchKeyEvent", p + "}");
}

bool engine_send_page(plat_engine *e, const char *method, const std::string &params, engine_reply_fn fn) {
  int64_t id = send_page(e, method, params);
  if (id <= 0) return false;
  if (fn) e->hooks[id] = std::move(fn);
  return true;
}

void engine_notice(plat_engine *e, const char *title, const char *text) {
  if (e->ev.notice) e->ev.notice(e->ev.user, title, text);
}

void plat_engine_ime_compose(plat_engine *e, const char *text, int selection_start, int selection_end) {
  if (!e || !e->view_ready || !text) return;
  send_page(e, "Input.imeSetComposition",
            "{\"text\":" + cdp_json_quoted(text) + ",\"selectionStart\":" + std::to_string(selection_start) +
                ",\"selectionEnd\":" + std::to_string(selection_end) + "}");
}

void plat_engine_insert_text(plat_engine *e, const char *text) {
  if (!e || !e->view_ready || !text || !*text) return;
  send_page(e, "Input.insertText", "{\"text\":" + cdp_json_quoted(text) + "}");
}

// ---------------------------------------------------------------------------------------------
// 7 (second half). The page texture

SDL_Texture *plat_engine_texture(plat_engine *e, SDL_Renderer *renderer, int *w, int *h) {
  if (!e || !renderer) return nullptr;
  std::lock_guard<std::mutex> g(e->frame_mu);
  if (e->tex && e->tex_renderer != renderer) {
    SDL_DestroyTexture(e->tex);
    e->tex = nullptr;
  }
  if (e->frame_new && e->frame) {
    if (!e->tex || e->tex_w != e->frame->w || e->tex_h != e->frame->h) {
      if (e->tex) SDL_DestroyTexture(e->tex);
      e->tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, e->frame->w, e->frame->h);
      // Page frames are opaque: copied, not blended (a blend per pixel in the software renderer).
      if (e->tex) SDL_SetTextureBlendMode(e->tex, SDL_BLENDMODE_NONE);
      e->tex_renderer = renderer;
      e->tex_w = e->frame->w;
      e->tex_h = e->frame->h;
    }
    if (e->tex) SDL_UpdateTexture(e->tex, nullptr, e->frame->pixels, e->frame->pitch);
    e->tex_css_w = e->frame_css_w;
    e->tex_css_h = e->frame_css_h;
    e->frame_new = false;
  }
  if (w) *w = e->tex_w;
  if (h) *h = e->tex_h;
  return plat_blank_gate_shows_document(&e->blank) ? e->tex : nullptr;
}

void plat_engine_texture_extent(plat_engine *e, float *css_w, float *css_h) {
  *css_w = *css_h = 0;
  if (!e) return;
  std::lock_guard<std::mutex> g(e->frame_mu);
  *css_w = e->tex_css_w;
  *css_h = e->tex_css_h;
}

uint64_t plat_engine_frame_count(plat_engine *e) { return e ? e->frames.load() : 0; }

// ---------------------------------------------------------------------------------------------
// 8. What the engine layer's concern files use of the core

int64_t engine_send(plat_engine *e, const std::string &session, const char *method, const std::string &params) {
  return send_raw(e, session, method, params);
}

bool engine_send_secret(plat_engine *e, const std::string &session, const char *method, std::string &params) {
  bool sent = false;
  if (e->link) {
    std::string msg;
    msg.reserve(params.size() + session.size() + 96);
    msg += "{\"id\":" + std::to_string(e->next_id++) + ",\"method\":";
    cdp_json_quote(msg, method);
    msg += ",\"params\":";
    msg += params;
    if (!session.empty()) {
      msg += ",\"sessionId\":";
      cdp_json_quote(msg, session);
    }
    msg += "}";
    sent = cdp_link_send(e->link, msg);
    engine_wipe(msg);
  }
  engine_wipe(params);
  return sent;
}

bool engine_evaluate(plat_engine *e, int64_t tag, const std::string &params, bool want) {
  return send_page(e, "Runtime.evaluate", params, want ? waiting{P_EVAL, tag} : waiting{}) > 0;
}

const std::string &engine_page_session(const plat_engine *e) { return e->session; }
const std::string &engine_target_id(const plat_engine *e) { return e->target_id; }
const std::string &engine_agent_session(const plat_engine *e) { return e->agent_session; }
engine_page_ui *engine_ui(plat_engine *e) { return e->ui; }
void plat_engine_set_tap(plat_engine *e, const plat_engine_tap *tap) {
  if (e) e->tap = tap ? *tap : plat_engine_tap{};
}
int64_t plat_engine_new_id(plat_engine *e) { return e ? e->next_id++ : -1; }
bool plat_engine_send_message(plat_engine *e, const std::string &msg) { return e && e->link && cdp_link_send(e->link, msg); }
std::string plat_engine_target(plat_engine *e) { return e && e->view_ready ? e->target_id : std::string(); }
