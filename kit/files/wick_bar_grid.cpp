/*
 * Lays a clip out as a row of cells and answers questions about them. One of the two builders,
 * wick_bar_grid_beats or wick_bar_grid_parts, fills the grid and must have returned true before
 * the cell functions are used; a set parts pointer tells those functions which mode they are in.
 * Describing and naming a cell rest on wick_bar_cell_times, so they agree on its edges. The level
 * buckets are built from the clip's samples alone and take nothing from the grid.
 */
#include "kit/files/wick_bar_grid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/audio/wick_clip.h"

namespace {

constexpr double kEdge = 0.02;          // shorter pickups, tails and partial cells do not count
constexpr float kMinLoopPx = 44;        // narrowest loop cell
constexpr float kMinPartPx = 30;        // narrowest part cell
constexpr double kMinPartS = 0.05;      // parts this short do not set the scale
// 255 bytes a name on Linux file systems, less room for a " (99)" copy number.
constexpr size_t kMaxFileName = 250;

void copy_text(char *out, size_t size, const char *text) {
  if (!out || size == 0) return;
  snprintf(out, size, "%s", text ? text : "");
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool wick_bar_grid_beats(wick_takes_grid *g, double duration, float bpm, double first_beat, int32_t bar_group,
                         int32_t beat_shift, float width) {
  if (!g) return false;
  *g = {};
  if (!(bpm > 0) || !(duration > 0) || !std::isfinite(first_beat)) return false;
  g->duration = duration;
  g->beat_len = 60.0 / bpm;
  // A bar is four beats, and a group below 1 counts as 4 bars: at 120 bpm a beat is 0.5 s and that
  // loop is 16 beats or 8 s.
  int32_t beats = 4 * (bar_group < 1 ? 4 : bar_group);
  g->loop = beats * g->beat_len;
  // fmod keeps the sign of first_beat, so a negative remainder is lifted by one beat: with 0.5 s
  // beats, 0.7 gives 0.2 and -0.1 gives 0.4.
  double phase = std::fmod(first_beat, g->beat_len);
  if (phase < 0) phase += g->beat_len;
  // The second modulo brings negative shifts into 0..beats-1, so -1 of 16 becomes 15.
  int32_t shift = ((beat_shift % beats) + beats) % beats;
  double f = std::fmod(shift * g->beat_len + phase, g->loop);
  g->pickup = f > kEdge;
  g->first = g->pickup ? f : 0;
  double rest = duration - g->first;
  if (rest < 0) rest = 0;
  // The tiny addend lets a ratio such as 3.9999999 count as 4 whole loops despite rounding. The
  // size test must come before the cast, which is undefined for values outside int32_t.
  double whole = std::trunc(rest / g->loop + 0.000001);
  if (whole > 1e8) return false;
  int32_t n = (int32_t)whole;
  // A 30 s clip with 8 s loops and a 1.7 s pickup leaves 28.3 s: 3 whole loops, 4.3 s over for an
  // end cell, and the pickup make 5 cells.
  g->count = n + (rest - n * g->loop > kEdge ? 1 : 0) + g->pickup;
  if (g->count < 1) return false;
  g->px_per_s = width > 0 ? width / duration : 1;
  if (g->loop * g->px_per_s < kMinLoopPx) g->px_per_s = kMinLoopPx / g->loop;
  g->cell_px = (float)(g->loop * g->px_per_s);
  return true;
}

bool wick_bar_grid_parts(wick_takes_grid *g, double duration, const wick_takes_part *parts, int32_t count,
                         float width) {
  if (!g) return false;
  *g = {};
  if (!(duration > 0) || !parts || count < 1) return false;
  g->duration = duration;
  g->count = count;
  // Borrowed, not copied: the list must outlive the grid.
  g->parts = parts;
  g->loop = duration / count;
  g->px_per_s = width > 0 ? width / duration : 1;
  double shortest = 0;
  for (int32_t i = 0; i < count; i++)
    if (parts[i].length > kMinPartS && (shortest == 0 || parts[i].length < shortest)) shortest = parts[i].length;
  if (shortest > 0 && shortest * g->px_per_s < kMinPartPx) g->px_per_s = kMinPartPx / shortest;
  // This cap comes last and wins over the minimum part width: at width 600 the clip is scaled to
  // at most 36000 units, even if some parts then fall under 30.
  if (width > 0 && duration * g->px_per_s > 60.0 * width) g->px_per_s = 60.0 * width / duration;
  g->cell_px = (float)(g->loop * g->px_per_s);
  return true;
}

bool wick_bar_cell_times(const wick_takes_grid *g, int32_t i, double *start, double *end) {
  if (!g || i < 0 || i >= g->count) return false;
  double s, e;
  if (g->parts) {
    s = g->parts[i].start;
    e = s + g->parts[i].length;
  } else if (i == 0 && g->pickup) {
    s = 0;
    e = g->first;
  } else {
    // Loop numbers leave out the pickup: with first 1.7 and loop 8, cell 2 is loop 1 and runs from
    // 9.7 to 17.7.
    s = (i - g->pickup) * g->loop + g->first;
    e = (i - g->pickup + 1) * g->loop + g->first;
  }
  if (e > g->duration) e = g->duration;
  if (start) *start = s;
  if (end) *end = e;
  return true;
}

int32_t wick_bar_cell_at(const wick_takes_grid *g, double t) {
  if (!g || g->count < 1 || !(t >= 0) || t >= g->duration) return -1;
  if (g->parts) {
    int32_t found = -1;
    // Needs the starts in ascending order; the last part begun by t is taken without looking at
    // its length.
    for (int32_t i = 0; i < g->count && g->parts[i].start <= t; i++) found = i;
    return found;
  }
  if (t < g->first) return g->pickup ? 0 : -1;
  double k = std::trunc((t - g->first) / g->loop);
  if (k > g->count) k = g->count;
  int32_t cell = g->pickup + (int32_t)k;
  // A remainder of at most 0.02 s got no cell of its own, so times in it fall to the last cell.
  return cell < g->count - 1 ? cell : g->count - 1;
}

bool wick_bar_cell_describe(const wick_takes_grid *g, int32_t i, float bpm, int32_t bar_group, wick_takes_bar_info *out) {
  double s, e;
  if (!out || !wick_bar_cell_times(g, i, &s, &e)) return false;
  *out = {};
  out->start = s;
  out->length = e - s;
  if (!g->parts) {
    out->bpm = bpm;
    out->bars = bar_group;
    out->partial = out->length < g->loop - kEdge;
  }
  return true;
}

void wick_bar_cell_label(const wick_takes_grid *g, int32_t bar_group, const wick_takes_bar_info *bar, char *out,
                         size_t size) {
  copy_text(out, size, "");
  if (!g || !bar || !out) return;
  if (g->parts) {
    int32_t i = wick_bar_cell_at(g, bar->start + 0.001);
    if (i >= 0) copy_text(out, size, g->parts[i].tag[0] ? g->parts[i].tag : g->parts[i].label);
  } else if (bar->partial) {
    snprintf(out, size, "%.1f BEATS", g->beat_len > 0 ? bar->length / g->beat_len : 0.0);
  } else {
    snprintf(out, size, "%d BAR%s", bar_group, bar_group == 1 ? "" : "S");
  }
}

bool wick_bar_levels_build(const wick_clip *clip, double seconds, float **levels, int32_t *count,
                           double *level_seconds) {
  if (!clip || !levels || !count || !clip->samples || clip->frames < 1 || clip->channels < 1 || !(clip->rate > 0))
    return false;
  double per = seconds * clip->rate;
  if (!(per >= 16)) return false;
  // Past the cap the buckets grow instead of the tail being cut off.
  if ((double)clip->frames / per + 1 > WICK_BAR_LEVELS_MAX) per = (double)clip->frames / (WICK_BAR_LEVELS_MAX - 1);
  // The extra bucket takes the remainder; when the frames divide evenly it stays at 0.
  int32_t n = (int32_t)std::trunc((double)clip->frames / per) + 1;
  if (n > WICK_BAR_LEVELS_MAX) n = WICK_BAR_LEVELS_MAX;
  float *out = (float *)calloc((size_t)n, sizeof(float));
  if (!out) return false;
  int64_t ch = clip->channels;
  for (int32_t i = 0; i < n; i++) {
    int64_t a = (int64_t)std::trunc(i * per), b = (int64_t)std::trunc((i + 1) * per);
    if (b > clip->frames) b = clip->frames;
    float peak = 0;
    for (int64_t f = a; f < b; f += 8) {
      float v = std::fabs(clip->samples[f * ch]);
      if (v > peak) peak = v;
    }
    out[i] = peak;
  }
  *levels = out;
  *count = n;
  if (level_seconds) *level_seconds = per / clip->rate;
  return true;
}

void wick_bar_clean_name(const char *name, bool strip_ext, size_t max_bytes, char *out, size_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!name) return;
  size_t len = strnlen(name, 4096);
  if (strip_ext) {
    const char *dot = strrchr(name, '.');
    if (dot && dot != name && len - (size_t)(dot - name) <= 5) len = (size_t)(dot - name);
  }
  // The byte at len is the first one left out; if it continues a UTF-8 character, the cut moves
  // back to that character's start.
  if (len > max_bytes) len = max_bytes;
  if (len > size - 1) len = size - 1;
  while (len > 0 && is_continuation((unsigned char)name[len])) len--;
  for (size_t i = 0; i < len; i++) {
    unsigned char c = (unsigned char)name[i];
    out[i] = (c < 32 || strchr("<>:\"/\\|?*", c)) ? '_' : (char)c;
  }
  out[len] = 0;
}

bool wick_bar_loop_file_name(const wick_takes_grid *g, int32_t i, int32_t bar_group, float bpm,
                             const char *take_name, char *out, size_t size) {
  wick_takes_bar_info bar;
  // A null g is refused inside wick_bar_cell_describe, so g can be read afterwards.
  if (!out || size == 0 || !wick_bar_cell_describe(g, i, bpm, bar_group, &bar)) return false;
  out[0] = 0;
  char tail[256];
  if (g->parts) {
    char label[64], tag[16];
    wick_bar_clean_name(g->parts[i].label, false, sizeof label - 1, label, sizeof label);
    wick_bar_clean_name(g->parts[i].tag, false, sizeof tag - 1, tag, sizeof tag);
    snprintf(tail, sizeof tail, "  %s%s%s.wav", label, tag[0] ? "  " : "", tag);
  } else {
    char label[32];
    wick_bar_cell_label(g, bar_group, &bar, label, sizeof label);
    for (char *c = label; *c; c++) *c = (char)(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    if (!bar.partial)
      snprintf(tail, sizeof tail, "  bar %d  %s  %.0f bpm.wav", i - g->pickup + 1, label, bpm);
    else
      snprintf(tail, sizeof tail, "  %s  %s  %.0f bpm.wav", i == 0 && g->pickup ? "pickup" : "end", label, bpm);
  }
  // The tail is kept whole and the take name gets what is left: a 28-byte tail leaves 222, held to
  // 199 by the size of base.
  size_t tail_len = strlen(tail);
  if (tail_len >= kMaxFileName) return false;
  char base[200];
  size_t room = kMaxFileName - tail_len;
  wick_bar_clean_name(take_name, true, room < 199 ? room : 199, base, sizeof base);
  int n = snprintf(out, size, "%s%s", base, tail);
  if (n < 0 || (size_t)n >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}
