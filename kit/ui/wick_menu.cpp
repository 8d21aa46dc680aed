// Popup menu. Sections: rows and lists / opening / hover intent and submenus / events / layout
// and drawing.
#include "kit/ui/wick_menu.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/draw/wick_dissolve.h"
#include "kit/draw/wick_hit.h"

namespace {

// The layout code and the pointer tests both assume fixed row heights: row r of a panel starts at
// panel y + PAD + ROW_H * r, and row_in divides by ROW_H to invert that. Drawing, hit rectangles
// and submenu placement repeat the formula, so they must change together.
constexpr float ROW_H = 28.0f;
constexpr float PAD = 4.0f;
constexpr float EDGE = 6.0f;  // panels stay this far inside the bounds
constexpr float KEYS_H = 19.0f;
constexpr double HOVER_INTENT = 0.22;
// Equals the 12 steps of 0.02 s in closing_level, so wick_menu_draw stops drawing a closed menu
// just as its level reaches 0. Change both together.
constexpr double FADE_OUT = 0.24;
// A hover_time far in the future: now - hover_time stays hugely negative, so a row reached by
// keyboard never opens or closes a submenu by waiting. The next pointer motion over the top level
// sees hover_time > now and restarts the clock.
constexpr double KEYBOARD_HOVER = 1e18;

// ---- Rows and lists ----

// Up to 24 item indices: the top level or one submenu.
struct row_list {
  int32_t idx[WICK_MENU_LIST_MAX];
  int n;
};

// A parent is recognised by position alone: a top-level row directly followed by a child row. A
// child is never a parent, so there is one submenu level at most.
bool is_parent(const wick_menu *m, int i) {
  return i >= 0 && i < m->count && !m->items[i].child && i + 1 < m->count && m->items[i + 1].child;
}

bool enabled(const wick_menu *m, int i) { return i >= 0 && i < m->count && !m->items[i].disabled; }

// Needs no bound check because wick_menu_open never lets top_count pass WICK_MENU_LIST_MAX.
row_list top_rows(const wick_menu *m) {
  row_list l{};
  for (int i = 0; i < m->top_count; i++) l.idx[l.n++] = m->top[i];
  return l;
}

// The children are the unbroken run of child rows right after the parent, so the run ends at the
// next top-level row or at the end of the items.
row_list children(const wick_menu *m, int parent) {
  row_list l{};
  for (int i = parent + 1; i < m->count && m->items[i].child && l.n < WICK_MENU_LIST_MAX; i++)
    l.idx[l.n++] = i;
  return l;
}

const char *shortcut_of(const wick_menu *m, int i) {
  return m->shortcuts[i][0] ? m->shortcuts[i] : nullptr;
}

// The right and bottom edges are excluded, so a point on the border of two adjoining rectangles
// belongs to one of them.
bool in_rect(float x, float y, float rx, float ry, float rw, float rh) {
  return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
}

// False until the submenu has been laid out once, since opening zeroes its size. A submenu that is
// fading out no longer counts either, because sub_parent is already -1.
bool over_sub(const wick_menu *m, float x, float y) {
  return m->sub_parent >= 0 && m->sub_w > 0.0f && in_rect(x, y, m->sub_x, m->sub_y, m->sub_w, m->sub_h);
}

// The enabled row under a point of a panel (the top margin belongs to row 0), else -1.
int row_in(const wick_menu *m, const row_list &l, float px, float py, float pw, float ph, float x,
           float y) {
  if (!in_rect(x, y, px, py, pw, ph)) return -1;
  // The cast truncates toward zero, which is what gives the top margin to row 0: y - py = 2 yields
  // -2 / 28, about -0.07, hence 0. In the bottom margin of a three-row panel the result is 3,
  // which the range test rejects.
  const int r = static_cast<int>((y - py - PAD) / ROW_H);
  if (r < 0 || r >= l.n) return -1;
  return enabled(m, l.idx[r]) ? l.idx[r] : -1;
}

int wick_menu_row_at(const wick_menu *m, float x, float y) {
  return row_in(m, top_rows(m), m->list_x, m->list_y, m->list_w, m->list_h, x, y);
}

int wick_menu_sub_row_at(const wick_menu *m, float x, float y) {
  if (m->sub_parent < 0) return -1;
  return row_in(m, children(m, m->sub_parent), m->sub_x, m->sub_y, m->sub_w, m->sub_h, x, y);
}

// The next (dir 1) or previous (-1) enabled row after `from`, wrapping; with `from` not in the
// list, the first or the last enabled row. -1 when every row is disabled.
int step_row(const wick_menu *m, const row_list &l, int from, int dir) {
  if (l.n == 0) return -1;
  int pos = -1;
  for (int i = 0; i < l.n; i++)
    if (l.idx[i] == from) pos = i;
  for (int k = 0; k < l.n; k++) {
    // The added l.n keeps the index non-negative when stepping up: with n = 5, pos = 0, dir = -1
    // and k = 0, -1 % 5 is -1 and becomes 4. The last k lands on `from` itself, so a sole enabled
    // row stays selected.
    int j = pos < 0 ? (dir > 0 ? k : l.n - 1 - k) : ((pos + dir * (k + 1)) % l.n + l.n) % l.n;
    if (enabled(m, l.idx[j])) return l.idx[j];
  }
  return -1;
}

// ---- Submenus and closing ----

void wick_menu_open_sub(wick_menu *m, int index, double now) {
  if (m->sub_parent == index) return;
  m->sub_open_time = now;
  m->sub_parent = index;
  m->sub_leaving = -1;
  m->sub_press = -1;
  m->sub_x = m->sub_y = m->sub_w = m->sub_h = 0.0f;
}

// Moves the parent from sub_parent to sub_leaving: input ignores the submenu from now on, while
// wick_menu_draw keeps painting it until its fade ends.
void wick_menu_close_sub(wick_menu *m, double now) {
  if (m->sub_parent < 0) return;
  m->sub_leave_time = now;
  m->sub_leaving = m->sub_parent;
  m->sub_parent = -1;
  m->sub_hover = m->sub_press = -1;
  m->in_sub = false;
}

// Closes the submenu first so that both panels start fading at the same time. The item list stays
// in place because the fade still draws it.
void close_menu(wick_menu *m, double now) {
  wick_menu_close_sub(m, now);
  m->close_time = now;
  m->open = false;
  m->press = -1;
}

// Only records the id; the caller collects it with wick_menu_take_choice.
void choose(wick_menu *m, int i, double now) {
  m->chosen_id = m->items[i].id;
  m->has_choice = true;
  close_menu(m, now);
}

// Runs before each event of an open menu and on each draw, so a submenu also opens under a resting
// pointer. With no hovered row it does nothing, which leaves an open submenu up while the pointer
// crosses a gap. Resting on a different row for HOVER_INTENT replaces the submenu, or closes it if
// that row is a plain one.
void wick_menu_hover_intent(wick_menu *m, double now) {
  if (!m->open || m->in_sub || m->hover < 0 || m->hover == m->sub_parent) return;
  if (now - m->hover_time < HOVER_INTENT) return;
  if (is_parent(m, m->hover) && enabled(m, m->hover))
    wick_menu_open_sub(m, m->hover, now);
  else
    wick_menu_close_sub(m, now);
}

// Return on a top-level parent: open it with the focus on its first enabled child.
void enter_sub(wick_menu *m, int parent, double now) {
  wick_menu_open_sub(m, parent, now);
  m->in_sub = true;
  m->sub_hover = step_row(m, children(m, parent), -1, 1);
}

// Backs out one level per call: the submenu first, the whole menu on the next.
void escape(wick_menu *m, double now) {
  if (m->sub_parent >= 0) {
    const int parent = m->sub_parent;
    wick_menu_close_sub(m, now);
    m->hover = parent;
    // Without this, the parent's old hover time could already exceed HOVER_INTENT and the submenu
    // would reopen on the next draw.
    m->hover_time = KEYBOARD_HOVER;
  } else {
    close_menu(m, now);
  }
}

void key_down(wick_menu *m, const SDL_KeyboardEvent &k, double now) {
  // A submenu opened by hovering does not have the keyboard focus until the pointer enters it or
  // Return or Right is pressed; until then the arrows move in the top level.
  const bool sub_focus = m->sub_parent >= 0 && m->in_sub;
  switch (k.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER:
      // A held key only repeats: it never chooses a second row (or the row after a reopen).
      if (k.repeat) return;
      if (sub_focus) {
        if (enabled(m, m->sub_hover) && !is_parent(m, m->sub_hover)) choose(m, m->sub_hover, now);
      } else if (enabled(m, m->hover)) {
        if (is_parent(m, m->hover))
          enter_sub(m, m->hover, now);
        else
          choose(m, m->hover, now);
      }
      return;
    case SDLK_ESCAPE:
      escape(m, now);
      return;
    case SDLK_LEFT:
      if (m->sub_parent >= 0) escape(m, now);
      return;
    case SDLK_RIGHT:
      if (!m->in_sub && enabled(m, m->hover) && is_parent(m, m->hover)) enter_sub(m, m->hover, now);
      return;
    case SDLK_DOWN:
    case SDLK_UP: {
      const int dir = k.keysym.sym == SDLK_DOWN ? 1 : -1;
      if (sub_focus) {
        m->sub_hover = step_row(m, children(m, m->sub_parent), m->sub_hover, dir);
      } else {
        m->hover = step_row(m, top_rows(m), m->hover, dir);
        m->hover_time = KEYBOARD_HOVER;
        // Moving off the parent closes its submenu at once, without the delay that the pointer
        // gets.
        if (m->sub_parent >= 0 && m->sub_parent != m->hover) wick_menu_close_sub(m, now);
      }
      return;
    }
    default:
      return;
  }
}

// ---- Layout and drawing ----

wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return wick_color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                    a.a + (b.a - a.a) * t};
}

