// The bars strip's record side: defaults and bars.ini, the host's setters, the parts list, the grid
// of the voice's clip, and the per-frame tempo driver with the bar loop.
#include "kit/files/wick_takes_bars.h"
#include "kit/files/wick_drag.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"

namespace {

// The limit given to each analysis step, which spreads the tempo search over many frames instead
// of stalling the UI thread.
constexpr int32_t kHopsPerFrame = 96;
// Level bucket length in seconds for a parts list, where there is no tempo to derive one from.
constexpr double kPartBucketS = 0.02;

// Each part owns its words, so they go before the array. The emptied path also makes
// wick_takes_parts_active answer 0.
void free_parts(wick_takes_bars_state *b) {
  for (int32_t i = 0; i < b->part_count; i++) free(b->parts[i].words);
  free(b->parts);
  b->parts = nullptr;
  b->part_count = 0;
  b->parts_path[0] = 0;
}

void free_levels(wick_takes_bars_state *b) {
  free(b->levels);
  b->levels = nullptr;
  b->level_count = 0;
}

void build_levels(wick_takes_bars_state *b, double seconds) {
  // Dropping the old levels first lets a caller rebuild without leaking them.
  free_levels(b);
  wick_bar_levels_build(b->tempo_clip, seconds, &b->levels, &b->level_count, &b->level_seconds);
}

void begin_analysis(wick_takes_bars_state *b) {
  const wick_clip *c = b->tempo_clip;
  wick_tempo_begin(&b->tempo, c->samples, c->channels, c->frames, c->rate);
}

// The region goes back to the take's marks (or none) when the bar loop lets go of it.
void region_to_marks(wick_takes *t) {
  wick_take *k = wick_takes_current(t);
  if (k && k->has_marks)
    wick_voice_set_region(t->voice, k->mark_in, k->mark_out, true);
  else
    wick_voice_set_region(t->voice, 0, 1, false);
}

}  // namespace

const wick_clip *wick_takes_bars_clip(const wick_takes *t) {
  if (!t || !t->voice) return nullptr;
  const wick_clip *c = t->voice->current.load();
  if (!c) c = t->voice->pending.load();
  if (!c || !c->samples || c->frames < 1 || c->channels < 1 || !(c->rate > 0)) return nullptr;
  return c;
}

// The address alone does not identify a clip, because a new one can be allocated where a freed one
// was. The load count tells the two apart.
const wick_clip *wick_takes_tempo_clip(const wick_takes *t) {
  const wick_takes_bars_state *b = &t->bars;
  // A voice detached, or a clip replaced since the last tick: what the strip holds may be freed.
  if (!b->tempo_clip || wick_takes_bars_clip(t) != b->tempo_clip || t->voice->load_count.load() != b->tempo_load)
    return nullptr;
  return b->tempo_clip;
}

// By default an exported loop is dragged out to other programs on the drag thread.
static int drag_loop_out(wick_takes *, const char *path, void *) { return wick_drag_start(nullptr, &path, 1, nullptr); }

void wick_takes_bars_init(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  b->on_drag_out = drag_loop_out;
  b->shown = 0;
  b->bar_group = 4;
  b->current_part = -1;
  b->bar_menu_bar = -1;
  b->split_state.store(WICK_SPLIT_IDLE);
  // Uses marks_path, which must be set before this call.
  wick_bar_shifts_path(t->marks_path, b->shifts_path, sizeof b->shifts_path);
  wick_takes_load_bars(t);
}

// Clearing tempo_clip makes the next tick with a clip see a change and start over. The voice's
// loop region is not touched here.
void wick_takes_reset_tempo(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  wick_tempo_free(&b->tempo);
  b->tempo.result = {};
  free_levels(b);
  b->beat = {};
  b->tempo_clip = nullptr;
  b->loop_follow = 0;
  b->bar_press = 0;
}

