/*
 * Draws the parts lane in one pass per frame and keeps no state of its own. The draw call finds
 * the current part from the playhead, records a change in the caller's two variables, then paints
 * start lines, label boxes and finally words, so later layers cover earlier ones. Parts are
 * fetched afresh through the owner's callback wherever they are needed. Word layout and the choice
 * of the current word only compute, taking their text widths from a callback, and the drawing code
 * turns their results into pixels.
 */
#include "kit/files/wick_parts_lane.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/draw/wick_text.h"

namespace {

constexpr double current_tolerance = 0.004;  // a part starting this soon after the playhead counts
constexpr int word_bytes = 63;

// Label and tag come back non-null, but words may still be null and callers check it. The strings
// stay the owner's and must survive further get calls: wick_parts_share_label still reads the
// first label after fetching later parts.
wick_lane_part part_at(const wick_lane_parts *parts, int i) {
  wick_lane_part out{};
  parts->get(parts->user, i, &out);
  if (!out.label) out.label = "";
  if (!out.tag) out.tag = "";
  return out;
}

bool is_gap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void upper(char *s) {
  // The cast matters: toupper is undefined for a negative char other than EOF, which bytes above
  // 127 can be.
  for (; *s; s++) *s = (char)std::toupper((unsigned char)*s);
}

// Scales the colour's own alpha instead of replacing it, so a half-transparent theme colour stays
// lighter.
wick_color with_alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// Text drawn through the text system, or the pixel font at an integer scale.
struct lane_font {
  wick_text *text;
  wick_painter *p;
  float size;   // text size, or the pixel font's line height
  float scale;  // pixel font only

