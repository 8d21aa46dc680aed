// The bars strip's cell grid: loops of whole bars laid on a tempo analysis's beat grid (with a
// pickup cell before the first full loop and an end cell after the last), or one cell per part of a
// parts list; the cell under a time, a cell's label, the level buckets the cells draw, and the names
// of exported loop files. Plain maths on plain inputs. Depends on kit/audio/wick_clip.
#pragma once
#include <cstddef>
#include <cstdint>

struct wick_clip;
struct wick_take;

// One part of a parts list.
struct wick_takes_part {
  double start;    // seconds
  double length;   // seconds
  char label[64];  // always NUL-ended
  char tag[16];    // always NUL-ended
  char *words;     // owned by the list; NULL when the text given was empty
};

// The cell grid of one clip.
struct wick_takes_grid {
  double first;     // start of the first full loop in seconds; 0 without a pickup
  double loop;      // loop length in seconds; in parts mode the mean part length
  double beat_len;  // seconds per beat; 0 in parts mode
  double duration;  // clip length in seconds
  double px_per_s;  // horizontal scale
  int32_t count;    // cells
  int32_t pickup;   // 1 when cell 0 is the partial bar before first
  float cell_px;    // width of one loop in units
  const wick_takes_part *parts;  // the parts list in parts mode, else NULL
};

// What the bar-menu hooks receive for one cell.
struct wick_takes_bar_info {
  wick_take *take;
  double start;   // seconds
  double length;  // seconds
  float bpm;      // 0 in parts mode
  int32_t bars;   // bars per loop; 0 in parts mode
  uint8_t partial;  // beat mode: shorter than a loop by more than 0.02 s (a pickup or the end)
  float gain;
};

// Beat mode: false when bpm <= 0, duration <= 0 or no cell fits. width is the cells area's width
// (0 or less: unknown); a loop is never drawn narrower than 44 units, so long clips scroll.
bool wick_bar_grid_beats(wick_takes_grid *g, double duration, float bpm, double first_beat, int32_t bar_group,
                         int32_t beat_shift, float width);
// Parts mode, over a list sorted by start: false when duration <= 0 or there are no parts.
bool wick_bar_grid_parts(wick_takes_grid *g, double duration, const wick_takes_part *parts, int32_t count,
                         float width);

// Cell i's start and end (cut to the duration); false outside 0..count-1.
bool wick_bar_cell_times(const wick_takes_grid *g, int32_t i, double *start, double *end);
int32_t wick_bar_cell_at(const wick_takes_grid *g, double t);  // -1 when no cell holds t
// Cell i's description (take and gain left to the caller); false outside the grid.
bool wick_bar_cell_describe(const wick_takes_grid *g, int32_t i, float bpm, int32_t bar_group, wick_takes_bar_info *out);
// "4 BARS", "1 BAR", "2.5 BEATS", or a part's tag (else its label).
void wick_bar_cell_label(const wick_takes_grid *g, int32_t bar_group, const wick_takes_bar_info *bar, char *out,
                         size_t size);

// Level buckets: the largest absolute sample of channel 0 among every 8th frame of each bucket of
// `seconds`. At most WICK_BAR_LEVELS_MAX buckets: a longer clip gets longer buckets, and
// *level_seconds says the length used. False (and nothing allocated) when a bucket would be under 16
// frames or the allocation fails; the caller frees *levels.
constexpr int32_t WICK_BAR_LEVELS_MAX = 400000;
bool wick_bar_levels_build(const wick_clip *clip, double seconds, float **levels, int32_t *count,
                           double *level_seconds);

// A name made safe for a file name on any desktop: a short extension (a dot not first, at most five
// characters with it) dropped when strip_ext is set, every < > : " / \ | ? * and control character
// turned into '_', cut to at most max_bytes bytes on a character boundary.
void wick_bar_clean_name(const char *name, bool strip_ext, size_t max_bytes, char *out, size_t size);
// The file name (without folder) of cell i exported from a take named take_name; false when it does
// not fit. Names stay within 250 bytes (a copy number still fits): the take's part is shortened first.
bool wick_bar_loop_file_name(const wick_takes_grid *g, int32_t i, int32_t bar_group, float bpm,
                             const char *take_name, char *out, size_t size);