wick_color with_alpha(wick_color c, float a) {
  c.a = a;
  return c;
}

// Rounds to a whole device pixel and converts back, taking the painter's origin into account. At
// scale 2 and origin 0, y = 10.3 becomes 20.6, rounds to 21 and returns 10.5.
float snap_y(const wick_painter *p, float y) {
  float oy = 0.0f, s = wick_draw_scale(p);
  wick_draw_get_origin(p, nullptr, &oy);
  return (std::floor(s * y + oy + 0.5f) - oy) / s;
}

float wick_menu_width(wick_painter *p, wick_text *text, const wick_menu *m, const row_list &l) {
  float w = 150.0f;
  for (int r = 0; r < l.n; r++) {
    const int i = l.idx[r];
    const char *keys = shortcut_of(m, i);
    // Must agree with the insets in wick_menu_draw_rows: 12 before the label, 18 for the arrow, 8
    // for both panel margins. Of the 14, 10 lie right of the keycaps or arrow, so at least 4
    // remain between label and keycaps.
    float row = wick_draw_pixel_text_width(p, m->items[i].label, 1.0f) + 12.0f +
                (keys ? wick_keycaps_width(p, text, KEYS_H, keys) : 0.0f) +
                (is_parent(m, i) ? 18.0f : 0.0f) + 14.0f + 8.0f;
    w = std::max(w, row);
  }
  return w;
}