void wick_takes_bars_free(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  // The split thread writes into this block, so it has to end before anything is released.
  if (b->split_thread.joinable()) b->split_thread.join();
  wick_takes_reset_tempo(t);
  wick_bar_shifts_free(&b->shifts);
  free_parts(b);
}

void wick_takes_show_bars(wick_takes *t, bool on) {
  if (t) t->bars.shown = on;
}

void wick_takes_set_bar_group(wick_takes *t, int n) {
  if (!t || !(n == 1 || n == 2 || n == 4 || n == 8)) return;
  t->bars.bar_group = n;
  // Another group size changes the number of cells, so the old scroll offset no longer fits.
  t->bars.bar_scroll = 0;
}

int wick_takes_bar_group(const wick_takes *t) { return t ? t->bars.bar_group : 4; }

void wick_takes_on_bar_menu(wick_takes *t, wick_takes_bar_fill_fn fill, wick_takes_bar_act_fn act, void *user) {
  if (!t) return;
  t->bars.on_bar_menu_fill = fill;
  t->bars.on_bar_menu_act = act;
  t->bars.bar_menu_user = user;
}

void wick_takes_on_drag_out(wick_takes *t, wick_takes_drag_out_fn fn, void *user) {
  if (!t) return;
  t->bars.on_drag_out = fn;
  t->bars.drag_out_user = user;
}

// The old list is dropped before the new one is checked, so a null path or a count of 0 clears it.
// Valid parts are copied in, and the caller keeps its own array.
void wick_takes_set_parts(wick_takes *t, const char *path, const wick_takes_part *parts, int count) {
  if (!t) return;
  wick_takes_bars_state *b = &t->bars;
  free_parts(b);
  b->current_part = -1;
  b->loop_follow = 0;
  if (!path || !*path || !parts || count <= 0 || strlen(path) >= sizeof b->parts_path) return;
  b->parts = (wick_takes_part *)calloc((size_t)count, sizeof *b->parts);
  if (!b->parts) return;
  for (int i = 0; i < count; i++) {
    const wick_takes_part &in = parts[i];
    // Written as negated comparisons so that NaN is skipped too; the sum must be finite, which
    // rules out infinite values.
    if (!(in.length > 0) || !(in.start >= 0) || !std::isfinite(in.start + in.length)) continue;
    wick_takes_part copy = {};
    copy.start = in.start;
    copy.length = in.length;
    // The precision stops reading before the array's last byte, so a label without a NUL is cut
    // instead of read past its end.
    snprintf(copy.label, sizeof copy.label, "%.*s", (int)sizeof copy.label - 1, in.label);
    snprintf(copy.tag, sizeof copy.tag, "%.*s", (int)sizeof copy.tag - 1, in.tag);
    if (in.words && *in.words) copy.words = strdup(in.words);
    // After every part with an equal start: the list stays in the order given among equals.
    int at = b->part_count;
    while (at > 0 && b->parts[at - 1].start > copy.start) at--;
    // Insertion keeps the list sorted: starts 4, 0, 4 end as 0, 4, 4 with the first 4 still ahead
    // of the second. There is room, as the array was sized for every input part.
    memmove(&b->parts[at + 1], &b->parts[at], sizeof copy * (size_t)(b->part_count - at));
    b->parts[at] = copy;
    b->part_count++;
  }
  if (b->part_count == 0) {
    free_parts(b);
    return;
  }
  memcpy(b->parts_path, path, strlen(path) + 1);
  if (wick_takes_tempo_clip(t) && !b->levels) build_levels(b, kPartBucketS);
}

int32_t wick_takes_parts_active(const wick_takes *t) {
  if (!t || t->bars.part_count <= 0 || !t->bars.parts_path[0]) return 0;
  // Linux paths compare exactly: "a.wav" and "A.wav" are two files.
  return strcmp(t->current_path, t->bars.parts_path) == 0 ? t->bars.part_count : 0;
}

