// Drawing of the card list: the frame's start, the header (tabs, FILTER box, reading progress,
// cloud button and status), the cards, the empty state, the scroll bar, toast, popover and ghost.
#include "kit/files/wick_takes_cards.h"

#include "kit/audio/wick_voice.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_mascot.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_cloud.h"
#include "kit/files/wick_takes_drag.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_player_internal.h"
#include "kit/ui/wick_button.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The left and top edges count as inside, the right and bottom ones do not, so two touching
// rectangles never both hold a point and a zero-sized one holds none.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Replaces the alpha rather than scaling it; a caller that wants a share of the old value
// multiplies it in first, as the card fill does with st->panel.a.
wick_color alpha(wick_color c, float a) {
  c.a = a;
  return c;
}

// Moves each channel, alpha included, the share f of the way from a to b. f is not clamped, so it
// has to stay within 0 to 1.
wick_color mix(const wick_color &a, const wick_color &b, float f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}

const wick_color white{1, 1, 1, 1};

// Says only that the voice is playing, not which take it plays; callers pair it with their own
// test that the card is the current one.
bool playing_current(const wick_takes *t) { return t->voice && wick_voice_is_playing(t->voice); }

}  // namespace

// Used for the header tabs and the cloud button alike. It only draws: presses are matched later
// against the rectangle the caller stored in the card state.
void wick_takes_draw_tab(wick_painter *p, wick_takes *t, const wick_rect &r, const char *label, bool active,
                         const wick_takes_style *st) {
  wick_button_style bs;
  wick_ui_button_style_default(&bs);
  bs.fill = alpha(st->text, 0.06f);
  bs.fill_active = st->accent;
  bs.label = st->dim;
  bs.label_hover = st->text;
  bool hovered = inside(r, t->mouse_x, t->mouse_y);
  // The id joins the label with a tenth of the x position, cut to a whole number, plus 7. At x 106
  // that is 10 + 7 = 17, so equal labels standing well apart get different input for their ids.
  wick_ui_button(p, &t->anim, wick_ui_id(label, (int)(r.x * 0.1f) + 7), &r, label, active, &bs, hovered,
                 hovered && t->mouse_down, false, t->dt, t->no_animation);
}

void wick_takes_draw_card_frame(wick_painter *p, const wick_rect &c, bool hovered, bool selected,
                                const wick_takes_style *st) {
  // The background goes down first because the panel fill over it is translucent; without it, the
  // CANCEL and DELETE areas drawn before the frame would show through the card.
  wick_draw_rect(p, c.x, c.y, c.w, c.h, &st->background);
  // The panel's own alpha is scaled by 0.4 at rest, 0.54 when hovered, 0.5 when selected and 0.64
  // when both.
  wick_color fill = alpha(st->panel, st->panel.a * (0.4f + (hovered ? 0.14f : 0) + (selected ? 0.1f : 0)));
  wick_draw_rect(p, c.x, c.y, c.w, c.h, &fill);
  wick_color outline = selected ? alpha(st->accent, 0.85f) : st->line;
  if (!selected && hovered) {
    outline = mix(st->line, st->accent, 0.6f);
    // Overwrites the alpha that mix gave with one that goes 60 percent of the way from the line's
    // alpha to 0.45. A line alpha of 0.2 becomes 0.2 + 0.25 * 0.6 = 0.35.
    outline.a = st->line.a + (0.45f - st->line.a) * 0.6f;
  }
  wick_draw_rect_outline(p, c.x, c.y, c.w, c.h, 1, &outline);
}

