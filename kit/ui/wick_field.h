// wick_field: the kit's UTF-8 text field: an inline buffer, caret and selection, the key map of an
// address or search box, an event queue for the owner, soft wrapping (multi-line mode), and its
// drawing, pointer handling, focus stack and input-method caret.
//
// Positions are byte offsets into the text, always moved back to a character start and clamped.
// Each frame the owner feeds events (wick_field_handle_event), draws (wick_field_draw), then pops and
// acts on the queued events. UI thread only.
// Depends on: kit/draw (painter, text, hit regions, key capture), kit/ui/wick_clipboard.
#pragma once

#include <cstdint>

#include "kit/draw/wick_draw.h"

union SDL_Event;
struct wick_text;

enum {
  WICK_FIELD_CAP = 4096,        // inline buffer, NUL included
  WICK_FIELD_MAX_LINES = 512,   // inline line table
  WICK_FIELD_QUEUE = 8,
};

// Events popped by wick_field_pop_event.
enum {
  WICK_FIELD_EV_NONE = 0,
  WICK_FIELD_EV_CHANGED = 1,   // the text changed (merged with a newest queued 1)
  WICK_FIELD_EV_SUBMIT = 2,    // Return / keypad Enter (multi-line: with Ctrl)
  WICK_FIELD_EV_CANCEL = 3,    // Escape
  WICK_FIELD_EV_NEXT = 4,      // Tab
  WICK_FIELD_EV_PREV = 5,      // Shift+Tab
  WICK_FIELD_EV_BLURRED = 6,   // a press outside the focused field
};

typedef bool (*wick_field_filter_fn)(unsigned cp, void *user);                // false rejects the character
typedef float (*wick_field_measure_fn)(const char *text, int32_t n, void *user);  // logical width

struct wick_field {
  char buf[WICK_FIELD_CAP];
  int32_t len;
  int32_t caret;
  int32_t anchor;
  int32_t multi_line;
  int32_t max_chars;  // <= 0: the capacity
  bool focused;
  bool invalid;
  bool mouse_selecting;
  bool masked;
  const char *placeholder;
  wick_field_filter_fn filter;
  void *filter_user;
  float rect[4];  // x, y, w, h of the last draw
  float scroll_x, scroll_y;
  float line_height;
  float preferred_x;  // -1: none
  int32_t line_starts[WICK_FIELD_MAX_LINES];
  int32_t line_count;
  float wrap_width;
  int32_t wrap_stamp;
  int32_t changes;
  wick_field_measure_fn measure;
  void *measure_user;
  wick_text *text_sys;
  wick_painter *painter;
  bool reveal;
  double blink_start;
  double last_time;
  int32_t events[WICK_FIELD_QUEUE];
  int32_t event_count;
  float hover;
  char *ext_buf;
  int32_t ext_cap;
  int32_t *ext_lines;
  int32_t ext_lines_cap;
};

struct wick_field_style {
  wick_color bg, fg, hint, border, border_hover, border_focus, border_invalid, selection;
};

// ---- Buffer and editing ----
void wick_field_init(wick_field *f, int multi_line);
void wick_field_set_text(wick_field *f, const char *text);  // caret at the end, queue emptied
const char *wick_field_text(const wick_field *f);           // "" for NULL
// Replaces the selection with text at the caret; returns the new caret (0 when out of memory).
int32_t wick_field_insert(wick_field *f, const char *text);
void wick_field_set_selection(wick_field *f, int32_t anchor, int32_t caret);
bool wick_field_selection(const wick_field *f, int32_t *lo, int32_t *hi);  // true when not empty
int32_t wick_field_pop_event(wick_field *f);
bool wick_field_handle_key(wick_field *f, const SDL_Event *e, double now);
bool wick_field_key_callback(const SDL_Event *e, void *user);  // the key capture's callback (user: field)
void wick_field_wrap(wick_field *f, float width, wick_field_measure_fn measure, void *measure_user);
float wick_field_measure_callback(const char *text, int32_t n, void *user);  // user: the field

// ---- Focus, pointer and drawing ----
void wick_field_focus(wick_field *f, bool select_all, double now);
void wick_field_blur(wick_field *f);
// Forgets a field that is about to be freed: takes it off the focus stack and releases its capture.
void wick_field_forget(wick_field *f);
bool wick_field_handle_event(wick_field *f, const SDL_Event *e, float x, float y, double now);
const wick_field_style *wick_field_default_style(void);
void wick_field_draw(wick_painter *p, wick_text *text, wick_field *f, const wick_rect *rect,
                     const wick_field_style *style, bool hovered, double now, bool instant);

// ---- Internal steps shared by the two halves (and tests) ----
int32_t wick_field_cap(const wick_field *f);
char *wick_field_bytes(wick_field *f);
int32_t *wick_field_lines(wick_field *f);
int32_t wick_field_lines_cap(const wick_field *f);
void wick_field_queue(wick_field *f, int32_t ev);
int32_t wick_field_word_left(const wick_field *f, int32_t p);
int32_t wick_field_word_right(const wick_field *f, int32_t p);
bool wick_field_is_word_at(const wick_field *f, int32_t p);  // character at p is a word character
int32_t wick_field_line_of(const wick_field *f, int32_t p);
int32_t wick_field_line_end(wick_field *f, int32_t line);    // visual end
float wick_field_width(wick_field *f, int32_t a, int32_t b);  // measured width of [a, b)
int32_t wick_field_pos_at_x(wick_field *f, int32_t line, float x);