bool wick_takes_parts_one_label(const wick_takes *t) {
  if (!t || t->bars.part_count < 2) return false;
  for (int32_t i = 1; i < t->bars.part_count; i++)
    if (strcmp(t->bars.parts[i].label, t->bars.parts[0].label) != 0) return false;
  return true;
}

int32_t wick_takes_find_shift(const wick_takes *t, const char *path) {
  return t ? wick_bar_shifts_find(&t->bars.shifts, path) : -1;
}

void wick_takes_set_shift(wick_takes *t, const char *path, int32_t shift) {
  if (t) wick_bar_shifts_set(&t->bars.shifts, path, shift, t->bars.shifts_path);
}

void wick_takes_load_bars(wick_takes *t) { wick_bar_shifts_load(&t->bars.shifts, t->bars.shifts_path); }

void wick_takes_save_bars(wick_takes *t) {
  if (t->bars.shifts_path[0]) wick_bar_shifts_save(&t->bars.shifts, t->bars.shifts_path);
}

// Compacts the shifts in place; kept never passes i, so no unread entry is overwritten. With
// entries A and B, renaming B to A keeps the first A, drops the second and leaves a count of 1.
bool wick_takes_bars_rename(wick_takes *t, const char *old_prefix, const char *new_prefix) {
  if (!t) return false;
  wick_takes_bars_state *b = &t->bars;
  bool changed = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < b->shifts.count; i++) {
    wick_takes_bar_shift e = b->shifts.items[i];
    if (wick_takes_reroot_path(e.path, sizeof e.path, old_prefix, new_prefix)) changed = true;
    // A file moved onto a path that has a shift already: the first entry wins, as when reading.
    bool taken = false;
    for (int32_t j = 0; j < kept && !taken; j++) taken = strcmp(b->shifts.items[j].path, e.path) == 0;
    if (!taken) b->shifts.items[kept++] = e;
  }
  b->shifts.count = kept;
  // The parts path follows the rename but does not count as a change, since it is not stored in
  // bars.ini.
  wick_takes_reroot_path(b->parts_path, sizeof b->parts_path, old_prefix, new_prefix);
  if (changed) wick_takes_save_bars(t);
  return changed;
}

void wick_takes_bars_notice(wick_takes *t, const char *text, double now) {
  snprintf(t->bars.notice, sizeof t->bars.notice, "%s", text);
  t->bars.notice_time = now;
}

bool wick_takes_bar_grid(wick_takes *t, wick_takes_grid *out) {
  wick_takes_bars_state *b = &t->bars;
  const wick_clip *c = wick_takes_tempo_clip(t);
  if (!out || !c) return false;
  double duration = (double)c->frames / c->rate;
  float width = b->cells.w;
  // Parts take precedence over beats and need no finished analysis. The width is that of the last
  // drawing.
  if (wick_takes_parts_active(t) > 0) return wick_bar_grid_parts(out, duration, b->parts, b->part_count, width);
  if (!b->beat.done) return false;
  return wick_bar_grid_beats(out, duration, b->beat.bpm, b->beat.first_beat_s, b->bar_group, b->beat_shift, width);
}

bool wick_takes_bar_cell_info(wick_takes *t, int32_t cell, wick_takes_bar_info *out) {
  wick_takes_grid g;
  if (!t || !out || !wick_takes_bar_grid(t, &g)) return false;
  // Cells of a parts list have no tempo or bar count, so 0 is passed for both.
  if (!wick_bar_cell_describe(&g, cell, g.parts ? 0 : t->bars.beat.bpm, g.parts ? 0 : t->bars.bar_group, out))
    return false;
  out->take = wick_takes_current(t);
  out->gain = t->gain;
  return true;
}

void wick_takes_bar_label(wick_takes *t, const wick_takes_bar_info *bar, char *out, size_t size) {
  wick_takes_grid g;
  // Emptied first, so a caller without a grid gets an empty text.
  if (out && size) out[0] = 0;
  if (t && wick_takes_bar_grid(t, &g)) wick_bar_cell_label(&g, t->bars.bar_group, bar, out, size);
}