namespace {

// A progress line under a text: determinate from the left, or a 20-unit block sweeping across.
void progress_bar(wick_painter *p, float left, float w, float y, float fraction, double now, const wick_color *c) {
  // A negative fraction means the amount is unknown. The block then starts again about every 1.4
  // seconds and travels w - 20 units, so its right end stops at the end of the line: with w 120
  // and now 1, it stands at left + 70.
  if (fraction < 0)
    wick_draw_rect(p, left + std::fmod((float)now * 0.7f, 1.0f) * (w - 20), y, 20, 2, c);
  else
    wick_draw_rect(p, left, y, w * std::min(fraction, 1.0f), 2, c);
}

// Reached when the card order is empty, which has two causes: there are no takes at all, or the
// tab and filter hide them. Without a text renderer the pixel font shows a fixed hint that ignores
// the cloud state.
void draw_empty(wick_painter *p, wick_text *text, wick_takes *t, const wick_takes_style *st, const wick_cloud *cloud) {
  const wick_rect &L = t->cards.list_rect;
  float cx = L.x + L.w / 2;
  wick_takes_icon_wave(p, cx, L.y + 65, 34, &st->dim);
  const char *title = t->take_count == 0 ? "NO ITEMS YET" : "NOTHING MATCHES";
  if (!text) {
    wick_draw_pixel_text(p, title, cx, L.y + 100, 2, &st->text, 1);
    wick_draw_pixel_text(p, "DROP AUDIO FILES HERE", cx, L.y + 122, 1, &st->dim, 1);
    return;
  }
  wick_text_draw(text, p, 2, title, cx, L.y + 90, 36, 400, &st->text, 1);
  wick_text_draw(text, p, 1, wick_takes_empty_hint(t, cloud), cx, L.y + 122, 13, 400, &st->dim, 1);
}

// Works from the right edge inwards: the button first, then the progress or status text ending 10
// units to its left. A state without a button leaves the text at the edge itself.
void draw_cloud(wick_painter *p, wick_takes *t, float y, float right, const wick_takes_style *st,
                const wick_cloud *cloud, double now) {
  wick_takes_cards_state &C = t->cards;
  int state = wick_cloud_state(cloud);
  bool busy = wick_cloud_busy(cloud);
  const char *label = state == 3 ? (busy ? "..." : "REFRESH") : state == 2 ? "CANCEL" : state == 1 || state == 4 ? "SIGN IN" : nullptr;
  if (label) {
    float w = wick_draw_pixel_text_width(p, label, 1) + 16;
    wick_rect b{right - w, y + 5, w, 20};
    wick_takes_draw_tab(p, t, b, label, state == 1 || state == 4, st);
    (state == 3 ? C.cloud_refresh_rect : C.cloud_sign_rect) = b;
    right = b.x - 10;
  }
  const char *progress = wick_cloud_progress_text(cloud);
  // While the cloud is busy and has progress text, that text and its bar take the place of the
  // status. Busy with no text falls through to the status below.
  if (busy && progress && *progress) {
    float w = wick_draw_pixel_text_width(p, progress, 1);
    wick_draw_pixel_text(p, progress, right - w, y + 7, 1, &st->cloud, 0);
    progress_bar(p, right - w, w, y + 18, wick_cloud_progress(cloud), now, &st->cloud);
    return;
  }
  const char *status = wick_cloud_status_text(cloud);
  const wick_color &c = state == 3 ? st->cloud : state == 4 ? st->highlight : st->dim;
  if (status && *status) wick_draw_pixel_text(p, status, right, y + 11.5f, 1, &c, 2);
}

// The shown filter: the text and a blinking caret while focused, cut from the end to 138 units.
void draw_filter(wick_painter *p, wick_takes *t, const wick_rect &box, const wick_takes_style *st, double now) {
  wick_takes_cards_state &C = t->cards;
  wick_draw_rect(p, box.x, box.y, box.w, box.h, &st->background);
  if (C.filter_focus) wick_draw_rect_outline(p, box.x, box.y, box.w, box.h, 1, &st->highlight);
  float ty = box.y + 6.5f;
  if (!t->view.filter[0] && !C.filter_focus) {
    wick_color c = alpha(st->text, 0.25f);
    wick_draw_pixel_text(p, "FILTER", box.x + 6, ty, 1, &c, 0);
    return;
  }
  char shown[40];
  // The caret shows for the first half of each second counted from the last edit: at 0.3 s it is
  // on, at 0.7 s off, at 1.2 s on again. Stamping the edit time therefore makes it appear at once.
  bool caret = C.filter_focus && std::fmod(now - C.filter_edit_time, 1.0) < 0.5;
  std::snprintf(shown, sizeof shown, "%s%s", t->view.filter, caret ? "_" : "");
  size_t n = std::strlen(shown);
  // Each round drops the last byte and turns the new last one into a dot, so only one dot remains:
  // "ABCDE" becomes "ABC.", then "AB.". Stopping at one byte keeps the index n - 1 valid.
  while (n > 1 && wick_draw_pixel_text_width(p, shown, 1) > 138) {
    shown[--n] = 0;
    shown[n - 1] = '.';
  }
  wick_draw_pixel_text(p, shown, box.x + 6, ty, 1, &st->text, 0);
}

// right is both input and output: when a message is drawn it moves left by the text width plus a
// gap of 14, so the cloud part drawn next ends before it. With nothing to read it stays as it was.
void draw_reading(wick_painter *p, wick_takes *t, float y, float *right, const wick_takes_style *st, double now) {
  char msg[48];
  float fraction;
  // Loading the current take goes before the job count, and its length is unknown, hence the
  // sweeping bar.
  if (t->loading && t->current_path[0]) {
    std::snprintf(msg, sizeof msg, "READING THE TAKE...");
    fraction = -1;
  } else if (t->jobs_done < t->jobs_queued) {
    // The text counts the job in progress while the bar counts finished ones: 3 done of 10 reads
    // "READING 4 / 10" with the bar at 0.3. The test above also keeps the divisor from being zero.
    std::snprintf(msg, sizeof msg, "READING %d / %d", t->jobs_done + 1, t->jobs_queued);
    fraction = (float)t->jobs_done / (float)t->jobs_queued;
  } else {
    return;
  }
  float w = wick_draw_pixel_text_width(p, msg, 1);
  float left = *right - w;
  wick_draw_pixel_text(p, msg, left, y + 7, 1, &st->accent, 0);
  progress_bar(p, left, w, y + 18, fraction, now, &st->accent);
  *right -= w + 14;
}

// Fills out with the length, or with the age when no length is known, and returns its width in the
// font the card will draw it with. The size and weight here have to match that drawing call, or
// the name would run into the text.
float right_text(wick_text *text, wick_painter *p, const wick_take &k, char *out, size_t cap) {
  if (k.duration > 0) {
    // Rounded to whole seconds before the split, so 75.6 becomes 76 and reads 1:16 and the seconds
    // never show as 60. There is no hour part: 3725 seconds read 62:05.
    long s = std::lround(k.duration);
    std::snprintf(out, cap, "%ld:%02ld", s / 60, s % 60);
  } else {
    wick_fmt_age(k.mtime, wick_takes_now_ms(), out, cap);
  }
  if (!text) return wick_draw_pixel_text_width(p, out, 1);
  float w = 0, h = 0;
  wick_text_measure(text, p, 1, out, 10, 400, &w, &h);
  return w;
}

}  // namespace

