#include "app/host/webview_recover.h"

#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_engine.h"

#include <algorithm>
#include <string>

namespace {

enum fault_kind { FAULT_NONE, FAULT_PAGE, FAULT_HUNG, FAULT_ENGINE, FAULT_SILENT };

// A navigation asked for this recently that has not happened when the page is found hung is carried
// out by a new page; one asked for after the page was silent this long replaces the page at once.
constexpr double kRecentAsk = 8.0;
constexpr double kStalledPage = 1.5;
constexpr double kFirstRestartDelay = 0.5, kLongestRestartDelay = 10.0;
// A new page that crashes while it is being made (the engine may hand it a dying renderer) is made
// again this many times before the person is asked.
constexpr int kRenewRetries = 2;
// A new page that is not there after this long is given up and made again.
constexpr double kRenewLimit = 6.0;

struct recovery {
  fault_kind fault = FAULT_NONE;
  bool renewing = false;    // a new page is being made on the same engine
  int renew_retries = 0;
  double renew_started = 0;
  bool restarting = false;  // a new engine is being started
  double restart_at = -1;
  double restart_delay = kFirstRestartDelay;
  std::string address;      // where to go once the page is back
  std::string asked;        // the last navigation asked for (until it completes), and when
  double asked_at = -1;
  std::string hint;
};

recovery r;

void show(const char *message, const char *hint, bool page_gone) {
  webview_state *s = webview_state_mut();
  s->failed = 1;
  s->loading = 0;
  if (page_gone) s->ready = 0;
  webview_copy_text(s->message, sizeof s->message, message);
  r.hint = hint;
}

void clear_fault() {
  webview_state *s = webview_state_mut();
  if (r.fault != FAULT_NONE) wick_debug_warn("page: recovered from \"%s\"", s->message);
  r.fault = FAULT_NONE;
  r.hint.clear();
  s->failed = 0;
  s->message[0] = 0;
}

std::string current_address() {
  const char *url = webview_get_state()->url;
  return url[0] ? url : "about:blank";
}

void schedule_restart(double now) {
  r.restart_at = now + (r.restarting ? r.restart_delay : 0);
  if (r.restarting) r.restart_delay = std::min(kLongestRestartDelay, r.restart_delay * 2);
  r.restarting = false;
}

// A new page on the same engine; the address opens once it is there.
bool renew(const std::string &address) {
  r.address = address;
  if (r.renewing) return true;  // the one being made will open the newest address
  if (!plat_engine_renew_view(webview_engine())) return false;
  r.renewing = true;
  r.renew_started = plat_seconds();
  webview_state *s = webview_state_mut();
  s->ready = 0;
  r.hint = "OPENING A NEW PAGE";
  wick_debug_warn("page: replacing the page after \"%s\"", s->message);
  return true;
}

}  // namespace

void webview_recover_reset(void) { r = recovery{}; }

void webview_recover_failed(const char *message) {
  bool engine_up = plat_engine_alive(webview_engine());
  wick_debug_warn("page: %s", message);
  bool was_renewing = r.renewing;
  r.renewing = false;
  if (engine_up) {
    r.fault = FAULT_PAGE;
    show(message, "TRY AGAIN, RELOAD OR TYPE AN ADDRESS", true);
    if (was_renewing && r.renew_retries++ < kRenewRetries) renew(r.address);
    return;
  }
  r.fault = FAULT_ENGINE;
  r.address = current_address();
  show(message, "STARTING IT AGAIN", true);
  schedule_restart(plat_seconds());
}

void webview_recover_not_answering(int who) {
  if (who == 1 && (r.fault == FAULT_NONE || r.fault == FAULT_SILENT)) {
    wick_debug_warn("page: the page is not answering");
    r.fault = FAULT_HUNG;
    show("PAGE NOT ANSWERING", "WAIT, OR RELOAD OR TYPE AN ADDRESS TO REPLACE IT", true);
    // A navigation the person asked for as it stopped is not lost: it replaces the page now.
    bool pending = !r.asked.empty() && plat_seconds() - r.asked_at < kRecentAsk;
    if (pending) renew(r.asked);
    r.asked.clear();
  } else if (who == 2 && r.fault == FAULT_NONE) {
    wick_debug_warn("page: the page engine is not answering");
    r.fault = FAULT_SILENT;
    show("PAGE ENGINE NOT ANSWERING", "WAITING FOR IT", false);
  } else if (who == 0 && (r.fault == FAULT_HUNG || r.fault == FAULT_SILENT) && !r.renewing) {
    if (r.fault == FAULT_HUNG) webview_state_mut()->ready = plat_engine_has_view(webview_engine());
    clear_fault();
  }
}

