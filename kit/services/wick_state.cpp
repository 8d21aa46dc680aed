/*
 * Keeps a table of named rows, each bound to a variable or buffer the caller owns, and lets text
 * from a panel, a service command or the program change them. Rows hold pointers, so values are
 * read live and the bound storage must outlive the table. A change through wick_state_set_text is
 * parsed, stored, compared with the last recorded value and, if it did not come from the program,
 * logged; wick_state_scan finds changes the program made directly. The table must be initialised
 * before rows are added. There is no locking here, so callers have to keep threads apart.
 */
#include "kit/services/wick_state.h"

#include "kit/services/wick_ctl_internal.h"
#include "kit/services/wick_flow.h"
#include "platform/plat_debug.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

static constexpr double kFlash = 1.6;

static bool valid_row(const wick_state *t, int row) { return t && row >= 0 && row < t->count; }

// Stops at the terminator or at cap, whichever comes first, so a full buffer without a terminator
// is not overrun.
static uint64_t hash_text(const char *s, int cap) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (int i = 0; i < cap && s[i]; i++) h = (h ^ (unsigned char)s[i]) * 1099511628211ull;
  return h;
}

void wick_state_init(wick_state *t, wick_state_change_fn on_change, void *user) {
  if (!t) return;
  // Clears every row as well, so rows are added after this call, not before.
  memset(t, 0, sizeof *t);
  t->on_change = on_change;
  t->user = user;
}

int wick_state_find(const wick_state *t, const char *key) {
  if (!t || !key) return -1;
  for (int i = 0; i < t->count; i++)
    if (!strcmp(t->rows[i].key, key)) return i;
  return -1;
}

// Fills the next free row without counting it; finish_row does that once the caller has set the
// kind's own fields. Key, label and group are copied. The key limit of 39 matches the 40-byte
// buffer used when a command names a key.
static wick_state_row *new_row(wick_state *t, const char *group, const char *key, const char *label, int kind) {
  if (!t || !key || !key[0] || strlen(key) > 39 || t->count >= WICK_STATE_ROWS || wick_state_find(t, key) >= 0) {
    wick_debug_warn("wick_state: row \"%.40s\" refused (empty, too long, duplicate or table full)", key ? key : "");
    return nullptr;
  }
  wick_state_row *r = &t->rows[t->count];
  memset(r, 0, sizeof *r);
  snprintf(r->key, sizeof r->key, "%s", key);
  snprintf(r->label, sizeof r->label, "%s", label ? label : key);
  snprintf(r->group, sizeof r->group, "%s", group ? group : "");
  r->kind = kind;
  // A negative time means the row has not changed yet, and wick_state_flash returns 0 for it.
  r->last_change = -1;
  return r;
}

static int finish_row(wick_state *t) {
  // The count goes up first because wick_state_format rejects a row outside it. Storing the
  // starting text and hash keeps the first scan from reporting the initial value as a change.
  int i = t->count++;
  wick_state_row *r = &t->rows[i];
  wick_state_format(t, i, r->shown, sizeof r->shown);
  if (r->kind == WICK_STATE_TEXT) r->text_hash = hash_text(r->text_buf, r->text_cap);
  return i;
}

int wick_state_add_bool(wick_state *t, const char *group, const char *key, const char *label, uint8_t *var) {
  if (!var) return -1;
  wick_state_row *r = new_row(t, group, key, label, WICK_STATE_BOOL);
  if (!r) return -1;
  r->bool_var = var;
  return finish_row(t);
}

int wick_state_add_number(wick_state *t, const char *group, const char *key, const char *label, float *var,
                          float minimum, float maximum, float step, const char *unit) {
  // Written as a negation so that a NaN limit is refused too.
  if (!var || !(minimum < maximum)) return -1;
  wick_state_row *r = new_row(t, group, key, label, WICK_STATE_NUMBER);
  if (!r) return -1;
  r->number_var = var;
  r->minimum = minimum;
  r->maximum = maximum;
  // Zero means no snapping; the number of decimals then comes from the range.
  r->step = step > 0 ? step : 0;
  r->unit = unit;
  return finish_row(t);
}