// Takes that exist but are hidden are the first case, whatever the cloud state, since clearing the
// filter is then the useful advice. A null cloud is allowed and gives the hint without sign-in.
const char *wick_takes_empty_hint(const wick_takes *t, const wick_cloud *cloud) {
  if (t->take_count > 0) return "Clear the filter, or pick another source.";
  if (!cloud) return "Drop audio files here.";
  switch (wick_cloud_state(cloud)) {
    case WICK_CLOUD_NO_TOKEN: return "Drop audio files here, or paste a CloudKit API token to see the cloud.";
    case WICK_CLOUD_SIGNED_IN: return "Drop audio files here.";
    default: return "Drop audio files here, or sign in to see the cloud.";
  }
}

// Returns true when player-only mode has filled the whole panel, and false when only the
// background and header are drawn and the view below is still to come. The drag is polled first so
// that it advances in both modes.
bool wick_takes_draw_frame(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                           const wick_takes_style *st, wick_cloud *cloud, double now) {
  wick_takes_drag_poll(t, now);
  if (t->player_only) {
    wick_draw_rect(p, r->x, r->y, r->w, r->h, &st->background);
    // The strip takes the whole panel and is fully faded in, which makes the input code treat it
    // as shown. The list gets no size, so no point lies inside it.
    t->cards.strip_rect = *r;
    t->panel.strip_fade = 1;
    t->cards.list_rect = {r->x, r->y, 0, 0};
    wick_takes_draw_player_only(p, text, t, st, r, now);
    return true;
  }
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &st->background);
  wick_hit_add(r, t->cards.filter_focus ? 4 : 2);
  wick_takes_draw_header(p, text, t, r, st, cloud, now);
  // Has to follow the header, which lays out the filter box or empties its rectangle in the browse
  // view. It is added after the whole panel's area.
  if (t->cards.filter_rect.w > 0) wick_hit_add(&t->cards.filter_rect, 4);
  return false;
}

