// The location bar: a 40-unit surface floating centred near the top of the page that slides down
// into view and back up; back, forward, reload and library buttons, the address field with its
// tags, bookmark, help and Zelk buttons and the window's caption buttons.
#pragma once
#include <cstdint>

#include "kit/draw/wick_caption.h"
#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_anim.h"
#include "kit/ui/wick_field.h"

struct plat_surface;
struct wick_text;
union SDL_Event;

struct bar_state {
  plat_surface *surface;  // the bar's child surface of the main window
  wick_painter *painter;
  wick_text *text;
  wick_anim_table anim;
  wick_caption caption;
  wick_field field;
  wick_rect rect_library, rect_back, rect_forward, rect_reload, rect_address, rect_bookmark, rect_zelk, rect_help;
  float x, width;     // in the main window, logical units
  float slide;        // 0 hidden .. 1 shown
  int window_rect[4]; // device pixels given to the surface
  bool shown;
  bool wanted;
  double last_reveal;
  float pointer_x, pointer_y;  // relative to the bar
  bool pointer_in_bar;
  char shown_url[4096];
  int page_rect[4];   // left, top, right, bottom given to the page host
  int pointer_kind;
  uint64_t hover_id;  // hit id under the pointer in the bar's own regions, 0 none
};
extern bar_state g_bar;

// What the bar reads of the rest of the window each frame (filled by the frame driver).
struct bar_inputs {
  double now;
  float dt;
  bool reduce_motion;
  bool left_held;
  bool pointer_in_window;      // pointer over the main window (agent pointer included)
  float pointer_x, pointer_y;  // main-window logical units
  bool foreground;             // the main window has the input focus
  bool page_fullscreen;
  float library_slide;         // 0..1 of the library panel
  bool library_open;
  bool fetching;
  int64_t fetch_received, fetch_total;
  double fetch_fail_until;
  double agent_tag_until;
  char agent_tool[48];
  int zelk_state;              // 0 not running, 1 starting, 2 running, 3 missing
  bool help_open;              // the settings window shows its help page
  float reveal_strip;          // the reveal setting: strip height at the top edge
};
extern bar_inputs g_bar_in;

bool bar_create(void *renderer);  // the bar's surface, painter, text system and field; false: exit 13
void bar_destroy(void);
void bar_reveal(void);   // reveal conditions and slide, before bar_layout
void bar_layout(void);
void bar_draw(void);
void bar_click(void);
// Mouse events of the bar surface (x, y relative to the bar): true when the bar took it.
bool bar_mouse_event(const SDL_Event *e, float x, float y);

// Pure layout pieces, for tests.
struct bar_geometry {
  float x, width, y;
  int device[4];
  bool visible;
};
bar_geometry bar_compute(float window_w, float library_left, float slide, float scale);
float bar_slide_step(float slide, bool wanted, float dt, bool reduce_motion);

// Icon painters of the painted buttons.
void bar_icon_back(wick_painter *p, const wick_rect *r, const wick_color *c, void *user);
void bar_icon_forward(wick_painter *p, const wick_rect *r, const wick_color *c, void *user);
void bar_icon_library(wick_painter *p, const wick_rect *r, const wick_color *c, void *user);
void bar_icon_bookmark(wick_painter *p, const wick_rect *r, const wick_color *c, void *user);
void bar_icon_reload(wick_painter *p, const wick_rect *r, const wick_color *c, void *user);

// Address entry.
void bar_open(void);
void bar_poll_commit(void);
void bar_complete(void);
void bar_unfocus_to_page(bool focus_page);  // ends typing; the field shows the page's address again
void app_navigate_typed(const char *text);