struct list_state {
  bool interactive;  // the panel is open and takes input
  int hovered;       // the list's hovered item
  int pressed;       // the list's pressed item
  double opened;     // when the panel opened (rows slide in from there)
};

void wick_menu_draw_rows(wick_painter *p, wick_text *text, wick_menu *m, const row_list &l,
                         const wick_rect &panel, const list_state &st, double now, float dt,
                         bool instant) {
  const wick_menu_style &s = m->style;
  wick_draw_rect(p, panel.x, panel.y, panel.w, panel.h, &s.background);
  wick_draw_rect_outline(p, panel.x, panel.y, panel.w, panel.h, 1.0f, &s.outline);
  for (int r = 0; r < l.n; r++) {
    const int i = l.idx[r];
    const wick_menu_item &it = m->items[i];
    // The parent of the open submenu stays lit even while the pointer is inside the submenu.
    const bool on = st.interactive && !it.disabled && (i == st.hovered || i == m->sub_parent);
    // The item index is part of the id, so two rows with the same label animate separately.
    wick_anim_slot *slot = wick_ui_anim_update(&m->anim, wick_ui_id(it.label, i + 7000), on,
                                               st.interactive && i == st.pressed, dt, instant);
    wick_rect row = wick_ui_anim_scale_rect(
        slot, wick_rect{panel.x + PAD, panel.y + PAD + ROW_H * static_cast<float>(r),
                        panel.w - 2.0f * PAD, ROW_H});
    float e = 1.0f;
    if (!instant && st.interactive) {
      // Rows start 0.025 s apart and take 0.18 s each: row 4 starts at 0.1 s and ends at 0.28 s.
      // The cubic ease-out gives e = 0.875 at the halfway point, so the row is then 1 unit left of
      // its place. A closing panel skips this and keeps its rows fully in place.
      double t = (now - st.opened - 0.025 * r) / 0.18;
      float q = static_cast<float>(t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t));
      e = 1.0f - (1.0f - q) * (1.0f - q) * (1.0f - q);
    }
    wick_draw_set_opacity(p, e);
    row.x -= 8.0f * (1.0f - e);

    if (slot->hover > 0.01f || slot->flash > 0.01f) {
      const wick_color hl = with_alpha(it.danger ? s.danger : s.highlight,
                                       slot->hover * (it.danger ? 0.26f : 0.18f) + slot->flash * 0.3f);
      wick_draw_rect(p, row.x, row.y, row.w, row.h, &hl);
    }
    wick_color ink;
    if (it.disabled)
      ink = with_alpha(s.text, 0.4f);
    else if (it.danger)
      ink = s.danger;
    else
      ink = mix(s.text, s.text_hover, std::max(slot->hover, slot->flash));
    const float label_y = row.y + (row.h - 7.0f) / 2.0f;
    wick_draw_pixel_text(p, it.label, row.x + 12.0f, label_y, 1.0f, &ink, 0);

    float right = row.x + row.w - 10.0f;
    if (is_parent(m, i)) {
      const float cx = wick_draw_snap(p, right - 4.0f), cy = snap_y(p, label_y);
      // Four columns of heights 7, 5, 3 and 1, each starting one unit lower, form a triangle that
      // points right.
      for (int j = 0; j < 4; j++)
        wick_draw_rect(p, cx + j, cy + j, 1.0f, static_cast<float>(7 - 2 * j), &ink);
      // Moves the keycaps left of the arrow on a parent row.
      right -= 18.0f;
    }
    if (const char *keys = shortcut_of(m, i)) {
      const float kw = wick_keycaps_width(p, text, KEYS_H, keys);
      wick_keycaps_draw(p, text, &s.keycaps, right - kw, row.y + (row.h - KEYS_H) / 2.0f, KEYS_H,
                        keys, 1.0f, false);
    }
    // Opacity is painter state, so it is restored before the next row or anything else is drawn.
    wick_draw_set_opacity(p, 1.0f);
  }
}

