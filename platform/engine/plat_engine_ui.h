// What headless Chromium does not show by itself and the person must answer: JavaScript dialogs
// (alert, confirm, prompt, leave-page) and HTTP sign-in; the page's fullscreen state as the engine
// reports it; and scripts run in the host's own isolated world of the top document.
//
// Questions come one at a time, oldest first: the next is offered only once the shown one is
// answered or withdrawn, so a page cannot pile them up. Nothing is ever answered on the person's
// behalf. UI thread only; the callbacks run inside plat_engine_pump.
#pragma once
#include <cstdint>

struct plat_engine;

enum plat_prompt_kind {
  PLAT_PROMPT_ALERT = 1,
  PLAT_PROMPT_CONFIRM = 2,
  PLAT_PROMPT_PROMPT = 3,
  PLAT_PROMPT_LEAVE = 4,    // beforeunload: leave the page or stay
  PLAT_PROMPT_SIGN_IN = 5,  // HTTP authentication
};

struct plat_prompt {
  int kind;
  const char *message;       // dialogs: the page's text; sign-in: ""
  const char *default_text;  // prompt: the suggested answer
  const char *url;           // dialogs: the asking frame's address; sign-in: the origin asking
  const char *realm;         // sign-in: the server's realm ("" when none)
  const char *scheme;        // sign-in: "basic", "digest", ...
  bool proxy;                // sign-in: a proxy asks, not the site
};

struct plat_engine_ui_events {
  void *user;
  void (*prompt)(void *user, const plat_prompt *p);  // a question to show now
  void (*prompt_gone)(void *user);                   // the shown question was withdrawn by the engine
  void (*fullscreen)(void *user, bool on);           // the top document entered or left fullscreen
};

void plat_engine_set_ui_events(plat_engine *e, const plat_engine_ui_events *events);
// Answers the shown dialog: accept is OK / leave; text is the prompt's answer (ignored otherwise).
void plat_engine_answer_prompt(plat_engine *e, bool accept, const char *text);
// Answers the shown sign-in; user none cancels. The same origin and realm waiting behind it get
// the same answer. Nothing of the credentials is kept here.
void plat_engine_answer_sign_in(plat_engine *e, const char *user, const char *password);
// Runs a script in the host's isolated world of the top document (the page's own scripts cannot
// see or change it); answered as PLAT_REPLY_SCRIPT. False without such a world yet.
bool plat_engine_eval_isolated(plat_engine *e, int64_t tag, const char *script, bool want_reply);
// Leaves element fullscreen (the key a desktop browser keeps for it).
void plat_engine_exit_fullscreen(plat_engine *e);