void wick_takes_follow_loop(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  wick_voice *v = t->voice;
  wick_takes_grid g;
  bool on = v && !b->region_loop && v->repeat.load() && wick_takes_bar_grid(t, &g) && g.duration > 0;
  if (!on) {
    // The region is handed back only if this loop had taken it; one set by somebody else stays.
    if (b->loop_follow && v) region_to_marks(t);
    b->loop_follow = 0;
    return;
  }
  double now_s = wick_voice_progress(v) * g.duration;
  // The loop is held while the playhead is inside it, with 0.05 s of slack before the start: for 2
  // to 4 s, 1.96 still counts and 4.0 does not.
  if (b->loop_follow && wick_voice_region_active(v) && b->loop_start - 0.05 <= now_s && now_s < b->loop_end) {
    double s, e;
    // Looks up the cell just inside the held start. If its times differ by now, after a new group
    // size or beat shift, the code below picks a cell afresh.
    int32_t held = wick_bar_cell_at(&g, b->loop_start + 0.06);
    if (wick_bar_cell_times(&g, held, &s, &e) && std::fabs(s - b->loop_start) < 1e-6 &&
        std::fabs(e - b->loop_end) < 1e-6)
      return;
  }
  double s, e;
  // The small lead picks the coming cell at a boundary: at 3.998 s the lookup uses 4.002, so a
  // cell starting at 4 is chosen.
  if (!wick_bar_cell_times(&g, wick_bar_cell_at(&g, now_s + 0.004), &s, &e)) return;
  b->loop_start = s;
  b->loop_end = e;
  b->loop_follow = 1;
  // The voice takes fractions of the length: 2 to 4 s of a 10 s clip becomes 0.2 to 0.4.
  wick_voice_set_region(v, s / g.duration, e / g.duration, true);
}

void wick_takes_tempo_tick(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  wick_voice *v = t->voice;
  if (!v) return;
  // In region-loop mode the marks are set again whenever the voice has no active region.
  if (b->region_loop && !wick_voice_region_active(v)) {
    wick_take *k = wick_takes_current(t);
    if (k) wick_voice_set_region(v, k->mark_in, k->mark_out, true);
  }
  const wick_clip *clip = wick_takes_bars_clip(t);
  int32_t load = v->load_count.load();
  // A changed clip or load count discards all that was derived from the old clip. This tick at
  // most begins the analysis; its steps start with the next one.
  if (clip != b->tempo_clip || load != b->tempo_load) {
    wick_takes_reset_tempo(t);
    b->tempo_clip = clip;
    b->tempo_load = load;
    b->bar_scroll = 0;
    b->beat_shift = wick_bar_shifts_get(&b->shifts, t->current_path);
    if (clip && b->shown && !wick_takes_parts_active(t)) begin_analysis(b);
    return;
  }
  if (!clip || !b->shown) return;
  if (wick_takes_parts_active(t) > 0) {
    if (!b->levels) build_levels(b, kPartBucketS);
  } else if (!b->beat.done) {
    // A clip that arrived while the strip was hidden is analysed once the strip shows.
    if (!b->tempo.running && !b->tempo.result.done) begin_analysis(b);
    if (wick_tempo_step(&b->tempo, kHopsPerFrame)) {
      b->beat = b->tempo.result;
      // Set here so that this branch is not entered again for the clip, even if no tempo was
      // found.
      b->beat.done = 1;
      // Buckets last a quarter of a beat, 0.125 s at 120 bpm. The test for a positive tempo also
      // prevents a division by zero.
      if (b->beat.bpm > 0 && !b->levels) build_levels(b, 60.0 / b->beat.bpm * 0.25);
    }
  }
  wick_takes_follow_loop(t);
}