// At level 12 the rows go straight to the painter. Below that they pass through the layer for the
// dissolve, and if the fade cannot begin they are drawn directly at full strength rather than left
// out.
void wick_menu_draw_list(wick_painter *p, wick_text *text, wick_menu *m, wick_layer *layer,
                         const row_list &l, const wick_rect &panel, int level,
                         const list_state &st, double now, float dt, bool instant) {
  if (level <= 0) return;
  if (level < 12 && wick_draw_fade_begin(p, layer, &panel)) {
    wick_menu_draw_rows(p, text, m, l, panel, st, now, dt, instant);
    wick_draw_fade_end(p, layer, &panel, level, 2.0f);
  } else {
    wick_menu_draw_rows(p, text, m, l, panel, st, now, dt, instant);
  }
}

// Registers the whole panel first, then each row under its item index. The indices run through
// both levels, so a top row and a submenu row never share an id. The row rectangles are the
// resting ones, without the animated scale or slide.
void hit_rows(const wick_menu *m, const row_list &l, const wick_rect &panel) {
  wick_hit_add(&panel, WICK_HIT_CLICK);
  for (int r = 0; r < l.n; r++) {
    const int i = l.idx[r];
    const wick_rect row = {panel.x + PAD, panel.y + PAD + ROW_H * static_cast<float>(r),
                           panel.w - 2.0f * PAD, ROW_H};
    wick_hit_add_id(&row, m->items[i].disabled ? WICK_HIT_ALERT : WICK_HIT_CLICK,
                    static_cast<uint32_t>(WICK_MENU_HIT_TAG + i));
  }
}