  float width(const char *s) const {
    if (text) {
      float w, h;
      wick_text_measure(text, p, WICK_TEXT_MONO, s, size, 600, &w, &h);
      return w;
    }
    return wick_draw_pixel_text_width(p, s, scale);
  }
  // Top-left at (x, y) of a line box size high.
  void draw(const char *s, float x, float y, const wick_color &c) const {
    if (text) {
      wick_text_draw(text, p, WICK_TEXT_MONO, s, x, y, size, 600, &c, 0);
      return;
    }
    // The pixel font draws an uppercased copy of at most 127 bytes, centred in the line box: at
    // scale 2 the box is 18 high and the glyphs 14, leaving 2 above.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", s);
    upper(buf);
    wick_draw_pixel_text(p, buf, x, y + (size - 7 * scale) / 2, scale, &c, 0);
  }
};

// Text sized to the waveform's height within lo..hi; the pixel font doubles on a tall waveform.
lane_font font_for(wick_text *text, wick_painter *p, float height, float factor, float lo, float hi) {
  // With a factor of 0.055 and limits 11..26, a 400 px waveform gives size 22 and a 100 px one is
  // raised from 5.5 to 11.
  if (text) return {text, p, std::clamp(factor * height, lo, hi), 1};
  const bool tall = height > 300;
  return {nullptr, p, tall ? 18.0f : 9.0f, tall ? 2.0f : 1.0f};
}

float measure_word(void *user, const char *word) { return static_cast<const lane_font *>(user)->width(word); }

void draw_label(const lane_font &f, const char *label, float x, float y, float max_w, const wick_color &c) {
  if (max_w <= 0) return;
  if (f.text) {
    wick_text_draw_fit(f.text, f.p, WICK_TEXT_MONO, label, x, y, max_w, f.size, 600, &c);
    return;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s", label);
  // Each pixel font character takes 6 * scale pixels, so 50 px at scale 1 hold floor(8.33) = 8
  // characters and the rest is cut off.
  const int fit = (int)std::floor(max_w / (6 * f.scale));
  if (fit < (int)std::strlen(buf)) buf[std::max(fit, 0)] = 0;
  f.draw(buf, x, y, c);
}

void draw_labels(wick_painter *p, const lane_font &f, const wick_parts_lane *lane, int current, float lift) {
  const wick_rect &W = lane->wave;
  const wick_lane_parts *parts = &lane->parts;
  const bool shared = wick_parts_share_label(parts);
  const float row = f.size + 8;
  const double d = lane->duration;
  // Maps seconds to pixels through the visible window. With a duration of 100, view_start 0.2,
  // span 0.4 and a wave 800 wide at x 0, second 40 lands at (0.4 - 0.2) / 0.4 * 800 = 400.
  auto x_of = [&](double seconds) { return (float)((seconds / d - lane->view_start) / lane->span * W.w + W.x); };
  for (int i = 0; i < parts->count; i++) {
    const wick_lane_part part = part_at(parts, i);
    const float sx = x_of(part.start);
    if (x_of(part.start + part.length) < W.x || sx > W.x + W.w) continue;
    // A part that began left of the view keeps its label pinned to the left edge while it is still
    // visible.
    const float m = std::max(W.x, sx);
    // A label may reach only to the next part's start, or to the right edge for the last part.
    // This relies on the parts being sorted.
    const float limit = i + 1 < parts->count ? x_of(part_at(parts, i + 1).start) : W.x + W.w;
    const float avail = limit - m - 2;
    if (avail < 12) continue;
    char label[96];
    wick_parts_label_text(label, sizeof label, &part, shared);
    // The box has 6 px of padding on each side. draw_label gets bw - 10, which leaves a text that
    // fits 2 px of slack against rounding.
    const float bw = std::min(avail, f.width(label) + 12);
    const bool is_current = i == current;
    // At full lift the current box is one and a half rows high; the text is centred in bh and so
    // moves with it.
    const float bh = row + (is_current ? lift * row * 0.5f : 0);
    if (is_current) {
      wick_draw_rect(p, m, W.y, bw, bh, &lane->take);
    } else {
      const wick_color fill = with_alpha(lane->panel, 0.88f), rule = with_alpha(lane->text, 0.25f);
      wick_draw_rect(p, m, W.y, bw, bh, &fill);
      wick_draw_rect(p, m, W.y + bh - 1, bw, 1, &rule);
    }
    draw_label(f, label, m + 6, W.y + (bh - f.size) / 2, bw - 10, is_current ? lane->background : lane->text);
  }
}

void draw_words(wick_painter *p, const lane_font &f, const wick_parts_lane *lane, const wick_lane_part &part,
                double t) {
  const wick_rect &W = lane->wave;
  const float ws = f.size, line_h = 1.35f * ws, margin = 0.6f * ws;
  // The pixel font draws capitals, so its word gap is taken from a capital letter.
  const float space = 0.9f * f.width(f.text ? "n" : "N");
  wick_lane_word words[wick_lane_words_max];
  // The measuring callback takes a non-const user pointer, hence a local copy of the const font.
  lane_font measurer = f;
  const wick_lane_measure m{measure_word, &measurer};
  const int n = wick_lane_layout_words(part.words, W.w - 2 * margin, space, &m, words);
  if (n < 1) return;
  const int k = wick_lane_current_word(t, part.start, part.length, n);
  const int first = std::max(0, words[k].line - 1);
  const int last = std::min(first + 2, words[n - 1].line);
  const float q = (float)(last - first + 1) * line_h + margin;
  const float box_y = W.y + W.h - q - 6;
  const wick_color shade = with_alpha(lane->background, 0.66f), later = with_alpha(lane->text, 0.3f);
  // The shade runs 6 px further than the text block, down to the waveform's bottom edge.
  wick_draw_rect(p, W.x, box_y, W.w, q + 6, &shade);
  for (int i = 0; i < n; i++) {
    if (words[i].line < first || words[i].line > last) continue;
    char word[word_bytes + 1];
    std::snprintf(word, sizeof word, "%.*s", words[i].length, part.words + words[i].offset);
    // The current word takes the take colour, words already passed the full text colour, and those
    // to come the faint one.
    const wick_color &c = i == k ? lane->take : i < k ? lane->text : later;
    f.draw(word, W.x + margin + words[i].x, box_y + margin / 2 + (float)(words[i].line - first) * line_h, c);
  }
}

}  // namespace

// Scans from the end, so the latest start wins and equal starts give the last of them. At t =
// 9.997 a part starting at 10 already counts. Lengths are ignored: a part stays current in a gap
// after its end until the next one starts.
int wick_parts_current(const wick_lane_parts *parts, double t) {
  for (int i = parts->count - 1; i >= 0; i--)
    if (part_at(parts, i).start <= t + current_tolerance) return i;
  return -1;
}

bool wick_parts_share_label(const wick_lane_parts *parts) {
  if (parts->count < 1) return false;
  const wick_lane_part first = part_at(parts, 0);
  for (int i = 1; i < parts->count; i++)
    if (std::strcmp(part_at(parts, i).label, first.label) != 0) return false;
  return true;
}

void wick_parts_label_text(char *out, size_t cap, const wick_lane_part *part, bool shared_label) {
  const char *label = part->label ? part->label : "", *tag = part->tag ? part->tag : "";
  if (shared_label && *tag) {
    std::snprintf(out, cap, "%s", tag);
    return;
  }
  std::snprintf(out, cap, "%s%s%s", label, *label && *tag ? "  " : "", tag);
}

int wick_lane_layout_words(const char *words, float line_width, float space, const wick_lane_measure *m,
                           wick_lane_word *out) {
  if (!words) return 0;
  int n = 0, line = 0;
  float x = 0;
  bool line_used = false;
  for (int i = 0; words[i] && n < wick_lane_words_max;) {
    if (is_gap(words[i])) {
      i++;
      continue;
    }
    int end = i;
    while (words[end] && !is_gap(words[end])) end++;
    char word[word_bytes + 1];
    const int length = std::min(end - i, word_bytes);
    std::snprintf(word, sizeof word, "%.*s", length, words + i);
    const float w = m->width(m->user, word);
    if (line_used && x + w > line_width) {
      line++;
      x = 0;
    }
    out[n++] = {x, line, i, length};
    x += w + space;
    line_used = true;
    // Continues after the whole run, so the tail of a word longer than 63 bytes is dropped and
    // does not become a word of its own.
    i = end;
  }
  return n;
}

// With 10 words over 10 seconds, t = 4.8 gives 0.48 * 10 * 1.06 = 5.09, word 5, where an even
// spread would still be at 4. Times before the start give word 0, late ones the last word, and the
// 0.01 floor avoids dividing by a zero length.
int wick_lane_current_word(double t, double start, double length, int count) {
  if (count < 1) return 0;
  const double q = std::max(0.0, (t - start) / std::max(length, 0.01));
  return (int)std::min<double>(std::trunc(q * count * 1.06), count - 1);
}

void wick_parts_lane_draw(wick_painter *p, wick_text *text, const wick_parts_lane *lane, int32_t *current_part,
                          double *part_time) {
  const wick_rect &W = lane->wave;
  const double d = lane->duration;
  // Leaves before the clip or the caller's state is touched. The negated comparisons also reject
  // NaN, and duration and span are divisors further down.
  if (!p || lane->parts.count < 1 || !lane->parts.get || !(d > 0) || W.w < 20 || W.h < 30 || !(lane->span > 0))
    return;
  const lane_font label_font = font_for(text, p, W.h, 0.055f, 11, 26);
  const double t = lane->playhead * d;
  const int current = wick_parts_current(&lane->parts, t);
  if (current != *current_part) {
    *current_part = current;
    *part_time = lane->now;
  }
  // The lift lasts a quarter of a second and eases out: after 0.125 s age is 0.5 and lift 0.25.
  const double age = (lane->now - *part_time) * 4;
  const float lift = lane->no_animation || age >= 1 ? 0 : (float)((1 - age) * (1 - age));

  wick_draw_set_clip(p, &W);
  const wick_color faint = with_alpha(lane->text, 0.45f);
  for (int i = 0; i < lane->parts.count; i++) {
    const float x = (float)((part_at(&lane->parts, i).start / d - lane->view_start) / lane->span * W.w + W.x);
    // A line starting up to a pixel left of the wave is kept, since the current part's line is two
    // pixels wide and can still show.
    if (x < W.x - 1 || x > W.x + W.w) continue;
    if (i == current)
      wick_draw_rect(p, std::floor(x), W.y, 2, W.h, &lane->take);
    else
      wick_draw_rect(p, std::floor(x), W.y, 1, W.h, &faint);
  }
  draw_labels(p, label_font, lane, current, lift);
  if (current >= 0) {
    const wick_lane_part part = part_at(&lane->parts, current);
    // The current part may already be over, in which case its label stays lit but its words are
    // hidden.
    if (t < part.start + part.length && part.words && *part.words) {
      draw_words(p, font_for(text, p, W.h, 0.075f, 12, 34), lane, part, t);
    }
  }
  wick_draw_set_clip(p, &lane->strip);
}
