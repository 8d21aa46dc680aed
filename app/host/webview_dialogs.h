// The page's questions for the person (JavaScript dialogs and HTTP sign-in) and the page's
// fullscreen state, as the engine reports them. One question at a time: the next shows only
// once this one is answered. UI thread only.
#pragma once
#include <cstdint>

struct plat_engine;

enum webview_prompt_kind {
  WEBVIEW_PROMPT_NONE = 0,
  WEBVIEW_PROMPT_ALERT = 1,
  WEBVIEW_PROMPT_CONFIRM = 2,
  WEBVIEW_PROMPT_PROMPT = 3,
  WEBVIEW_PROMPT_LEAVE = 4,    // the page asks before it is left
  WEBVIEW_PROMPT_SIGN_IN = 5,  // HTTP authentication
};

struct webview_prompt {
  int32_t kind;            // WEBVIEW_PROMPT_NONE: nothing waits
  uint32_t serial;         // changes with every question shown
  char message[4096];      // the page's text (dialogs)
  char default_text[2048]; // prompt's suggested answer
  char origin[1024];       // the asking page's address (dialogs) or origin (sign-in)
  char realm[512];         // sign-in
  bool proxy;              // sign-in asked by a proxy
};

const webview_prompt *webview_prompt_shown(void);
// Answers the shown dialog: accept is OK / leave; text is the prompt's answer.
void webview_prompt_answer(bool accept, const char *text);
// Answers the shown sign-in; user none cancels. The caller wipes its own copies afterwards.
void webview_prompt_sign_in(const char *user, const char *password);

// Internal to the page host: the engine's events for these, and forgetting them when it goes.
void webview_dialogs_attach(plat_engine *e);
void webview_dialogs_reset(void);
