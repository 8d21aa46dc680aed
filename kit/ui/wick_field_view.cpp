// Text field, drawing, caret and focus: the focus stack over the key capture, pointer presses, drags and
// multiple clicks, scrolling the caret into view, drawing, and the input-method caret rectangle.
#include <SDL.h>

#include <cmath>
#include <cstring>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/draw/wick_text.h"
#include "kit/ui/wick_field.h"
#include "kit/ui/wick_field_internal.h"

// Geometry of the field (logical units).
static constexpr float k_inset = 6;      // text from the rect's left (and top in multi-line)
// The clip sits 2 units inside the rect while text starts at 6, so scrolled text may run up to 4
// units into its margin before it is cut.
static constexpr float k_clip_inset = 2;
static constexpr int k_stack_max = 4;

// ---- Focus stack ----

static wick_field *g_stack[k_stack_max];
// Entries 0 to count - 1 are live, newest last. The pointers are not owned, so a field has to
// leave the stack before its memory goes away.
static int g_stack_count;

// Where input methods are told the caret is. One per thread, like the system caret it stands for.
static thread_local wick_field_ime g_ime;

const wick_field_ime *wick_field_ime_state(void) { return &g_ime; }
int wick_field_focus_depth(void) { return g_stack_count; }
wick_field *wick_field_focus_at(int i) { return (i >= 0 && i < g_stack_count) ? g_stack[i] : nullptr; }

// Compacts the array in place and keeps the order of the rest; a field that isn't on the stack
// changes nothing.
static void stack_remove(wick_field *f) {
  int j = 0;
  for (int i = 0; i < g_stack_count; i++)
    if (g_stack[i] != f) g_stack[j++] = g_stack[i];
  g_stack_count = j;
}

// Removing first keeps a field from appearing twice. On a full stack the oldest entry gives way:
// pushing E onto A B C D leaves B C D E.
static void stack_push(wick_field *f) {
  stack_remove(f);
  if (g_stack_count == k_stack_max) {
    std::memmove(g_stack, g_stack + 1, sizeof(g_stack[0]) * (k_stack_max - 1));
    g_stack_count--;
  }
  g_stack[g_stack_count++] = f;
}

// The capture's owner is an untyped pointer that may belong to another kind of widget. The cast is
// valid only when the registered callback is the field's own, hence the test.
static wick_field *capture_field(void) {
  return wick_key_is_owner_fn(wick_field_key_callback) ? (wick_field *)wick_key_owner() : nullptr;
}

// The field that loses the capture goes onto the stack with its focused flag still set; that flag
// is how wick_field_blur later knows it is still waiting. The field gaining focus leaves the
// stack, because it is now the owner rather than a waiter.
void wick_field_focus(wick_field *f, bool select_all, double now) {
  if (!f) return;
  wick_field *owner = capture_field();
  if (owner && owner != f && owner->focused) stack_push(owner);
  stack_remove(f);
  f->focused = true;
  f->blink_start = f->last_time = now;
  if (select_all) {
    f->caret = f->len;
    f->anchor = 0;
  } else {
    f->anchor = f->caret;
  }
  f->reveal = true;
  wick_key_grab(f, wick_field_key_callback, f);
}

static void ime_clear(void) { g_ime.window = nullptr; }

// Takes the field off the stack even when it is not focused. If it held the capture, the newest
// waiting field gets it: after A then B take focus, the stack holds A, and blurring B pops A and
// grabs the keys for it.
void wick_field_blur(wick_field *f) {
  if (!f) return;
  stack_remove(f);
  if (!f->focused) return;
  // Read before the release below, since afterwards there is no telling whether this field was the
  // owner. A field blurred while merely waiting must not hand the capture to somebody else.
  void *owner = wick_key_owner();
  f->anchor = f->caret;
  f->focused = false;
  f->mouse_selecting = false;
  if (g_ime.window) ime_clear();
  wick_key_release(f);
  if (owner != f) return;
  while (g_stack_count > 0) {
    wick_field *next = g_stack[--g_stack_count];
    // A waiting field whose focused flag has been cleared is dropped, and the search goes on to
    // the next older one.
    if (!next->focused) continue;
    // No current time is passed in here, so the last time that field saw starts its blink.
    next->blink_start = next->last_time;
    next->reveal = true;
    wick_key_grab(next, wick_field_key_callback, next);
    break;
  }
}