// Lays out tabs and filter from the left, reading progress and cloud from the right, and stores
// the rectangles that the input code tests. What can be pressed is thus what the last draw showed.
void wick_takes_draw_header(wick_painter *p, wick_text *, wick_takes *t, const wick_rect *r,
                            const wick_takes_style *st, wick_cloud *cloud, double now) {
  wick_takes_cards_state &C = t->cards;
  wick_draw_rect(p, r->x, r->y, r->w, 30, &st->panel);
  C.tab_count = t->browse_only ? 0 : t->browse_enabled ? 4 : 3;
  // Tabs not drawn in this frame keep a zero width, which the press handler skips; otherwise a tab
  // that has gone could still be pressed at its old place.
  std::memset(C.tab_rects, 0, sizeof C.tab_rects);
  C.cloud_refresh_rect = C.cloud_sign_rect = wick_rect{};
  float x = r->x + 6, last_right = r->x;
  for (int i = 0; i < C.tab_count; i++) {
    char label[32];
    static const char *names[] = {"ALL", "CLOUD", "LOCAL", "BROWSE"};
    // The cloud count is what remains after the local takes: 12 takes with 5 local give ALL 12,
    // CLOUD 7 and LOCAL 5. The counts ignore the filter text.
    int count = i == 0 ? t->take_count : i == 1 ? t->take_count - t->local_count : t->local_count;
    if (i == 3)
      std::snprintf(label, sizeof label, "BROWSE");
    else
      std::snprintf(label, sizeof label, "%s %d", names[i], count);
    wick_rect b{x, r->y + 5, wick_draw_pixel_text_width(p, label, 1) + 16, 20};
    C.tab_rects[i] = b;
    // The position in the row is also the value of view.tab, so the order of the names, the counts
    // and the tab constants must stay in step.
    wick_takes_draw_tab(p, t, b, label, t->view.tab == i, st);
    last_right = b.x + b.w;
    x = last_right + 4;
  }
  bool browse_tab = t->browse_only || t->view.tab == WICK_TAKES_BROWSE;
  if (browse_tab) {
    // The zero width switches the box off for both the hit area and the press handler, not just
    // for drawing.
    C.filter_rect = wick_rect{};
  } else {
    C.filter_rect = {last_right + 12, r->y + 5, 150, 20};
    draw_filter(p, t, C.filter_rect, st, now);
  }
  float right = r->x + r->w - 6;
  draw_reading(p, t, r->y, &right, st, now);
  if (cloud) draw_cloud(p, t, r->y, right, st, cloud, now);
}