void wick_menu_hit_sub(const wick_menu *m, const row_list &l) {
  hit_rows(m, l, wick_rect{m->sub_x, m->sub_y, m->sub_w, m->sub_h});
}

void wick_menu_layout_sub(wick_painter *p, wick_text *text, wick_menu *m, int parent,
                          const row_list &l, const wick_rect &b) {
  float y = m->list_y;
  for (int r = 0; r < m->top_count; r++)
    if (m->top[r] == parent) y = m->list_y + ROW_H * static_cast<float>(r);
  const float w = wick_menu_width(p, text, m, l);
  const float h = static_cast<float>(l.n) * ROW_H + 2.0f * PAD;
  const float right = b.x + b.w - EDGE, left = b.x + EDGE, bottom = b.y + b.h - EDGE;
  const float panel_right = m->list_x + m->list_w;
  // Overlaps the parent panel by one unit so that the two outlines coincide.
  float x = panel_right - 1.0f;
  if (x + w > right) {
    x = m->list_x - w + 1.0f;
    // Reached when neither side has room. With usable limits 6 to 394, a parent panel from 100 to
    // 250 and w = 200, the left position would be -99; 144 units are free on the right against 94
    // on the left, so x becomes 194 and the submenu covers part of its parent.
    if (x < left) x = (right - panel_right >= m->list_x - left) ? right - w : left;
  }
  if (y + h > bottom) y = bottom - h;
  m->sub_x = wick_draw_snap(p, std::max(x, left));
  // The top limit is applied last, so a submenu taller than the bounds keeps its first rows
  // visible.
  m->sub_y = snap_y(p, std::max(y, b.y + EDGE));
  m->sub_w = w;
  m->sub_h = h;
}

// Drops one level every 0.02 s: 0.05 s after closing the level is 10. The clamp also covers a time
// slightly before the close.
int closing_level(double since) {
  int level = 12 - static_cast<int>(std::floor(since / 0.02));
  return level < 0 ? 0 : (level > 12 ? 12 : level);
}

}  // namespace

void wick_menu_style_default(wick_menu_style *out) {
  if (!out) return;
  const wick_color *pal = wick_theme_palette();
  out->background = mix(pal[0], pal[1], 0.6f);
  out->outline = with_alpha(pal[7], 0.1f);
  out->text_hover = pal[7];
  out->text = with_alpha(pal[7], 0.7f);
  out->highlight = pal[2];
  out->danger = pal[9];
  wick_keycap_style_default(&out->keycaps);
}