// For an unfocused field wick_field_blur returns before releasing, so the release is repeated to
// cover a capture held without the flag.
void wick_field_forget(wick_field *f) {
  if (!f) return;
  wick_field_blur(f);
  stack_remove(f);
  wick_key_release(f);
}

// ---- Pointer ----

static bool inside(const wick_field *f, float x, float y) {
  // Uses the rect of the last draw, so a press is judged by what was on screen. The right and
  // bottom edges are outside.
  return x >= f->rect[0] && y >= f->rect[1] && x < f->rect[0] + f->rect[2] && y < f->rect[1] + f->rect[3];
}

static int32_t pos_under(wick_field *f, float x, float y) {
  int32_t line = 0;
  if (f->multi_line && f->line_height > 0) {
    line = (int32_t)((y - f->rect[1] - k_inset + f->scroll_y) / f->line_height);
    // Above the first line means the start of the text, below the last one its end.
    if (line < 0) return 0;
    if (line >= f->line_count) return f->len;
  }
  float lx = x - f->rect[0] - k_inset + f->scroll_x;
  return wick_field_pos_at_x(f, line, lx < 0 ? 0 : lx);
}

// Grows the selection from p to each side on its own. With p = 3 in "foo bar", the space at 3
// leaves the end alone, while the "o" before it sends the start to the left word edge. With no
// word character on either side the selection is empty.
static void select_word(wick_field *f, int32_t p) {
  int32_t end = p, start = p;
  if (p < f->len && wick_field_is_word_at(f, p)) end = wick_field_word_right(f, p);
  if (p > 0) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so that the test below looks at a
    // character start and not at the middle of one.
    int32_t q = p - 1;
    const char *s = wick_field_text(f);
    while (q > 0 && ((unsigned char)s[q] & 0xC0) == 0x80) q--;
    if (wick_field_is_word_at(f, q)) start = wick_field_word_left(f, p);
  }
  f->anchor = start;
  f->caret = end;
}

// Returns true when the field used the event. Pointer coordinates are in the same logical units as
// the drawn rect.
bool wick_field_handle_event(wick_field *f, const SDL_Event *e, float x, float y, double now) {
  if (!f || !e) return false;
  f->last_time = now;
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT: return f->focused && wick_field_handle_key(f, e, now);
    case SDL_MOUSEMOTION:
      // There is no check against the rect, so a drag goes on outside the field. The anchor stays
      // where the press put it and just the caret follows.
      if (!f->mouse_selecting) return false;
      f->caret = pos_under(f, x, y);
      f->preferred_x = -1;
      f->reveal = true;
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // A press outside ends the focus but returns false, so whatever lies under the pointer can
      // still act on it.
      if (!inside(f, x, y)) {
        if (f->focused) {
          wick_field_blur(f);
          wick_field_queue(f, WICK_FIELD_EV_BLURRED);
        }
        return false;
      }
      // Other buttons are consumed inside the field without moving the caret or taking focus.
      if (e->button.button != SDL_BUTTON_LEFT) return true;
      // Skipped for a field that already owns the keys, because focusing collapses the selection
      // and a Shift+click would lose the anchor it is meant to extend from.
      if (!(f->focused && wick_key_owner() == f)) wick_field_focus(f, false, now);
      f->blink_start = now;
      {
        const int32_t p = pos_under(f, x, y);
        // Only a single click starts a drag; after a double or triple click, moving the pointer
        // leaves the selection as it is.
        if (e->button.clicks <= 1) {
          f->caret = p;
          if (!(SDL_GetModState() & KMOD_SHIFT)) f->anchor = p;
          f->mouse_selecting = true;
        } else if (e->button.clicks == 2) {
          select_word(f, p);
        } else if (f->multi_line) {
          // A third click takes one line of the wrapped table, not the whole paragraph; a
          // single-line field selects all its text instead.
          int32_t line = wick_field_line_of(f, p);
          f->anchor = wick_field_lines(f)[line];
          f->caret = wick_field_line_end(f, line);
        } else {
          f->anchor = 0;
          f->caret = f->len;
        }
      }
      f->preferred_x = -1;
      f->reveal = true;
      return true;
    case SDL_MOUSEBUTTONUP:
      if (!f->mouse_selecting) return false;
      f->mouse_selecting = false;
      return true;
    case SDL_MOUSEWHEEL:
      if (!f->multi_line || !inside(f, x, y)) return false;
      // Three lines per wheel step. The value may run out of range here, and the next draw clamps
      // it. reveal is left alone, otherwise that draw would jump back to the caret.
      f->scroll_y -= (float)e->wheel.y * f->line_height * 3;
      return true;
    default: return false;
  }
}