// Settles the strip's fade first, because the list height, the scroll limits and the visible cards
// follow from it in turn. What may cover the cards comes after them, with the drag ghost on top.
void wick_takes_draw_cards(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                           const wick_takes_style *st, wick_cloud *cloud, double now) {
  wick_takes_cards_state &C = t->cards;
  wick_rect L = wick_takes_list_rect_in(r);
  // The strip eases out in the card list (it belongs to the BROWSE view and player-only mode).
  float &fade = t->panel.strip_fade;
  const float target = 0;
  if (t->no_animation)
    fade = target;
  else
    fade += std::min(1.0f, 14 * t->dt) * (target - fade);
  // Easing by shares only creeps towards zero, so the rest is cut off; the fade > 0 test below can
  // then stop drawing the strip.
  if (fade < 0.003f) fade = 0;
  // The height shrinks along with the fade: with the bars shown, 266 units at full fade and 133 at
  // half.
  float D = fade * (188 + (t->bars.shown ? 78 : 0));
  C.strip_rect = {r->x, r->y + r->h - D, r->w, D};
  L.h = std::max(40.0f, L.h - D);
  // Stored before the calls below, since the empty state and the card drawing read the list area
  // from t and not from a parameter.
  C.list_rect = L;
  C.list_top = L.y;

  float max = wick_takes_list_max_scroll(t);
  // The list may have become shorter through a filter, a delete or a larger panel. Both the target
  // and the shown position are limited, or the view would stay past the end until the next scroll.
  t->scroll_target = std::clamp(t->scroll_target, 0.0f, max);
  t->view.scroll = std::clamp(t->view.scroll, 0.0f, max);
  wick_scrollbar_layout(&C.scrollbar, L.x + L.w + 7, L.y, L.h, L.h, t->order_count ? L.h + max : 0, t->view.scroll);

  if (t->order_count == 0) {
    draw_empty(p, text, t, st, cloud);
  } else {
    // Starts at the card under the list's top edge and stops at the first one below its bottom, so
    // the cost follows the visible cards. With a pitch of 100 and a scroll of 250, it would start
    // at card 2.
    for (int i = std::max(0, (int)std::floor(t->view.scroll / wick_card_pitch));
         i < t->order_count && C.list_top + wick_card_pitch * (float)i - t->view.scroll < L.y + L.h; i++)
      wick_takes_draw_card(p, text, t, i, st, now);
    wick_color bar = alpha(st->dim, 0.35f);
    wick_ui_scrollbar_draw(p, &C.scrollbar, &bar, t->dt, t->no_animation);
  }
  if (fade > 0) wick_takes_draw_player(p, text, t, st, &C.strip_rect, now);
  wick_ask_draw(&t->panel.ask, p, &t->anim, r, t->mouse_x, t->mouse_y, inside(*r, t->mouse_x, t->mouse_y),
                t->mouse_down, t->dt, t->no_animation);
  if (t->panel.toast[0] && now - t->panel.toast_time < 3) {
    wick_draw_rect(p, L.x, L.y + L.h - 18, L.w, 18, &st->panel);
    wick_draw_pixel_text(p, t->panel.toast, L.x + 8, L.y + L.h - 12, 1, &wick_theme_palette()[9], 0);
  }
  wick_takes_draw_drag_ghost(p, t, st, now);
}