// Meant for fresh storage: the memset overwrites the layers without freeing them.
void wick_menu_init(wick_menu *m) {
  if (!m) return;
  std::memset(static_cast<void *>(m), 0, sizeof *m);
  // Far in the past, so a menu that was never opened does not look like one still fading out; zero
  // would do so while the clock is below FADE_OUT.
  m->close_time = -1e9;
  m->hover = m->press = m->chosen_id = -1;
  m->sub_parent = m->sub_leaving = m->sub_hover = m->sub_press = -1;
  m->sub_leave_time = -1e9;
  wick_ui_anim_reset(&m->anim);
  wick_menu_style_default(&m->style);
}

// ---- Opening ----

void wick_menu_open(wick_menu *m, float x, float y, const wick_menu_item *items, int count,
                    double now) {
  if (!m || !items || count <= 0) return;
  m->count = 0;
  m->top_count = 0;
  int dropped = 0, first_dropped = -1;
  auto drop = [&](int input) {
    dropped++;
    // Keeps the lowest input index, because settle reports a parent only after its children have
    // been dropped.
    if (first_dropped < 0 || input < first_dropped) first_dropped = input;
  };
  // The current parent: whether one was seen, accepted, and how many children it had and kept.
  bool seen = false, accepted = false;
  int parent_input = -1, kids = 0, kept = 0;
  // Takes back a parent that was stored but lost every child to the limit. Left in, it would pass
  // for a plain row and could be chosen. This happens when the parent took the last of the
  // WICK_MENU_MAX slots.
  auto settle = [&]() {
    if (seen && accepted && kids > 0 && kept == 0) {
      m->count--;  // nothing was stored after it
      m->top_count--;
      drop(parent_input);
    }
  };
  auto store = [&](int input, bool child) {
    wick_menu_item &dst = m->items[m->count];
    const wick_menu_item &src = items[input];
    const size_t n = strnlen(src.label, sizeof src.label - 1);
    std::memcpy(dst.label, src.label, n);
    dst.label[n] = '\0';
    char *keys = m->shortcuts[m->count];
    const size_t k = src.shortcut ? strnlen(src.shortcut, WICK_MENU_SHORTCUT_MAX - 1) : 0;
    if (k) std::memcpy(keys, src.shortcut, k);
    keys[k] = '\0';
    // Points at the menu's own copy of the text, so it is valid only as long as this menu object
    // stays where it is.
    dst.shortcut = k ? keys : nullptr;
    dst.id = src.id;
    dst.danger = src.danger;
    dst.disabled = src.disabled;
    dst.child = child;
    return m->count++;
  };
  for (int i = 0; i < count; i++) {
    // A child row with no top-level row before it falls through and is stored as a top-level row.
    if (items[i].child && seen) {
      kids++;
      // Children of a dropped parent are dropped too; stored, they would attach to the previous
      // top-level row.
      if (accepted && kept < WICK_MENU_LIST_MAX && m->count < WICK_MENU_MAX) {
        store(i, true);
        kept++;
      } else {
        drop(i);
      }
      continue;
    }
    settle();
    seen = true;
    parent_input = i;
    kids = kept = 0;
    accepted = m->top_count < WICK_MENU_LIST_MAX && m->count < WICK_MENU_MAX;
    if (accepted)
      m->top[m->top_count++] = store(i, false);
    else
      drop(i);
  }
  settle();

  if (dropped > 0) {
    // Standard error is also the debugger output here: one line, written once.
    const char *label = items[first_dropped].label;
    char line[240];
    std::snprintf(line, sizeof line,
                  "WICKFRAME: a menu opened with %d rows, a list holds %d and a menu %d in all: "
                  "%d DROPPED from \"%.*s\" on (WICK_MENU_FITS)\n",
                  count, WICK_MENU_LIST_MAX, WICK_MENU_MAX, dropped,
                  static_cast<int>(strnlen(label, 39)), label);
    std::fputs(line, stderr);
  }

  // A parent with nothing to choose is disabled itself, so no submenu opens without a row that can
  // take the focus.
  for (int t = 0; t < m->top_count; t++) {
    const int i = m->top[t];
    if (!is_parent(m, i)) continue;
    const row_list l = children(m, i);
    bool all_off = true;
    for (int r = 0; r < l.n; r++) all_off = all_off && m->items[l.idx[r]].disabled;
    if (all_off) m->items[i].disabled = true;
  }

  m->open = true;
  m->open_time = m->hover_time = now;
  m->anchor_x = m->pointer_x = x;
  m->anchor_y = m->pointer_y = y;
  m->hover = m->press = -1;
  m->sub_parent = m->sub_leaving = m->sub_hover = m->sub_press = -1;
  m->sub_leave_time = -1e9;
  m->sub_x = m->sub_y = m->sub_w = m->sub_h = 0.0f;
  m->in_sub = m->has_choice = false;
  m->chosen_id = -1;
}

