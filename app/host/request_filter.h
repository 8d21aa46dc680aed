// Request filter: judges every request a page makes against the block list and counts, per page,
// the hosts of other sites it called. UI thread only, except request_filter_judge_fast.
#pragma once
#include <cstddef>
#include <cstdint>

// What the page host knows of one paused request.
struct request_info {
  const char *url;            // the request's address (UTF-8)
  const char *resource_type;  // the engine's kind ("Document", "Script", "Image", ...), or none
  const char *page_url;       // the top-level page's address (the state block's url)
  bool main_document;         // the top-level frame's own document request (always passes, never counted)
};

enum request_verdict {
  REQUEST_PASS,   // continue the request untouched
  REQUEST_BLOCK,  // answer with status 403, reason "Blocked", no headers and no body
};

// Judges one request: a request to another site counts its host in the page's map; it is blocked when
// blocking is on and the host is a listed one or a subdomain of one. Call request_filter_blocked once
// the 403 answer was sent, so the host is marked blocked and the blocked count rises.
request_verdict request_filter_judge(const request_info *req);
void request_filter_blocked(const char *url);

// Any thread: the verdict request_filter_judge would give a subresource request (nothing is counted),
// from the block list and the page last published. False for document requests (they may start a
// navigation) and before anything was published: judge those on the UI thread.
bool request_filter_judge_fast(const char *url, const char *resource_type, request_verdict *verdict);
// UI thread: the top-level page's address changed (request_filter_judge also publishes its page_url).
void request_filter_set_page(const char *page_url);

// A navigation of the top-level page started: forget the page's hosts and its blocked count.
void request_filter_page_started(void);

// Stores the switch and replaces the host list with the entries of the block-list text (none = empty):
// its lines that are host names (request_filter_is_entry, after trailing carriage returns and blanks);
// comments, empty lines and anything else block nothing. The text is taken whole, zero bytes included.
// Returns the number of entries.
size_t webview_set_block_list(bool on, const char *text, size_t len);
size_t webview_set_block_list(bool on, const char *text);  // up to its NUL

// True when p[0, len) can be a block-list entry: 1..253 bytes of lower-case ASCII letters, digits, "-"
// and ".", not beginning with "." and without "..".
bool request_filter_is_entry(const char *p, size_t len);
bool webview_block_list_on(void);
int webview_blocked_count(void);   // requests answered 403 since the page's navigation started

// Writes the other-site hosts of the page as a JSON array [{"host":..,"n":..,"blocked":..},...] in host
// order, stopping before an entry once the text passes capacity - 160 (or would not fit), so the array is
// always whole. Returns the length written.
size_t webview_hosts_json(char *buf, size_t capacity);

// True when host equals a listed entry or ends with "." + entry (entries compared byte for byte).
bool request_filter_listed(const char *host);
