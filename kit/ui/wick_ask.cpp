/*
 * Runs a small yes/no question whose whole state sits in a struct the caller owns. Opening fills
 * the struct, drawing places the box and its two buttons and stores their rectangles, and the
 * event handler tests presses against those stored rectangles. A question therefore has to be
 * drawn before its buttons can be hit. Both answers go through one helper that closes the question
 * and, for yes, makes the callback.
 */
#include "kit/ui/wick_ask.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "kit/draw/wick_hit.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_button.h"

namespace {

constexpr float H = 28.0f;
constexpr float MARGIN = 4.0f;

bool inside(const wick_rect &r, float x, float y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Closes first, so that the callback may open another question.
void answer(wick_ask *a, bool yes) {
  wick_ask_fn fn = a->on_yes;
  void *user = a->user;
  int32_t tag = a->tag;
  a->open = false;
  if (yes && fn) fn(tag, user);
}

}  // namespace

void wick_ask_open(wick_ask *a, float x, float y, const char *text, int32_t tag, wick_ask_fn on_yes,
                   void *user) {
  if (!a) return;
  *a = wick_ask{};
  a->x = x;
  a->y = y;
  size_t n = text ? std::strlen(text) : 0;
  if (n > sizeof a->text - 1) n = sizeof a->text - 1;
  if (n) std::memcpy(a->text, text, n);
  a->text[n] = '\0';
  a->tag = tag;
  a->on_yes = on_yes;
  a->user = user;
  a->open = true;
}

bool wick_ask_is_open(const wick_ask *a) { return a && a->open; }

void wick_ask_draw(wick_ask *a, wick_painter *p, wick_anim_table *table, const wick_rect *bounds,
                   float pointer_x, float pointer_y, bool pointer_valid, bool button_held, float dt,
                   bool instant) {
  if (!a || !a->open || !p) return;
  // Being static, it starts zeroed and is shared by all owners that pass no table. Two button ids
  // are all it holds here, so nothing is evicted although its frame is not ticked.
  static wick_anim_table spare;  // for an owner without a table of its own
  if (!table) table = &spare;
  const wick_color *pal = wick_theme_palette();

  const float w = wick_draw_pixel_text_width(p, a->text, 1.0f) + 16.0f + 52.0f + 12.0f;
  float x = a->x + 12.0f, y = a->y + 12.0f;
  if (bounds) {
    const float right = bounds->x + bounds->w, bottom = bounds->y + bounds->h;
    // The right edge is applied before the left, so in bounds too narrow for the box the left
    // margin wins.
    if (x + w > right - MARGIN) x = right - MARGIN - w;
    if (x < bounds->x + MARGIN) x = bounds->x + MARGIN;
    // Flips the box above the point instead of sliding it up under the pointer. With bounds from 0
    // to 200 and a point at y 180, the box would end at 220, so it moves to 140.
    if (y + H > bottom - MARGIN) y = a->y - 12.0f - H;
    if (y < bounds->y + MARGIN) y = bounds->y + MARGIN;
  }
  a->box = wick_rect{x, y, w, H};
  a->yes_rect = wick_rect{x + w - 52.0f - 8.0f, y + 4.0f, 26.0f, 20.0f};
  a->no_rect = wick_rect{x + w - 26.0f - 4.0f, y + 4.0f, 26.0f, 20.0f};

  wick_draw_rect(p, x, y, w, H, &pal[1]);
  wick_draw_rect_outline(p, x, y, w, H, 1.0f, &pal[9]);
  wick_draw_pixel_text(p, a->text, x + 8.0f, y + 10.0f, 1.0f, &pal[7], 0);

  const bool yes_hover = pointer_valid && inside(a->yes_rect, pointer_x, pointer_y);
  const bool no_hover = pointer_valid && inside(a->no_rect, pointer_x, pointer_y);
  // The fixed seeds keep the two buttons in separate slots. Clicked is passed as false because
  // answers come from wick_ask_handle_event.
  wick_ui_button(p, table, wick_ui_id("wick_ask Y", 1445), &a->yes_rect, "Y", false, nullptr,
                 yes_hover, yes_hover && button_held, false, dt, instant);
  wick_ui_button(p, table, wick_ui_id("wick_ask N", 1446), &a->no_rect, "N", false, nullptr,
                 no_hover, no_hover && button_held, false, dt, instant);
  wick_hit_add(&a->yes_rect, WICK_HIT_CLICK);
  wick_hit_add(&a->no_rect, WICK_HIT_CLICK);
}

bool wick_ask_handle_event(wick_ask *a, const SDL_Event *e, float x, float y) {
  if (!a || !a->open || !e) return false;
  switch (e->type) {
    case SDL_KEYDOWN: {
      // A held key (Return that chose the menu row which opened this question) or a shortcut
      // chord never answers yes.
      if (e->key.repeat) return true;
      const SDL_Keycode k = e->key.keysym.sym;
      const bool chord = (e->key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
      if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_y) {
        // A chord is still consumed, but the question stays open.
        if (!chord) answer(a, true);
      } else if (k == SDLK_ESCAPE || k == SDLK_n) {
        answer(a, false);
      }
      return true;
    }
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // A zero-width box means no draw has happened since opening, so there is nothing to aim at
      // and the press counts as no.
      if (!(a->box.w > 0.0f) || e->button.button != SDL_BUTTON_LEFT) {
        answer(a, false);
      } else if (inside(a->yes_rect, x, y)) {
        answer(a, true);
      } else if (inside(a->no_rect, x, y)) {
        answer(a, false);
      } else if (!inside(a->box, x, y)) {
        answer(a, false);
      }
      return true;
    default:
      return false;
  }
}