bool webview_recover_view(bool ok) {
  if (r.restarting) {
    // A new engine: its first view gets the whole set-up, then the address it had.
    if (!ok) {
      show("PAGE ENGINE LOST", "COULD NOT START IT AGAIN; TRYING AGAIN SOON", true);
      schedule_restart(plat_seconds());
      return true;
    }
    r.restarting = false;
    r.restart_delay = kFirstRestartDelay;
    clear_fault();
    webview_state_mut()->loading = 1;  // its address is on its way
    return false;
  }
  if (!r.renewing) return false;
  r.renewing = false;
  if (!ok) {
    r.fault = FAULT_PAGE;
    show("PAGE FAILED", "TRY AGAIN, RELOAD OR TYPE AN ADDRESS", true);
    return true;
  }
  clear_fault();
  r.renew_retries = 0;
  webview_apply_view_settings();
  webview_state *s = webview_state_mut();
  s->ready = 1;
  s->loading = 1;  // the address is on its way: nothing of the old page counts as loaded
  std::string to = r.address.empty() ? std::string("about:blank") : r.address;
  plat_engine_navigate(webview_engine(), to.c_str());
  return true;
}

bool webview_recover_environment_failed(void) {
  if (!r.restarting) return false;
  show("PAGE ENGINE LOST", "COULD NOT START IT AGAIN; TRYING AGAIN SOON", true);
  schedule_restart(plat_seconds());
  return true;
}

bool webview_recover_take(const char *url) {
  if (!url || !*url) return false;
  switch (r.fault) {
    case FAULT_NONE:
    case FAULT_SILENT:
      r.asked = url;
      r.asked_at = plat_seconds();
      // A page that stopped answering a moment ago is replaced rather than asked to navigate.
      if (!plat_engine_page_stalled(webview_engine(), kStalledPage)) return false;
      wick_debug_warn("page: the page stopped answering; replacing it");
      r.fault = FAULT_HUNG;
      show("PAGE NOT ANSWERING", "OPENING A NEW PAGE", true);
      [[fallthrough]];
    case FAULT_PAGE:
    case FAULT_HUNG:
      webview_copy_text(webview_state_mut()->url, sizeof webview_state_mut()->url, url);
      r.renew_retries = 0;  // the person asked: the retries start over
      if (renew(url)) return true;
      // The engine went with the page: start it again.
      r.fault = FAULT_ENGINE;
      show("PAGE ENGINE LOST", "STARTING IT AGAIN", true);
      schedule_restart(plat_seconds());
      return true;
    case FAULT_ENGINE:
      // An engine being started opens the host's newest first address by itself.
      if (r.restarting) return false;
      r.address = url;
      webview_copy_text(webview_state_mut()->url, sizeof webview_state_mut()->url, url);
      // The person asked: try now rather than at the next back-off step.
      r.restart_at = plat_seconds();
      return true;
  }
  return false;
}

void webview_recover_completed(const char *url) {
  if (url && r.asked == url) r.asked.clear();
}

void webview_recover_tick(double now) {
  if (r.renewing && now - r.renew_started > kRenewLimit) {
    r.renewing = false;
    if (r.renew_retries++ < kRenewRetries) {
      wick_debug_warn("page: the new page did not come; making another");
      renew(r.address);
    } else {
      r.fault = FAULT_PAGE;
      show("PAGE FAILED", "TRY AGAIN, RELOAD OR TYPE AN ADDRESS", true);
    }
  }
  if (r.fault != FAULT_ENGINE || r.restarting || r.restart_at < 0 || now < r.restart_at) return;
  r.restart_at = -1;
  r.restarting = true;
  wick_debug_warn("page: starting the page engine again");
  if (!webview_restart_engine(r.address.c_str())) {
    show("PAGE ENGINE LOST", "COULD NOT START IT AGAIN; TRYING AGAIN SOON", true);
    schedule_restart(now);
  }
}

const char *webview_fault_hint(void) { return r.fault == FAULT_NONE ? "" : r.hint.c_str(); }
bool webview_has_fault(void) { return r.fault != FAULT_NONE; }
bool webview_fault_can_try_again(void) { return r.fault == FAULT_PAGE || r.fault == FAULT_HUNG || r.fault == FAULT_ENGINE; }

void webview_try_again(void) {
  std::string to = r.address.empty() ? current_address() : r.address;
  if (!webview_recover_take(to.c_str())) webview_reload();
}
