// Text field, buffer and editing: insertion with its character rules and limits, deletion, character
// and word steps, the key map, the event queue, line geometry and soft wrapping.
// Drawing, the pointer, focus and the input-method caret are in wick_field_view.cpp.
#include "kit/ui/wick_field.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "kit/draw/wick_text.h"
#include "kit/ui/wick_clipboard.h"

// ---- Storage ----

int32_t wick_field_cap(const wick_field *f) { return f->ext_buf ? f->ext_cap : WICK_FIELD_CAP; }
// An external buffer replaces the built-in one and brings its own capacity, so bytes and capacity
// must both be read through these accessors.
char *wick_field_bytes(wick_field *f) { return f->ext_buf ? f->ext_buf : f->buf; }
static const char *cbytes(const wick_field *f) { return f->ext_buf ? f->ext_buf : f->buf; }
int32_t *wick_field_lines(wick_field *f) { return f->ext_lines ? f->ext_lines : f->line_starts; }
int32_t wick_field_lines_cap(const wick_field *f) { return f->ext_lines ? f->ext_lines_cap : WICK_FIELD_MAX_LINES; }

static bool is_cont(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// Brings an offset into 0..len and back to the start of its character: in "aé", bytes 61 C3 A9,
// offset 2 becomes 1. The end of the text is accepted without looking at a byte.
static int32_t clamp_pos(const wick_field *f, int32_t p) {
  if (p < 0) p = 0;
  if (p > f->len) p = f->len;
  const char *s = cbytes(f);
  while (p > 0 && p < f->len && is_cont(s[p])) p--;
  return p;
}

static int32_t next_char(const wick_field *f, int32_t p) {
  if (p >= f->len) return f->len;
  const char *s = cbytes(f);
  p++;
  while (p < f->len && is_cont(s[p])) p++;
  return p;
}

static int32_t prev_char(const wick_field *f, int32_t p) {
  if (p <= 0) return 0;
  const char *s = cbytes(f);
  p--;
  while (p > 0 && is_cont(s[p])) p--;
  return p;
}

// ---- Events ----

void wick_field_queue(wick_field *f, int32_t ev) {
  // Several edits before the owner polls leave one CHANGED; another kind of event in between
  // starts a new one.
  if (ev == WICK_FIELD_EV_CHANGED && f->event_count > 0 && f->events[f->event_count - 1] == WICK_FIELD_EV_CHANGED)
    return;
  // When the queue is full the new event is dropped and the older ones keep their order.
  if (f->event_count >= WICK_FIELD_QUEUE) return;
  f->events[f->event_count++] = ev;
}

int32_t wick_field_pop_event(wick_field *f) {
  if (!f || f->event_count <= 0) return WICK_FIELD_EV_NONE;
  int32_t ev = f->events[0];
  std::memmove(f->events, f->events + 1, sizeof(int32_t) * (size_t)(f->event_count - 1));
  f->event_count--;
  return ev;
}

// ---- Buffer ----

void wick_field_init(wick_field *f, int multi_line) {
  if (!f) return;
  // This also clears the external buffers, the filter and max_chars, so they have to be set after
  // this call.
  std::memset((void *)f, 0, sizeof *f);
  f->multi_line = multi_line ? 1 : 0;
  f->preferred_x = -1;
  f->line_count = 1;
  // Differs from the zeroed changes count, so the first wick_field_wrap does its work.
  f->wrap_stamp = -1;
}

const char *wick_field_text(const wick_field *f) { return f ? cbytes(f) : ""; }

// Moves the tail with its NUL down over [a, b): cutting 1..3 from "hello" moves 3 bytes and leaves
// "hlo". Both offsets must be character boundaries. The new changes count makes the next wrap
// recompute; queuing CHANGED is left to the caller.
static bool delete_range(wick_field *f, int32_t a, int32_t b) {
  if (a >= b) return false;
  char *s = wick_field_bytes(f);
  std::memmove(s + a, s + b, (size_t)(f->len - b + 1));
  f->caret = f->anchor = a;
  f->len -= b - a;
  f->changes++;
  return true;
}

static bool delete_selection(wick_field *f) {
  int32_t lo, hi;
  if (!wick_field_selection(f, &lo, &hi)) return false;
  return delete_range(f, lo, hi);
}

// Deletes the selection, cleans the text character by character into a staging buffer, then opens
// the gap at the caret with a single move. Null counts as empty text, so it just deletes the
// selection.
int32_t wick_field_insert(wick_field *f, const char *text) {
  if (!f) return 0;
  if (!text) text = "";
  bool changed = delete_selection(f);
  const char *s = wick_field_bytes(f);
  int32_t chars = 0;
  // Counted in characters and after the deletion, so replaced text gives its room back under
  // max_chars.
  for (int32_t i = 0; i < f->len; i++) chars += !is_cont(s[i]);
  const int32_t cap = wick_field_cap(f);
  const int32_t limit = f->max_chars > 0 ? f->max_chars : cap;

  // Invalid input is stored as U+FFFD (three bytes for one), so stage up to three bytes per input byte.
  const size_t n = std::strlen(text);
  char stack[768];
  char *stage = stack;
  if (n * 3 + 1 > sizeof stack) {
    stage = (char *)std::malloc(n * 3 + 1);
    if (!stage) {
      if (changed) f->reveal = true;
      return 0;
    }
  }
  int32_t staged = 0;
  for (int pos = 0; pos < (int)n;) {
    const int start = pos;
    unsigned cp = wick_utf8_decode(text, (int)n, &pos);
    // Dropping CR turns CRLF into LF. Tab, and LF in a single-line field, become spaces before the
    // filter sees them.
    if (cp == 13 || (cp <= 31 && cp != 9 && cp != 10) || cp == 127) continue;
    if (cp == 9 || (cp == 10 && !f->multi_line)) cp = ' ';
    if (f->filter && !f->filter(cp, f->filter_user)) continue;
    const char *bytes = text + start;
    int32_t size = pos - start;
    if (cp == 0xFFFD) bytes = "\xEF\xBF\xBD", size = 3;  // also where the input was not UTF-8
    if (cp == ' ' || cp == 10) bytes = cp == ' ' ? " " : "\n", size = 1;
    // The >= keeps a byte for the NUL: with a capacity of 8, at most 7 bytes are stored. Stopping
    // here, rather than skipping, keeps a shorter character further on from slipping in after the
    // cut.
    if (chars >= limit || f->len + staged + size >= cap) break;
    std::memcpy(stage + staged, bytes, (size_t)size);
    staged += size;
    chars++;
  }
  if (staged > 0) {
    char *b = wick_field_bytes(f);
    std::memmove(b + f->caret + staged, b + f->caret, (size_t)(f->len - f->caret + 1));
    std::memcpy(b + f->caret, stage, (size_t)staged);
    f->len += staged;
    f->caret += staged;
    changed = true;
  }
  if (stage != stack) std::free(stage);
  f->anchor = f->caret;
  f->preferred_x = -1;
  f->reveal = true;
  // A deleted selection counts as a change even when no new character was accepted.
  if (changed) {
    f->changes++;
    f->invalid = false;
    wick_field_queue(f, WICK_FIELD_EV_CHANGED);
  }
  return f->caret;
}

void wick_field_set_text(wick_field *f, const char *text) {
  if (!f) return;
  wick_field_bytes(f)[0] = 0;
  f->len = 0;
  // Counted here as well, since inserting empty text would not count and the old wrap would stay
  // in use.
  f->changes++;
  f->caret = f->anchor = 0;
  wick_field_insert(f, text);
  // Setting text from code reports nothing: this discards the CHANGED just queued along with any
  // events still waiting.
  f->event_count = 0;
  f->scroll_x = f->scroll_y = 0;
}

void wick_field_set_selection(wick_field *f, int32_t anchor, int32_t caret) {
  if (!f) return;
  f->anchor = clamp_pos(f, anchor);
  f->caret = clamp_pos(f, caret);
  f->preferred_x = -1;
  f->reveal = true;
}

bool wick_field_selection(const wick_field *f, int32_t *lo, int32_t *hi) {
  int32_t a = f ? f->anchor : 0, c = f ? f->caret : 0;
  if (lo) *lo = a < c ? a : c;
  if (hi) *hi = a < c ? c : a;
  return a != c;
}

// ---- Words ----

bool wick_field_is_word_at(const wick_field *f, int32_t p) {
  if (p < 0 || p >= f->len) return false;
  // Masked text acts as one word, so word steps run to its ends without showing where its words
  // are.
  if (f->masked) return true;
  // Bytes from 0x80 up count as word characters, so accented letters do not split a word.
  unsigned char c = (unsigned char)cbytes(f)[p];
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

// Skips separators, then the word before them: in "foo, bar", 8 goes to 5 and 5 goes to 0.
int32_t wick_field_word_left(const wick_field *f, int32_t p) {
  if (f->masked) return 0;
  p = clamp_pos(f, p);
  while (p > 0 && !wick_field_is_word_at(f, prev_char(f, p))) p = prev_char(f, p);
  while (p > 0 && wick_field_is_word_at(f, prev_char(f, p))) p = prev_char(f, p);
  return p;
}

// Stops at the end of a word rather than its start: in "foo, bar", 0 goes to 3 and 3 goes to 8.
int32_t wick_field_word_right(const wick_field *f, int32_t p) {
  if (f->masked) return f->len;
  p = clamp_pos(f, p);
  while (p < f->len && !wick_field_is_word_at(f, p)) p = next_char(f, p);
  while (p < f->len && wick_field_is_word_at(f, p)) p = next_char(f, p);
  return p;
}

// ---- Line geometry ----

float wick_field_width(wick_field *f, int32_t a, int32_t b) {
  // The callback is stored by wick_field_wrap, so before the first wrap the width is 0.
  if (!f->measure || b <= a) return 0;
  return f->measure(cbytes(f) + a, b - a, f->measure_user);
}

// A position at a wrap point belongs to the line that starts there, not to the one it ends.
int32_t wick_field_line_of(const wick_field *f, int32_t p) {
  const int32_t *lines = f->ext_lines ? f->ext_lines : f->line_starts;
  int32_t line = 0;
  for (int32_t i = 1; i < f->line_count; i++)
    if (lines[i] <= p) line = i;
  return line;
}

// The start of the next line already belongs to that line, so the newline or space before it is
// stepped over to keep the caret on this one.
int32_t wick_field_line_end(wick_field *f, int32_t line) {
  const int32_t *lines = wick_field_lines(f);
  const int32_t start = lines[line];
  int32_t end = line + 1 < f->line_count ? lines[line + 1] : f->len;
  const char *s = cbytes(f);
  if (end != start && end > 0 && (s[end - 1] == '\n' || s[end - 1] == ' ')) end--;
  return end;
}

// Compares x with the midpoint of each character, so the caret lands on the nearer side. With 10
// px characters, x 14 passes the midpoint 5 and stops before 15, giving one character from the
// line start.
int32_t wick_field_pos_at_x(wick_field *f, int32_t line, float x) {
  const int32_t start = wick_field_lines(f)[line], end = wick_field_line_end(f, line);
  int32_t p = start;
  while (p < end) {
    int32_t q = next_char(f, p);
    if (q > end) q = end;
    float w0 = wick_field_width(f, start, p), w1 = wick_field_width(f, start, q);
    if ((w0 + w1) / 2 > x) break;
    p = q;
  }
  return p;
}

void wick_field_wrap(wick_field *f, float width, wick_field_measure_fn measure, void *measure_user) {
  if (!f) return;
  f->measure = measure;
  f->measure_user = measure_user;
  if (f->changes == f->wrap_stamp && width == f->wrap_width) return;
  f->wrap_width = width;
  f->wrap_stamp = f->changes;
  f->line_count = 1;
  int32_t *lines = wick_field_lines(f);
  const int32_t cap = wick_field_lines_cap(f);
  lines[0] = 0;
  if (!f->multi_line || f->len == 0 || cap < 1) return;
  const char *s = cbytes(f);
  // g is the start of the current line, h the place after its last space or -1 when it has none,
  // and p the scan position.
  int32_t g = 0, h = -1, p = 0;
  auto new_line = [&](int32_t at) {
    // With the line table full, the rest of the text stays on the last line.
    if (f->line_count >= cap) return false;
    lines[f->line_count++] = at;
    g = at;
    h = -1;
    return true;
  };
  while (p < f->len) {
    if (s[p] == '\n') {
      if (!new_line(p + 1)) return;
      p++;
      continue;
    }
    // Spaces are passed without measuring, so trailing ones may hang over the edge.
    if (s[p] == ' ') {
      p++;
      h = p;
      continue;
    }
    int32_t e = p;
    while (e < f->len && s[e] != ' ' && s[e] != '\n') e++;
    if (wick_field_width(f, g, e) <= width) {
      p = e;
      continue;
    }
    // Breaks after the last space and looks at the word again on its new line. With 10 px
    // characters and width 50, "abc defg" gives line starts 0 and 4.
    if (h > g) {
      if (!new_line(h)) return;
      p = h;
      continue;
    }
    // The word alone is too wide: break it by characters, never before the line's first character.
    int32_t q = next_char(f, g);
    while (q < e && wick_field_width(f, g, next_char(f, q)) <= width) q = next_char(f, q);
    // Nothing is left to break off, as when a single character is wider than the field. It stays
    // on this line and the scan goes on.
    if (q >= e) {
      p = e;
      continue;
    }
    if (!new_line(q)) return;
    p = q;
  }
}

float wick_field_measure_callback(const char *text, int32_t n, void *user) {
  wick_field *f = (wick_field *)user;
  if (!f || !text || n <= 0) return 0;
  if (f->masked) {
    int32_t chars = 0;
    for (int32_t i = 0; i < n; i++) chars += !is_cont(text[i]);
    return 10.0f * chars;
  }
  char stack[4096];
  char *copy = stack;
  if ((size_t)n + 1 > sizeof stack) {
    copy = (char *)std::malloc((size_t)n + 1);
    if (!copy) return 0;
  }
  std::memcpy(copy, text, (size_t)n);
  copy[n] = 0;
  float w = 0;
  if (f->text_sys) {
    wick_text_measure(f->text_sys, f->painter, f->multi_line ? WICK_TEXT_BODY : WICK_TEXT_MONO, copy,
                      f->multi_line ? 14.0f : 13.0f, 400, &w, nullptr);
  } else {
    w = wick_draw_pixel_text_width(nullptr, copy, 1);
  }
  if (copy != stack) std::free(copy);
  return w;
}

// ---- Keys ----

// The selection onto the clipboard; false when there was nothing to copy or the clipboard refused it.
static bool copy_selection(wick_field *f) {
  int32_t lo, hi;
  if (f->masked || !wick_field_selection(f, &lo, &hi)) return false;
  char *copy = (char *)std::malloc((size_t)(hi - lo) + 1);
  if (!copy) return false;
  std::memcpy(copy, cbytes(f) + lo, (size_t)(hi - lo));
  copy[hi - lo] = 0;
  bool ok = wick_clipboard_set(copy);
  std::free(copy);
  return ok;
}

// Forgets preferred_x, so the next Up or Down measures the column anew. Keeping the anchor extends
// the selection.
static void move_caret(wick_field *f, int32_t to, bool keep_anchor) {
  f->caret = clamp_pos(f, to);
  if (!keep_anchor) f->anchor = f->caret;
  f->preferred_x = -1;
  f->reveal = true;
}

// Uses the lines of the last wick_field_wrap. preferred_x is taken at the first vertical step and
// kept for the following ones, so passing a short line does not lose the column. Past the first or
// last line, and in a single-line field, the caret goes to the start or end of the text.
static void move_line(wick_field *f, int dir, bool keep_anchor) {
  const int32_t line = wick_field_line_of(f, f->caret);
  const int32_t target = line + dir;
  if (f->multi_line && target >= 0 && target < f->line_count) {
    if (f->preferred_x < 0) f->preferred_x = wick_field_width(f, wick_field_lines(f)[line], f->caret);
    f->caret = wick_field_pos_at_x(f, target, f->preferred_x);
  } else {
    f->caret = dir < 0 ? 0 : f->len;
    f->preferred_x = -1;
  }
  if (!keep_anchor) f->anchor = f->caret;
  f->reveal = true;
}

// Backspace and Delete: the selection, else the character or word before or after the caret.
// A key that removes nothing queues nothing.
static void erase(wick_field *f, bool backward, bool word) {
  bool changed = delete_selection(f);
  if (!changed) {
    if (backward) {
      int32_t from = word ? wick_field_word_left(f, f->caret) : prev_char(f, f->caret);
      changed = delete_range(f, from, f->caret);
    } else {
      int32_t to = word ? wick_field_word_right(f, f->caret) : next_char(f, f->caret);
      changed = delete_range(f, f->caret, to);
    }
  }
  f->preferred_x = -1;
  f->invalid = false;
  f->reveal = true;
  if (changed) wick_field_queue(f, WICK_FIELD_EV_CHANGED);
}

static void key_down(wick_field *f, const SDL_KeyboardEvent &k) {
  const bool shift = (k.keysym.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  int32_t lo, hi;
  const bool has_sel = wick_field_selection(f, &lo, &hi);
  switch (k.keysym.sym) {
    case SDLK_BACKSPACE: erase(f, true, ctrl); break;
    case SDLK_DELETE: erase(f, false, ctrl); break;
    case SDLK_TAB: wick_field_queue(f, shift ? WICK_FIELD_EV_PREV : WICK_FIELD_EV_NEXT); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (f->multi_line && !ctrl) wick_field_insert(f, "\n");
      else wick_field_queue(f, WICK_FIELD_EV_SUBMIT);
      break;
    case SDLK_ESCAPE: wick_field_queue(f, WICK_FIELD_EV_CANCEL); break;
    case SDLK_HOME:
      move_caret(f, (f->multi_line && !ctrl) ? wick_field_lines(f)[wick_field_line_of(f, f->caret)] : 0, shift);
      break;
    case SDLK_END:
      move_caret(f, (f->multi_line && !ctrl) ? wick_field_line_end(f, wick_field_line_of(f, f->caret)) : f->len,
                 shift);
      break;
    case SDLK_LEFT:
      // An unshifted arrow with a selection collapses it to the end on that side instead of
      // stepping.
      if (shift || !has_sel) move_caret(f, ctrl ? wick_field_word_left(f, f->caret) : prev_char(f, f->caret), shift);
      else move_caret(f, lo, false);
      break;
    case SDLK_RIGHT:
      if (shift || !has_sel) move_caret(f, ctrl ? wick_field_word_right(f, f->caret) : next_char(f, f->caret), shift);
      else move_caret(f, hi, false);
      break;
    case SDLK_UP: move_line(f, -1, shift); break;
    case SDLK_DOWN: move_line(f, +1, shift); break;
    case SDLK_a:
      // Plain letters do nothing here, because typed text arrives as SDL_TEXTINPUT.
      if (ctrl) {
        f->caret = f->len;
        f->anchor = 0;
        f->reveal = true;
      }
      break;
    case SDLK_c:
      if (ctrl) copy_selection(f);
      break;
    case SDLK_v:
      if (ctrl) {
        if (char *text = wick_clipboard_get()) {
          wick_field_insert(f, text);
          std::free(text);
        }
      }
      break;
    case SDLK_x:
      // The cut text is deleted only once the clipboard holds it (a masked field copies nothing and
      // simply deletes).
      if (ctrl && has_sel && (f->masked || copy_selection(f))) {
        delete_selection(f);
        f->reveal = true;
        // delete_selection queues nothing itself, so the change is reported here.
        wick_field_queue(f, WICK_FIELD_EV_CHANGED);
      }
      break;
    default: break;
  }
}

// True means the event was consumed. A focused field consumes every key press and release, even
// for keys it has no use for.
bool wick_field_handle_key(wick_field *f, const SDL_Event *e, double now) {
  if (!f || !e || !f->focused) return false;
  switch (e->type) {
    case SDL_KEYDOWN:
      // A time of 0, as wick_field_key_callback passes, means unknown, and the blink then restarts
      // from the last known time.
      if (now > 0) f->last_time = now;
      f->blink_start = f->last_time;
      key_down(f, e->key);
      return true;
    case SDL_KEYUP:
    case SDL_TEXTEDITING: return true;
    case SDL_TEXTINPUT:
      wick_field_insert(f, e->text.text);
      f->blink_start = f->last_time;
      return true;
    default: return false;
  }
}

bool wick_field_key_callback(const SDL_Event *e, void *user) {
  return wick_field_handle_key((wick_field *)user, e, 0);
}
