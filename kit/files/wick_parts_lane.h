// The parts lane over the player's zoomed waveform: a line at the start of every named part of a
// take, a row of label boxes along the top (the part under the playhead filled in the take colour,
// briefly taller when it becomes current) and, at the bottom, up to three lines of the current
// part's words, lit up to the word the playhead has reached. Immediate mode, UI thread; the current
// part and the time it became current are the caller's, and nothing is allocated.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/draw/wick_draw.h"

struct wick_text;

struct wick_lane_part {
  double start, length;  // seconds
  const char *label;     // may be empty
  const char *tag;       // may be empty
  const char *words;     // none or empty: no words line
};

// The parts, sorted by start, through the owner's own storage.
struct wick_lane_parts {
  int count;
  void (*get)(const void *user, int index, wick_lane_part *out);
  const void *user;
};

struct wick_parts_lane {
  wick_rect wave;        // the waveform the lane lies over
  wick_rect strip;       // the clip restored afterwards
  float view_start, span;
  double duration;       // seconds; nothing is drawn without one
  float playhead;        // fraction of the take
  double now;
  bool no_animation;
  wick_color take, background, panel, text;
  wick_lane_parts parts;
};

constexpr int wick_lane_words_max = 400;

struct wick_lane_word {
  float x;     // offset in its line
  int line;
  int offset;  // bytes into the words
  int length;  // bytes, at most 63
};

// Measures a word (NUL-terminated) at the words' size.
struct wick_lane_measure {
  float (*width)(void *user, const char *word);
  void *user;
};

// The last part whose start is at most t + 4 ms, or -1.
int wick_parts_current(const wick_lane_parts *parts, double t);
// A part's label text: its tag alone when every part shares one label and the tag is not empty,
// else label and tag, two spaces between them when both are there.
void wick_parts_label_text(char *out, size_t cap, const wick_lane_part *part, bool shared_label);
bool wick_parts_share_label(const wick_lane_parts *parts);
// Lays out at most 400 words (runs without space, TAB, CR or LF; each its first 63 bytes) in lines
// of at most line_width; returns the count.
int wick_lane_layout_words(const char *words, float line_width, float space, const wick_lane_measure *m,
                           wick_lane_word *out);
// The word the playhead has reached at t of a part: slightly ahead of an even spread.
int wick_lane_current_word(double t, double start, double length, int count);

// Draws the lane; updates the current part and, when it changes, the time it became current.
void wick_parts_lane_draw(wick_painter *p, wick_text *text, const wick_parts_lane *lane, int32_t *current_part,
                          double *part_time);