// i is a place in the visible order, not an index into the takes; t->order translates it. A place
// out of range, or a card wholly outside the list, draws nothing.
void wick_takes_draw_card(wick_painter *p, wick_text *text, wick_takes *t, int i, const wick_takes_style *st,
                          double now) {
  wick_takes_cards_state &C = t->cards;
  if (i < 0 || i >= t->order_count) return;
  wick_takes_card_layout L;
  wick_takes_card_layout_at(t, i, &L);
  const wick_rect &list = C.list_rect;
  if (L.base.y + L.base.h <= list.y || L.base.y >= list.y + list.h) return;
  int index = t->order[i];
  wick_take &k = t->takes[index];
  // Set only after the early returns, so that each path that sets the clip also reaches the reset
  // at the end. It keeps a half-scrolled card out of the header.
  wick_draw_set_clip(p, &list);
  bool hovered = C.hover_card == i;
  int zone = hovered ? C.hover_zone : -1;
  // Held means that the press began on this card and the button is still down; dragging onto a
  // card with the button down does not count.
  bool held = t->mouse_down && C.card_press && C.press_card == i;
  bool swiped = index == wick_takes_swipe_take(t);
  // The second test matters when nothing is loaded: a take with an empty path would otherwise
  // equal the empty current path.
  bool current = std::strcmp(k.path, t->current_path) == 0 && t->current_path[0];
  wick_color colour{k.colour[0], k.colour[1], k.colour[2], k.colour[3]};

  // Drawn before the card's frame, which then covers whatever part the card has not yet uncovered.
  // Nothing is drawn until the card has moved more than 8 units.
  if (swiped && t->swipe_pos < -8) {
    wick_color cancel = zone == WICK_ZONE_CANCEL ? mix(st->panel, st->text, 0.1f) : st->panel;
    wick_draw_rect(p, L.cancel.x, L.cancel.y, L.cancel.w, L.cancel.h, &cancel);
    wick_takes_icon_cross(p, L.cancel.x + 28, L.cancel.y + 41, 16, zone == WICK_ZONE_CANCEL ? &st->text : &st->dim);
    wick_color del = zone == WICK_ZONE_DELETE ? mix(st->danger, white, 0.14f) : st->danger;
    wick_draw_rect(p, L.del.x, L.del.y, L.del.w, L.del.h, &del);
    wick_takes_icon_bin(p, L.del.x + 28, L.del.y + 41, 18, &st->text);
  }

  wick_takes_draw_card_frame(p, L.card, hovered, index == t->selected, st);

  // Play button.
  bool playable = k.kind == 1 && !k.unplayable;
  float size = 18;
  wick_color pc = colour;
  if (!playable) {
    pc.a = 0.3f;
  } else if (current && t->loading) {
    // Pulses 1.2 times a second between alpha 0.2 and 0.7. Ten seconds hold exactly 12 cycles, so
    // wrapping the time there keeps the float small without a visible jump.
    pc.a = 0.45f + 0.25f * std::sin(2 * (float)M_PI * 1.2f * (float)std::fmod(now, 10.0));
  } else if (zone == WICK_ZONE_PLAY) {
    if (held && C.press_zone == WICK_ZONE_PLAY) {
      size = 15.48f;
      pc.a = 0.55f;
    } else {
      pc = mix(colour, white, 0.25f);
    }
  }
  float pcx = L.play.x + L.play.w / 2, pcy = L.play.y + L.play.h / 2;
  // Loading already shows the pause sign, so the button answers the press before any sound is
  // heard.
  if (current && (t->loading || playing_current(t)))
    wick_takes_icon_pause(p, pcx, pcy, size, &pc);
  else
    wick_takes_icon_play(p, pcx, pcy, size, &pc);

  // Overview.
  float progress = t->voice ? wick_voice_progress(t->voice) : 0;
  if (k.overview_ready) {
    wick_wave_style ws;
    wick_wave_style_preset(0, &ws);
    // Only the card that is sounding passes a play position and the shared springs; the others
    // pass -1 and null, so one take's motion does not appear on the rest.
    bool live = current && playing_current(t);
    wick_wave_draw(p, &L.wave, k.overview, wick_takes_overview_n, &colour, 0.36f * L.wave.h, &ws,
                   live ? L.wave.x + L.wave.w * progress : -1, live ? &t->springs : nullptr, now, t->no_animation);
  } else {
    wick_color wc = alpha(colour, 0.45f);
    wick_takes_icon_wave(p, L.wave.x + L.wave.w / 2, L.wave.y + L.wave.h / 2, 20, &wc);
  }
  // Not tied to playing: a paused current take keeps its marker at the place where it stopped.
  if (current && !t->loading)
    wick_mascot_marker(p, &L.wave, L.wave.x + L.wave.w * progress, &colour, 0, now, t->no_animation);
  wick_draw_rect(p, pcx - 1.5f, L.play.y + L.play.h + 4, 3, 3, &st->highlight);

  // Title row: name (or the rename field), right text, folder and type.
  char right[32];
  // Measured before the name is drawn, because the name or the rename field gets the width that is
  // left over.
  float rw = right_text(text, p, k, right, sizeof right);
  float row_w = L.row_right - L.row_left;
  wick_takes_rename_state &R = t->rename;
  // The renamed take is found by its path, since its index can change when takes are added or
  // deleted. The field starts 5 units left of the text and ends 9 before the right text.
  if (R.active && R.mode == WICK_RENAME_CARD && std::strcmp(R.target, k.path) == 0) {
    R.rect = {L.row_left - 5, L.row_top - 3, row_w - rw - 4, 21};
    wick_takes_rename_draw(p, text, t, now);
  } else if (text) {
    wick_text_draw_fit(text, p, 1, k.name, L.row_left, L.row_top, row_w - rw - 8, 13, 600, &st->text);
  } else {
    wick_takes_fit_pixel_text(p, k.name, L.row_left, L.row_top + 3, row_w - rw - 8, &st->text);
  }
  if (text)
    wick_text_draw(text, p, 1, right, L.row_right, L.row_top + 2, 10, 400, &st->dim, 2);
  else
    wick_draw_pixel_text(p, right, L.row_right, L.row_top + 3, 1, &st->dim, 2);
  if (k.folder[0]) {
    char line[96];
    std::snprintf(line, sizeof line, "%s  .  %s", k.folder, k.ext);
    // At most 63 bytes are kept. An uncut line ends on its zero byte, so the loop below moves only
    // for a real cut: if a two-byte character fills bytes 62 and 63, n steps back to 62 and drops
    // it whole.
    size_t n = std::min(std::strlen(line), (size_t)63);
    while (n > 0 && ((unsigned char)line[n] & 0xC0) == 0x80) n--;  // a cut never splits a character
    line[n] = 0;
    wick_color fc = alpha(st->dim, st->dim.a * 0.6f);
    wick_takes_fit_pixel_text(p, line, L.row_left, L.row_top + 20, row_w, &fc);
  }

  // A swiped card offers CANCEL and DELETE instead, so its open and bin icons are left out.
  if (!swiped) {
    float ocx = L.open.x + L.open.w / 2, ocy = L.open.y + L.open.h / 2;
    if (zone == WICK_ZONE_OPEN) {
      wick_color f = alpha(st->accent, 0.16f);
      wick_draw_rect(p, L.open.x, L.open.y, L.open.w, L.open.h, &f);
      wick_color ic = held && C.press_zone == WICK_ZONE_OPEN ? alpha(st->text, 0.55f) : st->text;
      wick_takes_icon_open(p, ocx, ocy, 18, &ic);
    } else {
      wick_takes_icon_open(p, ocx, ocy, 18, &st->dim);
    }
    if (hovered && k.kind == 1) {
      float bcx = L.bin.x + L.bin.w / 2, bcy = L.bin.y + L.bin.h / 2;
      if (zone == WICK_ZONE_BIN) {
        wick_color f = alpha(st->danger, 0.18f);
        wick_draw_rect(p, L.bin.x, L.bin.y, L.bin.w, L.bin.h, &f);
        wick_takes_icon_bin(p, bcx, bcy, 13, &st->danger);
      } else {
        wick_takes_icon_bin(p, bcx, bcy, 13, &st->dim);
      }
    }
  }
  // The clip belongs to the painter and would otherwise cut off what is drawn after this card.
  wick_draw_set_clip(p, nullptr);
}

