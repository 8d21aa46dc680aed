// The takes browser's card list: the header with the source tabs, the FILTER box and the reading
// progress; one 82-unit card per take on a 96-unit pitch (play button, overview, name, length or
// age, folder and type, open button, bin handle) that swipes left to show cancel and delete; the
// card menu and its commands; the empty state. Its state block in the record and its entry points,
// all on the UI thread and taking the record first.
#pragma once
#include <cstdint>

#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_scrollbar.h"

union SDL_Event;
struct wick_takes;
struct wick_take;
struct wick_text;
struct wick_takes_style;
struct wick_cloud;

// The parts of a card.
enum wick_takes_zone {
  WICK_ZONE_BODY = 0,
  WICK_ZONE_PLAY = 1,
  WICK_ZONE_BIN = 2,
  WICK_ZONE_OPEN = 3,
  WICK_ZONE_CANCEL = 4,
  WICK_ZONE_DELETE = 5,
};

// The card menu's rows (their ids).
enum wick_takes_card_cmd {
  WICK_CARD_OPEN = 0,
  WICK_CARD_PREVIEW = 1,
  WICK_CARD_SIBLING = 2,
  WICK_CARD_SHOW = 3,
  WICK_CARD_COPY_PATH = 4,
  WICK_CARD_RENAME = 5,
  WICK_CARD_DELETE = 6,
};

constexpr float wick_card_height = 82, wick_card_pitch = 96, wick_card_swipe_open = -112;
constexpr int wick_takes_filter_max = 31;  // bytes of the filter, never a split character

struct wick_takes_cards_state {
  int32_t hover_card = -1;  // visible index under the pointer
  int32_t hover_zone = 0;
  // The swiped card's take, by path: sorting moves takes. Open while swipe_target is below 0, so
  // whatever closes the spring (a refilter, a delete) closes the swipe too.
  char swipe_path[600] = {};
  bool filter_focus = false;
  double filter_edit_time = 0;
  wick_rect list_rect{};
  wick_scrollbar scrollbar{};
  float list_top = 0;
  wick_rect tab_rects[4] = {};
  int32_t tab_count = 0;
  wick_rect filter_rect{};
  wick_rect cloud_refresh_rect{}, cloud_sign_rect{};
  wick_rect strip_rect{};
  double last_click_time = -1;
  int32_t last_click_card = -1;
  bool card_press = false;
  int32_t press_card = -1;
  int32_t press_zone = 0;
};

struct wick_takes_card_layout {
  wick_rect base, card, play, wave, bin, open, cancel, del;
  float row_left, row_top, row_right;
};

// --- Layout and hit tests (arithmetic on the pitch) --------------------------------------------------
void wick_takes_card_layout_at(const wick_takes *t, int visible, wick_takes_card_layout *out);
int wick_takes_card_at(const wick_takes *t, float x, float y);  // visible index, -1 none
int wick_takes_card_zone(const wick_takes *t, int visible, float x, float y);
int wick_takes_swipe_take(const wick_takes *t);  // index of the swiped card's take, -1 none
void wick_takes_swipe_open(wick_takes *t, int index);
void wick_takes_swipe_close(wick_takes *t);
// The card list's content width and rect inside the panel rect (the strip's share not yet taken).
wick_rect wick_takes_list_rect_in(const wick_rect *panel);
float wick_takes_list_max_scroll(const wick_takes *t);

// --- Drawing ----------------------------------------------------------------------------------------
// Background, hit region, header and (first) a finished system drag; player-only mode draws the
// strip over the whole rect. True when the frame is complete (player-only).
bool wick_takes_draw_frame(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                           const wick_takes_style *st, wick_cloud *cloud, double now);
void wick_takes_draw_header(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                            const wick_takes_style *st, wick_cloud *cloud, double now);
// The card list below the header with its strip, popover, toast and drag ghost.
void wick_takes_draw_cards(wick_painter *p, wick_text *text, wick_takes *t, const wick_rect *r,
                           const wick_takes_style *st, wick_cloud *cloud, double now);
// A push button of the header (a source tab, the cloud button) in the panel's tab colours.
void wick_takes_draw_tab(wick_painter *p, wick_takes *t, const wick_rect &r, const char *label, bool active,
                         const wick_takes_style *st);
// The card's fill and outline, stronger when hovered and selected.
void wick_takes_draw_card_frame(wick_painter *p, const wick_rect &card, bool hovered, bool selected,
                                const wick_takes_style *st);
// The empty list's hint (with a text system), by whether there are takes and the cloud's state.
const char *wick_takes_empty_hint(const wick_takes *t, const wick_cloud *cloud);
void wick_takes_draw_card(wick_painter *p, wick_text *text, wick_takes *t, int visible,
                          const wick_takes_style *st, double now);
void wick_takes_fit_pixel_text(wick_painter *p, const char *text, float x, float y, float max_w,
                               const wick_color *c);
void wick_takes_icon_open(wick_painter *p, float cx, float cy, float c, const wick_color *col);
void wick_takes_icon_pause(wick_painter *p, float cx, float cy, float c, const wick_color *col);
void wick_takes_icon_play(wick_painter *p, float cx, float cy, float c, const wick_color *col);
void wick_takes_icon_bin(wick_painter *p, float cx, float cy, float c, const wick_color *col);
void wick_takes_icon_wave(wick_painter *p, float cx, float cy, float c, const wick_color *col);
void wick_takes_icon_cross(wick_painter *p, float cx, float cy, float c, const wick_color *col);

// --- Input ------------------------------------------------------------------------------------------
// What comes before the views in the event order: the rename field, a drag-out, the strips, the
// player-only strip and a press on a tab. -1 when none of them decided, else the answer.
int wick_takes_cards_early_event(wick_takes *t, const SDL_Event *e, float x, float y, double now);
// The card list's own events (scroll bar, keys, text, pointer, wheel).
bool wick_takes_cards_event(wick_takes *t, const SDL_Event *e, float x, float y, wick_cloud *cloud,
                            double now);
void wick_takes_card_command(wick_takes *t, int id);
// Opens a take: selects it, plays it when a voice can, else hands it to the host's opener.
void wick_takes_open_take(wick_takes *t, int index);
void wick_takes_sync_keys(wick_takes *t);
bool wick_takes_key_callback(const SDL_Event *e, void *takes);
void wick_takes_filter_blur(wick_takes *t);

// --- The filter text (whole UTF-8 characters only) --------------------------------------------------
// Appends the bytes at or above 0x20 of text while the filter has room for the whole character.
void wick_takes_filter_append(char *filter, const char *text);
void wick_takes_filter_backspace(char *filter);  // drops the last character