bool wick_menu_is_open(const wick_menu *m) { return m && m->open; }

// ---- Events ----

bool wick_menu_handle_event(wick_menu *m, const SDL_Event *e, float x, float y, double now) {
  if (!m || !m->open || !e) return false;
  // Settles a hover delay that has already run out before the event can change the hovered row.
  wick_menu_hover_intent(m, now);
  switch (e->type) {
    case SDL_MOUSEMOTION: {
      m->pointer_x = x;
      m->pointer_y = y;
      if (over_sub(m, x, y)) {
        m->in_sub = true;
        m->sub_hover = wick_menu_sub_row_at(m, x, y);
        // Keeps the parent hovered, so the intent check finds nothing to do and leaving the
        // submenu leads back to its row.
        m->hover = m->sub_parent;
      } else {
        m->in_sub = false;
        m->sub_hover = -1;
        const int h = wick_menu_row_at(m, x, y);
        // The clock restarts only when the row changes or a keyboard hover is pending; small
        // movements within a row do not delay its submenu.
        if (h != m->hover || m->hover_time > now) m->hover_time = now;
        m->hover = h;
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN: {
      m->pointer_x = x;
      m->pointer_y = y;
      if (e->button.button != SDL_BUTTON_LEFT) {
        // Other buttons close the menu, wherever the pointer is.
        close_menu(m, now);
        return true;
      }
      // The submenu is tested first because it can cover part of the top-level panel.
      const int s = over_sub(m, x, y) ? wick_menu_sub_row_at(m, x, y) : -1;
      const int t = over_sub(m, x, y) ? -1 : wick_menu_row_at(m, x, y);
      if (s >= 0) {
        m->in_sub = true;
        m->sub_press = m->sub_hover = s;
      } else if (t >= 0) {
        m->press = m->hover = t;
        m->in_sub = false;
        m->sub_hover = -1;
        if (is_parent(m, t))
          wick_menu_open_sub(m, t, now);
        else
          wick_menu_close_sub(m, now);
      } else {
        // Neither panel has an enabled row here: a press outside, on a disabled row or in the
        // bottom margin closes the menu.
        close_menu(m, now);
      }
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e->button.button != SDL_BUTTON_LEFT) return true;
      m->pointer_x = x;
      m->pointer_y = y;
      if (m->sub_press >= 0) {
        const int s = over_sub(m, x, y) ? wick_menu_sub_row_at(m, x, y) : -1;
        // A choice needs press and release on the same row, so sliding off cancels it. The release
        // of the click that opened the menu finds no pressed row and chooses nothing.
        if (s == m->sub_press && enabled(m, s) && !is_parent(m, s)) choose(m, s, now);
      } else if (m->press >= 0) {
        const int t = over_sub(m, x, y) ? -1 : wick_menu_row_at(m, x, y);
        if (t == m->press && enabled(m, t) && !is_parent(m, t)) choose(m, t, now);
      }
      m->press = m->sub_press = -1;
      return true;
    }
    // Swallowed so that scrolling and typing do not reach what lies behind the open menu.
    case SDL_MOUSEWHEEL:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      return true;
    case SDL_KEYDOWN:
      key_down(m, e->key, now);
      return true;
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) close_menu(m, now);
      // Reported as not consumed, even when it closes the menu, so that other handlers also see
      // the window event.
      return false;
    default:
      return false;
  }
}