// Works on a copy of at most 127 bytes, so the caller's text is untouched, and null draws as
// empty. One byte stays even when max_w is zero or negative.
void wick_takes_fit_pixel_text(wick_painter *p, const char *text, float x, float y, float max_w, const wick_color *c) {
  char s[128];
  std::snprintf(s, sizeof s, "%s", text ? text : "");
  size_t n = std::strlen(s);
  while (n > 1 && wick_draw_pixel_text_width(p, s, 1) > max_w) {
    s[--n] = 0;
    s[n - 1] = '.';
  }
  wick_draw_pixel_text(p, s, x, y, 1, c, 0);
}

// Two strokes meeting at a tip on the right. As in the other icons, offsets are shares of the size
// c around the centre; the stroke width stays fixed.
void wick_takes_icon_open(wick_painter *p, float cx, float cy, float c, const wick_color *col) {
  wick_draw_line(p, cx - 0.11f * c, cy - 0.32f * c, cx + 0.14f * c, cy, 1.6f, col);
  wick_draw_line(p, cx + 0.14f * c, cy, cx - 0.11f * c, cy + 0.32f * c, 1.6f, col);
}

// The bars span -0.3 to -0.09 and 0.09 to 0.3 of c, which leaves an even gap around the centre.
void wick_takes_icon_pause(wick_painter *p, float cx, float cy, float c, const wick_color *col) {
  wick_draw_rect(p, cx - 0.3f * c, cy - 0.38f * c, 0.21f * c, 0.76f * c, col);
  wick_draw_rect(p, cx + 0.09f * c, cy - 0.38f * c, 0.21f * c, 0.76f * c, col);
}

