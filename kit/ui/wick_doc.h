// wick_doc: the document viewer: plain text with or without a line-number gutter, or rendered Markdown
// with a PRETTY/RAW switch, inside a rectangle of a kit window.
//
// Files are read and decoded (UTF-16 by mark, strict UTF-8, else Windows-1252) on a reader thread, capped at
// 2 MiB; the UI thread takes the result in wick_doc_poll. Calling order: create; open or set a text; each
// frame wick_doc_poll then wick_doc_draw; events through wick_doc_handle_event; free at teardown.
// UI thread only (the reader is internal). Depends on: kit/ui/wick_markdown, kit/draw (painter, text, hit),
// kit/ui/wick_scrollbar, kit/ui/wick_clipboard, platform/plat_shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "kit/draw/wick_draw.h"
#include "kit/ui/wick_markdown.h"
#include "kit/ui/wick_scrollbar.h"

union SDL_Event;
struct wick_text;

enum {
  WICK_DOC_SIZE_CAP = 2 * 1024 * 1024,  // source bytes shown at most
  WICK_DOC_PATH_BYTES = 1024,           // path buffer; longer paths are refused, never cut
};

// Font kinds of the layout (those of wick_text).
enum { WICK_DOC_FACE_MONO = 1, WICK_DOC_FACE_PIXEL = 2, WICK_DOC_FACE_BODY = 3 };
// Colour roles of runs.
enum { WICK_DOC_TONE_BODY = 0, WICK_DOC_TONE_DIM = 1, WICK_DOC_TONE_HEADING = 2, WICK_DOC_TONE_LINK = 3,
       WICK_DOC_TONE_CODE = 4 };

struct wick_doc_run {
  float x, y, w, h;  // h is the line height
  float size;
  int32_t face;
  int32_t weight;  // 400 or 700
  int32_t tone;
  int32_t flags;   // span flags without the break bits
  int32_t text_off, text_len;  // in run_text
  int32_t link_start, link_len;  // in the document text; link_start -1 when no link
  int32_t box;    // code-block box that clips the run, -1
  int32_t block;  // Markdown block index
};

enum {
  WICK_DOC_BOX_CODE = 0,         // arg: block index
  WICK_DOC_BOX_INLINE_CODE = 1,
  WICK_DOC_BOX_QUOTE_BAR = 2,
  WICK_DOC_BOX_RULE = 3,         // arg 1 thematic break, 0 heading underline
  WICK_DOC_BOX_BULLET = 4,       // arg 1 outlined
  WICK_DOC_BOX_TASK = 5,         // arg 1 ticked
  WICK_DOC_BOX_TABLE_HEAD = 6,
  WICK_DOC_BOX_TABLE_LINE = 7,   // arg 1 under the header row
  WICK_DOC_BOX_SIDE = 8,         // arg: block index of its first block
  WICK_DOC_BOX_QUOTE = 9,        // not drawn; arg: block index
};

struct wick_doc_box {
  int32_t kind;
  int32_t arg;
  float x, y, w, h;
};

struct wick_doc_anchor {
  float y;
  char slug[64];
};

// Measures `text` (NUL-terminated) in a face, size and weight; replaces the text system's measure (tests).
typedef void (*wick_doc_measure_fn)(void *user, int face, const char *text, float size, int weight, float *w);
// Hands a web or mail address to the desktop (tests record instead). Returns whether it was handed over.
typedef bool (*wick_doc_open_url_fn)(void *user, const char *url);

struct wick_doc_viewer {
  char path[WICK_DOC_PATH_BYTES];
  char *text;  // UTF-8, NUL-terminated, no CR, tabs expanded
  int32_t text_len;
  int32_t *line_starts;  // line_count + 1 entries, the last = text_len
  int32_t line_count;
  uint8_t numbered;
  uint8_t truncated;
  uint8_t failed;
  std::thread reader;
  std::atomic<int32_t> loading;
  std::atomic<int32_t> done;
  char *pending_text;
  uint64_t pending_len;
  uint8_t pending_truncated, pending_failed;
  float scroll;         // in lines of 16 px
  float scroll_target;
  wick_rect view;
  wick_scrollbar bar;
  uint8_t no_animation;
  float pointer_x, pointer_y;
  uint8_t markdown;
  uint8_t raw;  // survives wick_doc_clear
  wick_md_doc md;
  // Markdown layout.
  wick_doc_run *runs;
  int32_t run_count, run_capacity;
  char *run_text;
  int32_t run_text_len, run_text_cap;
  wick_doc_box *boxes;
  int32_t box_count, box_capacity;
  wick_doc_anchor *anchors;
  int32_t anchor_count, anchor_capacity;
  uint8_t layout_valid;
  float layout_width, layout_scale, content_height;
  float origin_x, origin_y;
  // Input.
  int32_t hover_link;
  wick_rect pretty_rect, raw_rect;
  int32_t sel_anchor_run, sel_anchor_off, sel_caret_run, sel_caret_off;
  uint8_t selecting;
  int32_t pressed_link;
  // Remembered by each draw.
  wick_painter *painter;
  wick_text *text_sys;
  float text_left, text_top;
  wick_color sel_color;
  // Reloads.
  uint8_t reloading, restore_scroll, reload_queued;
  float saved_scroll;
  float max_scroll;
  // COPY buttons.
  int32_t pressed_copy, copied_box;
  double now, copied_time;
  // Seams (NULL: the text system's measure, the desktop's opener).
  wick_doc_measure_fn measure;
  void *measure_user;
  wick_doc_open_url_fn open_url;
  void *open_url_user;
};

// ---- Lifetime and loading ----
wick_doc_viewer *wick_doc_new(void);
void wick_doc_free(wick_doc_viewer *v);
void wick_doc_clear(wick_doc_viewer *v);  // joins a running reader (unbounded)
// False for a NULL viewer or a path that is not openable (a missing or non-regular file, NUL bytes in the
// first 8 KiB of a file of unknown kind, a path of 1024 bytes or more); true otherwise, even when the read
// later fails.
bool wick_doc_open(wick_doc_viewer *v, const char *path);
// Shows bytes from memory under a name (NULL: empty); the name decides the kind as a path would.
bool wick_doc_set_text(wick_doc_viewer *v, const char *name, const char *bytes, int64_t length);
void wick_doc_set_scroll(wick_doc_viewer *v, float lines);
void wick_doc_set_no_animation(wick_doc_viewer *v, bool flag);
void wick_doc_poll(wick_doc_viewer *v);  // once per frame before drawing
bool wick_doc_can_open(const char *path);
bool wick_doc_is_numbered_path(const char *path);

// ---- Layout, drawing, input ----
void wick_doc_layout(wick_doc_viewer *v, wick_painter *p, wick_text *t, float view_width);
// colors: 10 entries, or NULL for the theme palette.
void wick_doc_draw(wick_painter *p, wick_text *t, wick_doc_viewer *v, const wick_rect *r, const wick_color *colors,
                   double now, float dt);
bool wick_doc_handle_event(wick_doc_viewer *v, const SDL_Event *e, float x, float y);

// ---- Seams ----
void wick_doc_set_measure(wick_doc_viewer *v, wick_doc_measure_fn fn, void *user);
void wick_doc_set_url_opener(wick_doc_viewer *v, wick_doc_open_url_fn fn, void *user);
