/*
 * Serves two ends of the exchange with the page: it looks up the embedded scripts to inject, and
 * it checks the JSON messages that come back. The script list is filled on first use and shared
 * from then on. Messages come from page content, so page_message_parse accepts only known kinds
 * and validates each value before handing it over.
 */
#include "app/host/page_scripts.h"

#include "kit/ui/wick_json.h"
#include "wick_page_scripts.h"

#include <cstring>

const char *const page_scripts_binding_name = "__wickHostPost";

// Injection order: the bridge first, so every later script can post.
static const char *const script_names[] = {
    "webview_bridge.js", "scroll_bars.js", "page_media.js", "media_document.js", "page_cursor.js", "agent_helper.js",
    "page_links.js", "page_pickers.js",
};
constexpr size_t script_count = sizeof script_names / sizeof script_names[0];

// The list is static, so the returned pointer stays valid for the life of the process. Its entries
// point at the embedded data and are not copies. Scripts that are left out close the gap, so use
// the returned count, not the number of names.
size_t page_scripts_list(const page_script **out) {
  static page_script list[script_count];
  static size_t filled = 0;
  if (!filled) {
    for (const char *name : script_names) {
      const wick_embedded_file *f = wick_page_scripts_find(name);
      if (!f) continue;  // a build without the file leaves it out
      list[filled++] = page_script{f->name, (const char *)f->data, f->size};
    }
  }
  if (out) *out = list;
  return filled;
}

const char *page_script_text(const char *name) {
  const wick_embedded_file *f = name ? wick_page_scripts_find(name) : nullptr;
  return f ? (const char *)f->data : nullptr;
}

// --- Web messages ----------------------------------------------------------------------------------

namespace {

// Cursor codes run 0..8; "k" holds at most 7 decimal digits.
constexpr int max_cursor_code = 8;
constexpr size_t max_code_digits = 7;

// The prefix must be lower-case, as only s is folded. A text shorter than the prefix stops at its
// terminating zero, which differs from the prefix character.
bool starts_nocase(const char *s, const char *prefix) {
  for (; *prefix; ++s, ++prefix) {
    char c = *s;
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

bool is_http_url(const char *u) { return starts_nocase(u, "http://") || starts_nocase(u, "https://"); }

int cursor_code(const wick_json_value *k) {
  if (!k || k->type != WICK_JSON_STRING) return 0;
  char digits[16];
  uint32_t flags = 0;
  size_t n = wick_json_string_copy(k, digits, sizeof digits, &flags);
  // Seven digits reach at most 9999999, so the sum below cannot overflow an int. A copy that was
  // cut or repaired sets a flag and counts as 0.
  if (n == 0 || n > max_code_digits || flags) return 0;
  int code = 0;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0;
    code = code * 10 + (digits[i] - '0');
  }
  // Codes out of range fall back to 0: "5" gives 5, while "12" gives 0.
  return code <= max_cursor_code ? code : 0;
}

}  // namespace

bool page_message_parse(const char *text, const char *page_url, page_message *out) {
  std::memset(out, 0, sizeof *out);
  if (!text) return false;
  wick_json_value root;
  if (!wick_json_parse(text, std::strlen(text), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return false;

  // The first occurrence of each member counts, as a page that repeats one would expect.
  wick_json_value t{}, k{}, url{};
  bool have_t = false, have_k = false, have_url = false;
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value key, val;
  while (wick_json_next_member(&it, &key, &val)) {
    // The flag is set whatever the type of the value, so a first "t" that is a number makes the
    // message fail even if a string "t" follows.
    if (!have_t && wick_json_key_is(&key, "t")) t = val, have_t = true;
    else if (!have_k && wick_json_key_is(&key, "k")) k = val, have_k = true;
    else if (!have_url && wick_json_key_is(&key, "url")) url = val, have_url = true;
  }
  if (!have_t || t.type != WICK_JSON_STRING) return false;

  // A cursor message is accepted even with a missing or bad code, which then reads as 0. Media
  // messages, in contrast, fail without a usable address.
  if (wick_json_key_is(&t, "cur")) {
    out->kind = PAGE_MSG_CURSOR;
    out->value = cursor_code(have_k ? &k : nullptr);
    return true;
  }
  int kind = wick_json_key_is(&t, "medianav") ? PAGE_MSG_MEDIA_DOC : wick_json_key_is(&t, "media") ? PAGE_MSG_MEDIA : 0;
  if (!kind || !have_url || url.type != WICK_JSON_STRING) return false;
  uint32_t flags = 0;
  // The length comparison below catches a zero byte inside the address, which would make later
  // readers see a shorter one. Addresses must be http or https, except that a media document may
  // name exactly the page's own address, whatever its scheme.
  size_t n = wick_json_string_copy(&url, out->text, sizeof out->text, &flags);
  // A cut or repaired address would open something else than the page meant.
  bool usable = n > 0 && !flags && std::strlen(out->text) == n &&
                (is_http_url(out->text) || (kind == PAGE_MSG_MEDIA_DOC && page_url && std::strcmp(out->text, page_url) == 0));
  if (!usable) {
    // The address was copied straight into the result, so it is wiped again to keep a refused one
    // from reaching the caller.
    std::memset(out, 0, sizeof *out);
    return false;
  }
  out->kind = kind;
  return true;
}
