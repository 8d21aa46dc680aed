// The browser's side of the self-updater: one window process updates (the one holding the
// "Wickpane.Updater" lock), its news become cards, and RESTART installs and hands the window over.
#include "app/app_state.h"
#include "app/card.h"
#include "app/json_text.h"
#include "app/session.h"
#include "app/settings.h"
#include "kit/services/wick_ctl.h"
#include "platform/plat_lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static const double kRetryEvery = 60;

const char *card_update_version(void) {
  const char *v = std::getenv("WICKPANE_TEST_VERSION");
  return v && *v ? v : APP_VERSION;
}

// A window that does not get the lock asks again every 60 seconds, so it can take over after the
// updating process ends. A lock already held is kept when creation fails, and the next try goes
// straight to creation.
void card_updater_step(double now) {
  if (g_card.updater) return;
  if (g_card.updater_tried && now < g_card.updater_retry_at) return;
  g_card.updater_tried = true;
  g_card.updater_retry_at = now + kRetryEvery;
  if (!g_card.updater_lock) g_card.updater_lock = plat_lock_take("Wickpane.Updater");
  if (!g_card.updater_lock) return;  // another window process updates
  g_card.updater = wick_update_create("wickpane", card_update_version());
  if (g_card.updater) wick_update_set_auto(g_card.updater, g_settings.updates);
}

void card_take_news(const wick_update_status *st, bool news) {
  // Comes before the news test, because staging may end in a turn that brings no news. The flag is
  // cleared first, since card_update_install can set it again.
  if (g_card.install_waiting && st->state == WICK_UPDATE_READY && !wick_update_staging(g_card.updater)) {
    g_card.install_waiting = false;
    card_update_install();
    return;
  }
  if (!news) return;
  // A ready version is announced whoever asked; other news is shown only after a check by the
  // user. Either way the user's question is then closed.
  if (st->state == WICK_UPDATE_READY) {
    char line[64];
    std::snprintf(line, sizeof line, "%s IS READY", st->latest);
    card_say("NEW VERSION", line, CARD_UPDATE_READY, 0);
  } else if (g_card.user_check) {
    card_say("FIZZET", st->news_line[0] ? st->news_line : "UP TO DATE", CARD_MESSAGE, 6);
  }
  g_card.user_check = false;
}

void card_update_check(void) {
  if (g_card.updater && g_card.status.state != WICK_UPDATE_OFF) {
    g_card.user_check = true;
    wick_update_check_now(g_card.updater);
    // Stays for at most 20 seconds; the answer from card_take_news replaces it sooner.
    card_say("FIZZET", "LOOKING", CARD_MESSAGE, 20);
  } else {
    card_say("FIZZET", g_settings.updates ? "THIS COPY DOES NOT UPDATE ITSELF" : "AUTO UPDATE IS OFF", CARD_MESSAGE, 6);
  }
}

void card_update_install(void) {
  if (!g_card.updater) return;
  // The worker is still unpacking a newer version: say so, and install as soon as it is staged.
  if (wick_update_staging(g_card.updater)) {
    g_card.install_waiting = true;
    // OK closes this message but leaves install_waiting set, so the install still follows.
    card_say("NEW VERSION", "ONE MOMENT  STILL UNPACKING", CARD_MESSAGE, 0);
    return;
  }
  layout_save();
  bool restore = g_session.own_window_file[0] != 0;
  // Processes inherit the environment as it is when they start, so the name is set before the
  // update is applied. It is removed again when that fails and this window runs on.
  if (restore) setenv("WICKPANE_RESTORE", g_session.own_window_file, 1);
  if (!wick_update_apply(g_card.updater, true)) {
    if (restore) unsetenv("WICKPANE_RESTORE");
    return;
  }
  // Only flags are set here, so the caller still returns normally and card_tool can send its
  // answer.
  app_update_restart = true;
  app_running = false;
}

// ---------------------------------------------------------------- commands

static const char kOk[] = "{\"ok\":true}";

// A known name writes its answer, cut to cap, and returns true; an unknown one returns false and
// leaves out untouched.
bool card_tool(const char *name, const char *args, char *out, size_t cap) {
  auto answer = [&](const std::string &text) {
    std::snprintf(out, cap, "%s", text.c_str());
    return true;
  };
  auto quoted = [](const char *text) {
    std::string s;
    json_append_string(&s, text);
    return s;
  };
  if (!std::strcmp(name, "fizzet.say")) {
    char text[96] = "";
    // The text is held to 95 bytes here, and card_say cuts it again to the 63 that its line holds.
    wick_ctl_arg_string(args, "text", text, sizeof text);
    if (!text[0]) return answer("{\"ok\":false,\"error\":\"text (40 characters show)\"}");
    card_say("FIZZET", text, CARD_MESSAGE, 8);
    return answer(kOk);
  }
  if (!std::strcmp(name, "fizzet.new")) {
    card_whats_new();
    return answer("{\"ok\":true,\"kicker\":" + quoted(g_card.kicker) + ",\"line\":" + quoted(g_card.line) + "}");
  }
  if (!std::strcmp(name, "update.state")) {
    char words[80] = "";
    if (g_card.updater) wick_update_status_text(&g_card.status, words, sizeof words);
    // Half a character at the end of the buffer would put invalid UTF-8 into the JSON answer.
    utf8_cut_partial_tail(words);
    return answer(std::string("{\"ok\":true,\"version\":\"") + APP_VERSION + "\",\"auto\":" +
                  (g_settings.updates ? "true" : "false") + ",\"this_window_updates\":" +
                  (g_card.updater ? "true" : "false") + ",\"state\":" + std::to_string(g_card.status.state) +
                  ",\"latest\":" + quoted(g_card.status.latest) + ",\"words\":" + quoted(words) + "}");
  }
  if (!std::strcmp(name, "update.check")) {
    card_update_check();
    return answer(kOk);
  }
  if (!std::strcmp(name, "update.install")) {
    if (!g_card.updater || g_card.status.state != WICK_UPDATE_READY)
      return answer("{\"ok\":false,\"error\":\"no update is ready\"}");
    card_update_install();
    // card_update_install returns nothing, so the flags tell the outcome: a restart under way or a
    // wait for unpacking is a success, and neither means it failed.
    return answer(app_update_restart || g_card.install_waiting ? kOk : "{\"ok\":false}");
  }
  return false;
}