// ---- Drawing ----

const wick_field_style *wick_field_default_style(void) {
  // Built on the first call and kept, so it holds the palette colours of that moment.
  static wick_field_style s;
  static bool made = false;
  if (!made) {
    const wick_color *pal = wick_theme_palette();
    wick_color fg = pal[7], mid = pal[2];
    auto alpha = [](wick_color c, float a) { return wick_color{c.r, c.g, c.b, a}; };
    // Positional, in the order of wick_field_style: bg, fg, hint, border, border_hover,
    // border_focus, border_invalid, selection.
    s = wick_field_style{{0.03f, 0.033f, 0.04f, 1}, fg,  alpha(fg, 0.3f), alpha(fg, 0.16f), alpha(fg, 0.4f),
                         mid,                       pal[9], alpha(mid, 0.35f)};
    made = true;
  }
  return &s;
}

// Whole device pixels, as the input method is told them.
static int whole(float v) { return (int)(v + 0.5f); }

// Converts the caret to device pixels and calls SDL only when the window, height or position
// differs from the record, so a still caret costs nothing per frame.
static void place_ime(wick_field *f, wick_painter *p, float caret_x, float caret_y) {
  SDL_Window *win = SDL_GetKeyboardFocus();
  if (!win) {
    // With the record emptied, the next call that finds a window reports the caret again, even at
    // an unchanged position.
    ime_clear();
    return;
  }
  const float s = wick_draw_scale(p);
  float ox = 0, oy = 0;
  wick_draw_get_origin(p, &ox, &oy);
  int x = whole(caret_x * s + ox), y = whole(caret_y * s + oy);
  int h = whole((f->line_height - 2) * s);
  if (h < 1) h = 1;
  if (g_ime.window == win && g_ime.h == h) {
    if (x == g_ime.x && y == g_ime.y) return;
  } else {
    g_ime.window = win;
    g_ime.h = h;
  }
  g_ime.x = x;
  g_ime.y = y;
  g_ime.moves++;
  // SDL takes window coordinates; the renderer may draw at a higher density than the window.
  float kx = 1, ky = 1;
  int ww = 0, wh = 0, rw = 0, rh = 0;
  SDL_Renderer *r = SDL_GetRenderer(win);
  SDL_GetWindowSize(win, &ww, &wh);
  // For a window 800 wide with 1600 pixels of output the factor is 0.5, so device x 300 is
  // reported as 150. Without a renderer both factors stay 1.
  if (r && SDL_GetRendererOutputSize(r, &rw, &rh) == 0 && rw > 0 && rh > 0) kx = (float)ww / rw, ky = (float)wh / rh;
  int w = (int)s < 1 ? 1 : (int)s;
  SDL_Rect rect{whole(x * kx), whole(y * ky), whole(w * kx) < 1 ? 1 : whole(w * kx), whole(h * ky) < 1 ? 1 : whole(h * ky)};
  SDL_SetTextInputRect(&rect);
}

