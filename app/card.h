// The mascot card: a 300 x 74 surface in the main window's bottom-left corner where Fizzet gives a
// message, says a new version is ready (RESTART / LATER), or tells what is new. Also the browser's
// side of the self-updater: the one updating window process, its news, checks and installs.
#pragma once
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_mascot_motion.h"
#include "kit/services/wick_update.h"

#include <cstddef>

struct plat_surface;
struct plat_lock;

enum card_mode { CARD_NONE = 0, CARD_UPDATE_READY = 1, CARD_MESSAGE = 2, CARD_WHATS_NEW = 3 };

// What the frame driver tells the card each frame (logical units of the main window).
struct card_inputs {
  double now;
  float scale;            // DPI scale
  float client_h;         // the main window's client height, logical units
  float library_slide;    // 0..1
  bool page_fullscreen, media_mode, engine_ready;
  bool pointer_over;      // the surface under the pointer is the card
  float pointer_x, pointer_y;  // relative to the card
  bool left_held;
  bool pressed;           // a left press arrived over the card since the last frame (a click can be
                          // quicker than a frame, so the held state alone would miss it)
  bool reduce_motion;
};

struct card_state {
  plat_surface *surface;
  wick_painter *painter;
  wick_mascot_motion motion;
  bool shown;
  int window_rect[4];
  char kicker[24];
  char line[64];
  int mode;
  double hide_at;
  double shown_since;
  bool button_down, button_down_before;
  wick_rect primary_rect, secondary_rect;
  wick_update *updater;
  plat_lock *updater_lock;  // "Wickpane.Updater", held for the life of the process once taken
  double updater_retry_at;
  bool updater_tried;
  wick_update_status status;
  bool user_check;
  bool install_waiting;     // RESTART came while the worker was still staging: install once it is done
};

extern card_state g_card;
extern card_inputs g_card_in;

void card_say(const char *kicker, const char *line, int mode, double seconds);
void card_whats_new(void);
void card_update_check(void);
void card_update_install(void);
// Every turn of the main loop, drawn or not: the updater and its news. A card to show or to hide
// then wants a frame (card_wanted differs from shown).
void card_turn(double now);
// Once per drawn frame, last of the drawing steps: placement, presses, drawing.
void card_frame(void);
// The fizzet.* and update.* commands; true when name is one of them (the answer is then in out).
bool card_tool(const char *name, const char *args, char *out, size_t cap);
// At shut-down: frees the updater (which may install a READY update) and the surface.
void card_shutdown(void);

// Pieces of card_frame, for tests.
void card_updater_step(double now);  // becoming the updating process
void card_take_news(const wick_update_status *st, bool news);
bool card_wanted(void);
void card_place(void);  // the surface's rectangle from the inputs
void card_presses(void);
// The newest release note that the what's-new card reads (none: "HAVE A LOOK").
void card_set_release_note(const char *markdown);
// The program's version for the updater: WICKPANE_TEST_VERSION when set, else the built one.
const char *card_update_version(void);