// ---- Drawing ----

void wick_menu_draw(wick_painter *p, wick_text *text, wick_menu *m, const wick_rect *bounds,
                    double now, float dt, bool instant) {
  if (!p || !m) return;
  if (!m->open && now - m->close_time >= FADE_OUT) return;
  wick_menu_hover_intent(m, now);
  const wick_rect b = bounds ? *bounds : wick_rect{-1e6f, -1e6f, 2e6f, 2e6f};

  const row_list top = top_rows(m);
  const float w = wick_menu_width(p, text, m, top);
  const float h = static_cast<float>(top.n) * ROW_H + 2.0f * PAD;
  float x = m->anchor_x, y = m->anchor_y;
  // Flips to the other side of the anchor when it would overflow: with a right limit of 794,
  // anchor 700 and width 150, the panel starts at 550. The later max keeps it inside the left and
  // top limits even if the flip goes too far.
  if (x + w > b.x + b.w - EDGE) x -= w;
  if (y + h > b.y + b.h - EDGE) y -= h;
  x = std::max(x, b.x + EDGE);
  y = std::max(y, b.y + EDGE);
  m->list_x = wick_draw_snap(p, x);
  m->list_y = snap_y(p, y);
  m->list_w = w;
  m->list_h = h;
  const wick_rect panel = {m->list_x, m->list_y, w, h};
  // Only an open menu registers hits; a fading one lets clicks through to what is below.
  if (m->open) hit_rows(m, top, panel);

  int level;
  if (instant)
    level = m->open ? 12 : 0;
  else
    level = m->open ? wick_dissolve_level(now - m->open_time) : closing_level(now - m->close_time);
  const list_state top_state = {m->open, m->hover, m->press, m->open_time};
  wick_menu_draw_list(p, text, m, &m->layer, top, panel, level, top_state, now, dt, instant);

  // A leaving submenu is still laid out and drawn from its parent's index until its level reaches
  // 0, and then forgotten.
  const int item = m->sub_parent >= 0 ? m->sub_parent : m->sub_leaving;
  if (item >= 0) {
    const bool sub_open = m->sub_parent >= 0;
    int sub_level;
    if (instant)
      sub_level = sub_open ? 12 : 0;
    else
      sub_level = sub_open ? wick_dissolve_level(now - m->sub_open_time)
                           : closing_level(now - m->sub_leave_time);
    if (sub_level <= 0) {
      if (!sub_open) m->sub_leaving = -1;
    } else {
      const row_list kids = children(m, item);
      // Must follow the storing of list_x, list_y and list_w above, as the submenu is placed from
      // them, and precede the hit registration, which reads the new rectangle.
      wick_menu_layout_sub(p, text, m, item, kids, b);
      if (sub_open && m->open) wick_menu_hit_sub(m, kids);
      const list_state sub_state = {sub_open && m->open, m->sub_hover, m->sub_press,
                                    m->sub_open_time};
      wick_menu_draw_list(p, text, m, &m->sub_layer, kids,
                          wick_rect{m->sub_x, m->sub_y, m->sub_w, m->sub_h}, sub_level, sub_state,
                          now, dt, instant);
    }
  }
  // The rows' hover and press state lives in the menu's own table: it ages once per drawn frame.
  wick_ui_anim_tick(&m->anim);
}

// Hands out each choice once. An item whose own id is -1 cannot be told apart from no choice.
int32_t wick_menu_take_choice(wick_menu *m) {
  if (!m || !m->has_choice) return -1;
  const int32_t id = m->chosen_id;
  m->has_choice = false;
  m->chosen_id = -1;
  return id;
}

// The two layers are all that is released; items and shortcut texts are stored inside the menu
// itself.
void wick_menu_free(wick_menu *m) {
  if (!m) return;
  wick_layer_free(&m->layer);
  wick_layer_free(&m->sub_layer);
}