// Lays out, scrolls and paints in one pass. The order matters: rect and line height first, then
// wrapping, then the caret's line and x, then scrolling, and painting last.
void wick_field_draw(wick_painter *p, wick_text *text, wick_field *f, const wick_rect *rect,
                     const wick_field_style *style, bool hovered, double now, bool instant) {
  if (!p || !f || !rect) return;
  const wick_field_style *st = style ? style : wick_field_default_style();
  const bool multi = f->multi_line != 0;
  const int kind = multi ? WICK_TEXT_BODY : WICK_TEXT_MONO;
  const float size = multi ? 14.0f : 13.0f;

  f->last_time = now;
  // Stored before wrapping, because the measuring callback receives nothing but the field.
  f->text_sys = text;
  f->painter = p;
  f->rect[0] = rect->x, f->rect[1] = rect->y, f->rect[2] = rect->w, f->rect[3] = rect->h;

  if (text) {
    float w, h;
    wick_text_measure(text, p, kind, "Ag", size, 400, &w, &h);
    f->line_height = h > 0 ? h + (multi ? 3.0f : 0.0f) : 16.0f;
  } else {
    f->line_height = 9.0f + (multi ? 3.0f : 0.0f);
  }
  const float lh = f->line_height;
  // 12 is the 6-unit inset on both sides. The line lookups below depend on the table this fills.
  wick_field_wrap(f, rect->w - 12, wick_field_measure_callback, f);
  // Covers a quarter of the remaining distance per draw (0, 0.25, 0.44 and so on); instant jumps
  // to the end value.
  f->hover += ((hovered ? 1.0f : 0.0f) - f->hover) * (instant ? 1.0f : 0.25f);
  wick_hit_add(rect, WICK_HIT_TEXT);

  // Scroll the caret into view.
  const int32_t caret_line = wick_field_line_of(f, f->caret);
  const int32_t *lines = wick_field_lines(f);
  const float caret_x = wick_field_width(f, lines[caret_line], f->caret);
  if (multi) {
    const float V = rect->h - 12;
    if (f->reveal) {
      if ((caret_line + 1) * lh - f->scroll_y > V) f->scroll_y = (caret_line + 1) * lh - V;
      if (caret_line * lh - f->scroll_y < 0) f->scroll_y = caret_line * lh;
    }
    // The upper limit comes before zero: two 20-unit lines in a height of 100 give -60, which the
    // next line turns into 0.
    if (f->scroll_y > f->line_count * lh - V) f->scroll_y = f->line_count * lh - V;
    if (f->scroll_y < 0) f->scroll_y = 0;
  } else {
    const float W = rect->w - 12;
    if (f->reveal) {
      // Leaves 2 units at the right edge so a caret at the end of the text stays visible.
      if (caret_x - f->scroll_x > W - 2) f->scroll_x = caret_x - W + 2;
      if (caret_x - f->scroll_x < 0) f->scroll_x = caret_x;
    }
    // Text that fits again, for instance after deleting, goes back to the left edge.
    if (wick_field_width(f, 0, f->len) <= W) f->scroll_x = 0;
  }
  f->reveal = false;

  wick_draw_rect(p, rect->x, rect->y, rect->w, rect->h, &st->bg);

  wick_rect prev;
  const bool had_clip = wick_draw_get_clip(p, &prev);
  wick_rect clip{rect->x + k_clip_inset, rect->y + k_clip_inset, rect->w - 2 * k_clip_inset, rect->h - 2 * k_clip_inset};
  // Intersected with the caller's clip so a field in a scrolled panel can't paint outside it; with
  // no overlap the size becomes 0, not negative.
  if (had_clip) {
    float x0 = std::fmax(clip.x, prev.x), y0 = std::fmax(clip.y, prev.y);
    float x1 = std::fmin(clip.x + clip.w, prev.x + prev.w), y1 = std::fmin(clip.y + clip.h, prev.y + prev.h);
    clip = wick_rect{x0, y0, x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
  }
  wick_draw_set_clip(p, &clip);

  const float origin_y = multi ? rect->y + k_inset - f->scroll_y : rect->y + (rect->h - lh) / 2;
  const float text_x = rect->x + k_inset - f->scroll_x;
  if (f->len == 0 && f->placeholder && *f->placeholder && text)
    wick_text_draw(text, p, kind, f->placeholder, rect->x + k_inset, origin_y, size, 400, &st->hint, 0);

  int32_t first = 0, last = 0;
  if (multi && lh > 0) {
    const float V = rect->h - 12;
    first = (int32_t)(f->scroll_y / lh);
    last = (int32_t)((f->scroll_y + V) / lh) + 1;
    if (last > f->line_count - 1) last = f->line_count - 1;
  }
  int32_t lo, hi;
  const bool sel = f->focused && wick_field_selection(f, &lo, &hi);
  const char *bytes = wick_field_text(f);
  char line_buf[4096];
  for (int32_t i = first; i <= last; i++) {
    const int32_t s = lines[i], n = wick_field_line_end(f, i);
    const float y = origin_y + i * lh;
    if (sel && s < hi && n >= lo) {
      float x0 = wick_field_width(f, s, lo > s ? lo : s);
      float x1 = wick_field_width(f, s, hi < n ? hi : n);
      // When the selection runs past the end of a line, 4 extra units stand for the break, which
      // also makes a selected empty line visible.
      if (hi > n && i < f->line_count - 1) x1 += 4;
      if (x0 < x1) wick_draw_rect(p, text_x + x0, y, x1 - x0, lh, &st->selection);
    }
    // One square per character, not per byte: continuation bytes are skipped, so the text itself
    // is not drawn.
    if (f->masked) {
      int k = 0;
      for (int32_t b = s; b < n; b++)
        if (((unsigned char)bytes[b] & 0xC0) != 0x80)
          wick_draw_rect(p, text_x + 2 + 10.0f * k++, y + (lh - 6) / 2, 6, 6, &st->fg);
    } else if (n > s) {
      int32_t count = n - s > 4095 ? 4095 : n - s;
      std::memcpy(line_buf, bytes + s, (size_t)count);
      line_buf[count] = 0;
      if (text) wick_text_draw(text, p, kind, line_buf, text_x, y, size, 400, &st->fg, 0);
      else wick_draw_pixel_text(p, line_buf, text_x, y, 1, &st->fg, 0);
    }
  }

  void *owner = wick_key_owner();
  const float caret_y = origin_y + caret_line * lh + 1;
  // The input method is also told the position when nobody holds the capture, while the visible
  // caret needs this field to own it.
  if (f->focused && (owner == f || owner == nullptr)) place_ime(f, p, text_x + caret_x, caret_y);
  // A one-second cycle, visible in its first half: 1.7 s after blink_start the caret is hidden.
  // With instant it is steady.
  if (f->focused && owner == f && (instant || std::fmod(now - f->blink_start, 1.0) < 0.5))
    wick_draw_rect(p, text_x + caret_x - 0.5f, caret_y, 1.5f, lh - 2, &st->fg);

  // Restored before the outline, which lies on the rect's edge and would be cut off by the inset
  // clip.
  wick_draw_set_clip(p, had_clip ? &prev : nullptr);

  wick_color border;
  // An invalid field shows that colour even when focused, and focus in turn beats the hover blend.
  if (f->invalid) {
    border = st->border_invalid;
  } else if (f->focused) {
    border = st->border_focus;
  } else {
    const wick_color &a = st->border, &b = st->border_hover;
    const float t = f->hover;
    border = wick_color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
  wick_draw_rect_outline(p, rect->x, rect->y, rect->w, rect->h, 1, &border);
}