int wick_state_add_choice(wick_state *t, const char *group, const char *key, const char *label, int32_t *var,
                          const char *const *names, int count) {
  // The count must be positive because "next" and "prev" divide by it. The names array is kept by
  // pointer, not copied.
  if (!var || !names || count <= 0) return -1;
  wick_state_row *r = new_row(t, group, key, label, WICK_STATE_CHOICE);
  if (!r) return -1;
  r->index_var = var;
  r->choices = names;
  r->choice_count = count;
  return finish_row(t);
}

int wick_state_add_text(wick_state *t, const char *group, const char *key, const char *label, char *buf, int cap) {
  if (!buf || cap <= 0) return -1;
  wick_state_row *r = new_row(t, group, key, label, WICK_STATE_TEXT);
  if (!r) return -1;
  r->text_buf = buf;
  r->text_cap = cap;
  return finish_row(t);
}

// Read-only blocks wick_state_set_text for every source, while destructive is checked only for
// service commands, which must then send a confirmation.
void wick_state_set_flags(wick_state *t, int row, bool read_only, bool destructive) {
  if (!valid_row(t, row)) return;
  t->rows[row].read_only = read_only;
  t->rows[row].destructive = destructive;
}

static int decimals(const wick_state_row *r) {
  // Without a step, a hundredth of the range stands in: 0 to 1 gives 0.01 and so two decimals. The
  // thresholds sit slightly low because a float step of 0.01 is a little less than 0.01 once
  // widened to double.
  double q = r->step > 0 ? r->step : (r->maximum - r->minimum) / 100.0;
  return q >= 0.999 ? 0 : q >= 0.0999 ? 1 : q >= 0.00999 ? 2 : 3;
}

// The program can write any index into its variable, so one out of range, or a null name, gives
// nullptr and each caller picks its own substitute.
static const char *choice_name(const wick_state_row *r) {
  int i = *r->index_var;
  return i >= 0 && i < r->choice_count && r->choices[i] ? r->choices[i] : nullptr;
}

void wick_state_format(const wick_state *t, int row, char *out, int cap) {
  if (!out || cap <= 0) return;
  // Set before the row is checked, so a bad row gives an empty string rather than leftover bytes.
  out[0] = 0;
  if (!valid_row(t, row)) return;
  const wick_state_row *r = &t->rows[row];
  switch (r->kind) {
    case WICK_STATE_BOOL: snprintf(out, (size_t)cap, "%s", *r->bool_var ? "ON" : "OFF"); break;
    case WICK_STATE_NUMBER:
      if (r->unit && r->unit[0])
        snprintf(out, (size_t)cap, "%.*f %s", decimals(r), (double)*r->number_var, r->unit);
      else
        snprintf(out, (size_t)cap, "%.*f", decimals(r), (double)*r->number_var);
      break;
    case WICK_STATE_CHOICE: {
      const char *n = choice_name(r);
      snprintf(out, (size_t)cap, "%s", n ? n : "?");
      break;
    }
    case WICK_STATE_TEXT: snprintf(out, (size_t)cap, "%.*s", r->text_cap, r->text_buf); break;
  }
}

// Records a change when the row's value differs from the one recorded last.
static void record(wick_state *t, int row, int source, double now, bool notify) {
  wick_state_row *r = &t->rows[row];
  char text[64];
  wick_state_format(t, row, text, sizeof text);
  // The shown text is cut to 63 bytes, so for text rows the hash catches a change further along.
  uint64_t h = r->kind == WICK_STATE_TEXT ? hash_text(r->text_buf, r->text_cap) : 0;
  // Numbers are compared as displayed: with a step of 1, going from 0.2 to 0.4 shows "0" both
  // times and is not recorded.
  if (!strcmp(text, r->shown) && h == r->text_hash) return;
  // Copies all 64 bytes, so the row's shown field must be at least that large.
  memcpy(r->shown, text, sizeof text);
  r->text_hash = h;
  r->last_source = source;
  r->last_change = now;
  t->changes++;
  if (notify && source != WICK_STATE_PROGRAM && t->on_change) t->on_change(row, source, t->user);
}

