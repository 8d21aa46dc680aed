// Page scripts: the browser's own scripts injected into every new document, and the web messages they
// send back. The scripts live in app/host/scripts and are compiled into the program.
#pragma once
#include <cstddef>

// The Runtime binding the page host adds to every page session. The first document script builds
// window.chrome.webview.postMessage(text) over it; only string messages are forwarded. The host takes
// binding calls only from the top-level frame's main-world context.
extern const char *const page_scripts_binding_name;  // "__wickHostPost"

struct page_script {
  const char *name;  // file name, e.g. "page_cursor.js"
  const char *text;  // UTF-8 JavaScript, zero-terminated
  size_t size;
};

// The scripts to add on every new document, in this order: web-message bridge, scroll-bar style,
// page media, media document, page cursor, agent helper, new-window links, pickers. Returns the
// count (8).
size_t page_scripts_list(const page_script **out);
const char *page_script_text(const char *name);  // one script by file name, or none

// What a web message asks of the host (the kinds of the page-event ring).
enum page_message_kind {
  PAGE_MSG_NONE = 0,
  PAGE_MSG_MEDIA = 3,       // {"t":"media","url":...}: a page's media element started by the user
  PAGE_MSG_MEDIA_DOC = 4,   // {"t":"medianav","url":...}: the page is an audio or video document
  PAGE_MSG_CURSOR = 5,      // {"t":"cur","k":"<digits>"}: the pointer the page wants
};

struct page_message {
  int kind;        // page_message_kind
  int value;       // cursor code 0..8 (PAGE_MSG_CURSOR); a "k" that is not a digit string reads as 0
  char text[2048]; // the address (media kinds), always terminated
};

// Fullscreen is never a page's message: any script can post one, so only the engine's own event
// (webview_dialogs) switches the window.
// Parses one web message text from the top-level frame of the page at page_url. Returns false (kind NONE)
// for text that is not a JSON object of a known kind, or a media message whose "url" is missing, empty,
// longer than 2,047 bytes, or not http(s) (a media document may also be the page's own address).
bool page_message_parse(const char *text, const char *page_url, page_message *out);