void wick_takes_icon_play(wick_painter *p, float cx, float cy, float c, const wick_color *col) {
  wick_draw_triangle(p, cx - 0.32f * c, cy - 0.4f * c, cx + 0.36f * c, cy, cx - 0.32f * c, cy + 0.4f * c, col);
}

// t is the height of the lid line, and the body and the inner stroke are placed from it; the
// handle is placed from the centre, so moving the lid alone would part them.
void wick_takes_icon_bin(wick_painter *p, float cx, float cy, float c, const wick_color *col) {
  float t = cy - 0.28f * c;
  wick_draw_line(p, cx - 0.38f * c, t, cx + 0.38f * c, t, 1.4f, col);
  wick_draw_rect_outline(p, cx - 0.11f * c, cy - 0.41f * c, 0.22f * c, 0.13f * c, 1.2f, col);
  wick_draw_rect_outline(p, cx - 0.29f * c, t + 0.06f * c, 0.58f * c, 0.62f * c, 1.4f, col);
  wick_draw_line(p, cx, t + 0.18f * c, cx, t + 0.56f * c, 1.2f, col);
}

// Nine bars a tenth of c apart, from -0.4 to 0.4, each centred on cy. The width is 5.5 percent of
// c but at least 1, which takes effect just below a size of 18.2.
void wick_takes_icon_wave(wick_painter *p, float cx, float cy, float c, const wick_color *col) {
  static const float h[9] = {0.16f, 0.38f, 0.62f, 0.3f, 0.84f, 0.46f, 0.66f, 0.34f, 0.18f};
  float w = std::max(0.055f * c, 1.0f);
  for (int k = 0; k < 9; k++) {
    float x = cx + (0.1f * (float)k - 0.4f) * c;
    wick_draw_rect(p, x - w / 2, cy - h[k] * c / 2, w, h[k] * c, col);
  }
}

void wick_takes_icon_cross(wick_painter *p, float cx, float cy, float c, const wick_color *col) {
  float d = 0.33f * c;
  wick_draw_line(p, cx - d, cy - d, cx + d, cy + d, 1.6f, col);
  wick_draw_line(p, cx - d, cy + d, cx + d, cy - d, 1.6f, col);
}