static bool word(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// A finite decimal number with only spaces around it.
static bool read_number(const char *text, double *out) {
  while (*text == ' ') text++;
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') n--;
  return n > 0 && wick_ctl_read_decimal(text, n, out);
}

// Cuts at the capacity without splitting a UTF-8 character.
static void copy_cut(char *dst, int cap, const char *src) {
  size_t n = strlen(src);
  if (n > (size_t)cap - 1) {
    n = (size_t)cap - 1;
    while (n > 0 && ((unsigned char)src[n] & 0xC0) == 0x80) n--;
  }
  // memmove allows the source to overlap the row's own buffer.
  memmove(dst, src, n);
  dst[n] = 0;
}

// The activity log's record of a change by the panel or the service: {"value":V} on the row's path.
static void log_change(const wick_state *t, int row, int source) {
  const wick_state_row *r = &t->rows[row];
  // Sized for the worst case: 1023 bytes of text at six bytes each plus quotes and terminator is
  // 6141, and the object around the value adds 10 more.
  char value[6200], args[6300], path[128];
  switch (r->kind) {
    case WICK_STATE_BOOL: snprintf(value, sizeof value, "%s", *r->bool_var ? "true" : "false"); break;
    case WICK_STATE_NUMBER: snprintf(value, sizeof value, "%.*f", decimals(r), (double)*r->number_var); break;
    case WICK_STATE_CHOICE: {
      const char *n = choice_name(r);
      if (!wick_ctl_json_quote(value, sizeof value, n ? n : "")) snprintf(value, sizeof value, "\"\"");
      break;
    }
    default: {
      char text[1024];
      copy_cut(text, sizeof text, r->text_buf);
      if (!wick_ctl_json_quote(value, sizeof value, text)) snprintf(value, sizeof value, "\"\"");
    }
  }
  snprintf(args, sizeof args, "{\"value\":%s}", value);
  // The longest path is 10 + 63 + 3 + 39 = 115 bytes, given the limits on application names and
  // keys, so 128 is enough.
  snprintf(path, sizeof path, "/quillmar/%s/s/%s", wick_flow_app(), r->key);
  // Only number rows coalesce, so dragging a value does not flood the log while each change of
  // another kind keeps its own record.
  wick_flow_do(path, args, r->kind == WICK_STATE_NUMBER, -1, source == WICK_STATE_SERVICE ? "agent" : "user");
}

bool wick_state_set_text(wick_state *t, int row, const char *text, int source, double now) {
  if (!valid_row(t, row) || !text) return false;
  wick_state_row *r = &t->rows[row];
  if (r->read_only) return false;
  switch (r->kind) {
    case WICK_STATE_BOOL:
      if (word(text, "toggle")) *r->bool_var = !*r->bool_var;
      else if (word(text, "on") || word(text, "true") || word(text, "yes") || !strcmp(text, "1")) *r->bool_var = 1;
      else if (word(text, "off") || word(text, "false") || word(text, "no") || !strcmp(text, "0")) *r->bool_var = 0;
      else return false;
      break;
    case WICK_STATE_NUMBER: {
      double v;
      if (!read_number(text, &v)) return false;
      // Rounds to the nearest step counted from the minimum. With minimum 1 and step 0.5, 1.8 is
      // 1.6 steps up, which rounds to 2 and gives 2.0.
      if (r->step > 0) v = std::floor((v - r->minimum) / r->step + 0.5) * r->step + r->minimum;
      // Clamping follows snapping because the maximum need not lie on a step: with 0 to 10 and
      // step 4, "10" snaps to 12 and is brought back to 10.
      if (v < r->minimum) v = r->minimum;
      if (v > r->maximum) v = r->maximum;
      *r->number_var = (float)v;
      break;
    }
    case WICK_STATE_CHOICE: {
      int n = r->choice_count, i = *r->index_var;
      // Adding n before the last remainder copes with a negative index: with 3 choices, -5 gives
      // -2 + 3 + 1 = 2. These two words are tested before the names, so a choice called "next"
      // cannot be picked by name.
      if (word(text, "next")) {
        *r->index_var = ((i % n) + n + 1) % n;
        break;
      }
      // From index 0 of 3 this is 0 + 3 + 3 - 1 = 5, and 5 % 3 wraps round to 2.
      if (word(text, "prev")) {
        *r->index_var = ((i % n) + n + n - 1) % n;
        break;
      }
      int found = -1;
      for (int k = 0; k < n && found < 0; k++)
        if (r->choices[k] && word(text, r->choices[k])) found = k;
      double v;
      // A whole number is taken as a zero-based index only when no name matched, so a choice
      // actually named "2" wins over position 2.
      if (found < 0 && read_number(text, &v) && v == std::floor(v) && v >= 0 && v <= n - 1) found = (int)v;
      if (found < 0) return false;
      *r->index_var = found;
      break;
    }
    case WICK_STATE_TEXT: copy_cut(r->text_buf, r->text_cap, text); break;
  }
  // Recorded at once under its real source; otherwise the next scan would find the difference and
  // put it down to the program.
  record(t, row, source, now, true);
  // Logged even when the new value equals the old one, unlike the change record and its callback.
  if (source != WICK_STATE_PROGRAM && wick_flow_is_on()) log_change(t, row, source);
  return true;
}

void wick_state_scan(wick_state *t, double now) {
  if (!t) return;
  // Changes found here update the time and the counter but do not call on_change.
  for (int i = 0; i < t->count; i++) record(t, i, WICK_STATE_PROGRAM, now, false);
}

// Falls in a straight line from 1 at the change to 0 after kFlash seconds; 0.4 s after a change it
// is 0.75.
float wick_state_flash(const wick_state *t, int row, double now) {
  if (!valid_row(t, row) || t->rows[row].last_change < 0) return 0;
  double d = now - t->rows[row].last_change;
  if (d < 0 || d >= kFlash) return 0;
  return (float)(1.0 - d / kFlash);
}

// --- Commands --------------------------------------------------------------------------------

namespace {

// The length leaves out the terminator. Once over is set it stays set and later writes do nothing,
// so the code building an answer need not check each step.
struct out_buf {
  char *p;
  int cap;
  int len;
  bool over;
};

void put(out_buf *o, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void put(out_buf *o, const char *fmt, ...) {
  if (o->over) return;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(o->p + o->len, (size_t)(o->cap - o->len), fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, so a result equal to the space left means the last
  // character was lost to the terminator.
  if (n < 0 || n >= o->cap - o->len) {
    o->over = true;
    return;
  }
  o->len += n;
}

void put_quoted(out_buf *o, const char *text) {
  if (o->over) return;
  // Quoting needs room to spare; a text that does not fit makes the whole answer too long.
  int n = wick_ctl_json_quote(o->p + o->len, o->cap - o->len, text);
  if (n <= 0) {
    o->over = true;
    return;
  }
  o->len += n;
}

void put_value(out_buf *o, const wick_state_row *r) {
  switch (r->kind) {
    case WICK_STATE_BOOL: put(o, "%s", *r->bool_var ? "true" : "false"); break;
    case WICK_STATE_NUMBER: {
      double v = *r->number_var;
      // One decimal more than the panel shows. JSON has no infinity or NaN, so those are sent as
      // null.
      if (std::isfinite(v)) put(o, "%.*f", decimals(r) + 1, v);
      else put(o, "null");
      break;
    }
    case WICK_STATE_CHOICE: {
      const char *n = choice_name(r);
      put_quoted(o, n ? n : "");
      break;
    }
    case WICK_STATE_TEXT: {
      char tmp[4096];
      snprintf(tmp, sizeof tmp, "%.*s", r->text_cap, r->text_buf);
      put_quoted(o, tmp);
      break;
    }
  }
}

void put_g(out_buf *o, float v) {
  char t[32];
  wick_ctl_number_text(t, sizeof t, v, 6);
  put(o, "%s", t);
}

// Indexed by the row's kind, so the order must follow the kind values; the mask in put_row keeps
// the index within the four entries.
const char *kKinds[4] = {"bool", "number", "choice", "text"};

void put_row(out_buf *o, const wick_state_row *r) {
  put(o, "{\"key\":");
  put_quoted(o, r->key);
  put(o, ",\"label\":");
  put_quoted(o, r->label);
  put(o, ",\"group\":");
  put_quoted(o, r->group);
  put(o, ",\"kind\":\"%s\",\"value\":", kKinds[r->kind & 3]);
  put_value(o, r);
  if (r->kind == WICK_STATE_NUMBER) {
    put(o, ",\"min\":");
    put_g(o, r->minimum);
    put(o, ",\"max\":");
    put_g(o, r->maximum);
    put(o, ",\"step\":");
    put_g(o, r->step);
    if (r->unit && r->unit[0]) {
      put(o, ",\"unit\":");
      put_quoted(o, r->unit);
    }
  }
  if (r->kind == WICK_STATE_CHOICE) {
    put(o, ",\"choices\":[");
    for (int i = 0; i < r->choice_count; i++) {
      if (i) put(o, ",");
      // A null name is sent as an empty string rather than skipped, so positions in the list still
      // match the indexes a client can set.
      put_quoted(o, r->choices[i] ? r->choices[i] : "");
    }
    put(o, "]");
  }
  if (r->read_only) put(o, ",\"read_only\":true");
  if (r->destructive) put(o, ",\"destructive\":true");
  put(o, "}");
}

// Returns true because an error is still an answer to the command. The message goes in unescaped,
// so it must contain no quotes or backslashes. If even this does not fit, the output is left
// empty.
bool answer_error(char *out, int cap, const char *error) {
  if (cap > 0) {
    int n = snprintf(out, (size_t)cap, "{\"ok\":false,\"error\":\"%s\"}", error);
    if (n >= cap) out[0] = 0;
  }
  return true;
}

bool finish(out_buf *o) {
  // The error is written over the partial answer from its first byte, so a client does not receive
  // cut-off JSON.
  if (o->over) return answer_error(o->p, o->cap, "too long");
  return true;
}

}  // namespace

// False means the command is not one of the three handled here, or an argument is missing; every
// handled command returns true, failures included.
bool wick_state_handle(wick_state *t, const wick_ctl_cmd *cmd, double now, char *out, int cap) {
  if (!t || !cmd || !out || cap <= 0) return false;
  bool list = !strcmp(cmd->name, "state.list"), get = !strcmp(cmd->name, "state.get"),
       set = !strcmp(cmd->name, "state.set");
  if (!list && !get && !set) return false;
  out[0] = 0;
  out_buf o{out, cap, 0, false};
  if (list) {
    put(&o, "[");
    for (int i = 0; i < t->count; i++) {
      if (i) put(&o, ",");
      put_row(&o, &t->rows[i]);
    }
    put(&o, "]");
    return finish(&o);
  }
  char key[40];
  if (!wick_ctl_arg_string(cmd->args, "key", key, sizeof key)) return answer_error(out, cap, "no key");
  int row = wick_state_find(t, key);
  if (row < 0) return answer_error(out, cap, "no such key");
  wick_state_row *r = &t->rows[row];
  if (set) {
    // Static per thread to keep a buffer of this size off the stack.
    static thread_local char value[WICK_CTL_ARGS];
    if (!wick_ctl_arg_string(cmd->args, "value", value, sizeof value)) return answer_error(out, cap, "no value");
    if (r->read_only) return answer_error(out, cap, "read only");
    double confirm = 0;
    // A destructive row needs a "confirm" argument that reads as a non-zero number; a missing one
    // is treated like zero.
    if (r->destructive && !(wick_ctl_arg_number(cmd->args, "confirm", &confirm) && confirm != 0))
      return answer_error(out, cap, "confirm");
    if (!wick_state_set_text(t, row, value, WICK_STATE_SERVICE, now)) return answer_error(out, cap, "not a value for this");
  }
  // Get and set share this answer, so a set reports the value as stored after snapping and
  // clamping, not the text that was sent.
  put(&o, "{\"ok\":true,\"key\":");
  put_quoted(&o, r->key);
  put(&o, ",\"value\":");
  put_value(&o, r);
  put(&o, "}");
  return finish(&o);
}
