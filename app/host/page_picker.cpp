/*
 * Carries a pop-up request from the page to the browser and the choice back. A message is parsed
 * into a fixed-size request, offered into a single waiting slot, taken from there once, and
 * answered with the token it came with. The slot is a plain global without locking.
 */
#include "app/host/page_picker.h"

#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "kit/ui/wick_json.h"

#include <cstdio>
#include <cstring>

namespace {

page_picker_request g_waiting;
bool g_has_waiting = false;

// Written as a negated range so that NaN fails too. On failure the target keeps its value, which
// is the 0 set at the start of the parse.
bool number(const wick_json_value &v, float *out) {
  double d = 0;
  if (!wick_json_get_double(&v, &d) || !(d > -1e6 && d < 1e6)) return false;
  *out = (float)d;
  return true;
}

bool parse_rows(const wick_json_value &rows, page_picker_request *out) {
  wick_json_iter it;
  wick_json_iter_init(&it, &rows);
  wick_json_value row;
  while (wick_json_next_element(&it, &row)) {
    // One row too many fails the whole message; the list is not cut to 24.
    if (row.type != WICK_JSON_OBJECT || out->count >= PAGE_PICKER_ROWS) return false;
    // The row is counted before its members are read, so a row without a label stays in the list
    // as empty and enabled. Row numbers therefore match those of the page.
    page_picker_row &r = out->rows[out->count++];
    wick_json_iter m;
    wick_json_iter_init(&m, &row);
    wick_json_value key, val;
    while (wick_json_next_member(&m, &key, &val)) {
      if (wick_json_key_is(&key, "l") && val.type == WICK_JSON_STRING) {
        char label[PAGE_PICKER_LABEL * 4];
        uint32_t flags = 0;
        wick_json_string_copy(&val, label, sizeof label, &flags);
        webview_copy_text(r.label, sizeof r.label, label);
      } else if (wick_json_key_is(&key, "d")) {
        wick_json_get_bool(&val, &r.disabled);
      }
    }
  }
  return out->count > 0;
}

}  // namespace

bool page_picker_parse(const char *text, page_picker_request *out) {
  // Clearing first gives every absent member a defined value. When the result is false the request
  // may be partly filled and must not be used.
  std::memset(out, 0, sizeof *out);
  out->hover = -1;
  wick_json_value root;
  if (!text || !wick_json_parse(text, std::strlen(text), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return false;
  bool is_pick = false, have_rows = false, have_token = false;
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  wick_json_value key, val;
  while (wick_json_next_member(&it, &key, &val)) {
    int64_t n = 0;
    if (wick_json_key_is(&key, "t")) is_pick = val.type == WICK_JSON_STRING && wick_json_key_is(&val, "pick");
    else if (wick_json_key_is(&key, "n") && wick_json_get_int64(&val, &n) && n > 0) out->token = n, have_token = true;
    else if (wick_json_key_is(&key, "hover") && wick_json_get_int64(&val, &n)) out->hover = n >= 0 && n < PAGE_PICKER_ROWS ? (int32_t)n : -1;
    else if (wick_json_key_is(&key, "x")) number(val, &out->x);
    else if (wick_json_key_is(&key, "y")) number(val, &out->y);
    else if (wick_json_key_is(&key, "w")) number(val, &out->w);
    else if (wick_json_key_is(&key, "h")) number(val, &out->h);
    else if (wick_json_key_is(&key, "rows") && val.type == WICK_JSON_ARRAY && !have_rows) {
      have_rows = true;
      if (!parse_rows(val, out)) return false;
    }
  }
  // Checked after the loop because "hover" may come before "rows". A hover of 5 with 3 rows
  // becomes -1.
  if (out->hover >= out->count) out->hover = -1;
  return is_pick && have_token && have_rows;
}

void page_picker_offer(const page_picker_request *req) {
  g_waiting = *req;
  g_has_waiting = true;
}

bool page_picker_take(page_picker_request *out) {
  if (!g_has_waiting) return false;
  *out = g_waiting;
  g_has_waiting = false;
  return true;
}

void page_picker_answer(int64_t token, int32_t row) {
  char script[160];
  // The first half of the expression makes this do nothing in a page that has no such function,
  // for instance after a navigation. The longest result is 77 characters, well within the buffer.
  std::snprintf(script, sizeof script, "window.__wickPicked && window.__wickPicked(%lld, %d)", (long long)token, (int)row);
  webview_execute_script(-1, script);
}
