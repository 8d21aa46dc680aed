/*
 * Turns a TAB-separated list of key labels into a row of chips, either measured or painted. Both
 * public row functions walk the string through the same label splitter and take each chip's width
 * from the same helper, so the measured width and the drawn row agree. The gap is added before
 * each chip except the first. Painting one chip has three forms: three dots, a space-bar bracket,
 * or text on a raised face.
 */
#include "kit/ui/wick_keycaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/draw/wick_text.h"

namespace {

constexpr int LABEL_MAX = 31;
constexpr float GAP = 3.0f;
const char SPACE_BAR[] = "\xE2\x90\xA3";  // ␣
const char ELLIPSIS[] = "\xE2\x80\xA6";   // …

// Linear blend of all four channels: t = 0 gives a and t = 1 gives b.
wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return wick_color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                    a.a + (b.a - a.a) * t};
}

wick_color times_alpha(wick_color c, float a) {
  c.a *= a;
  return c;
}

// Calls fn(label) for each non-empty label, cut to its first 31 bytes.
template <typename Fn>
void each_label(const char *keys, Fn fn) {
  if (!keys) return;
  const char *s = keys;
  while (*s) {
    const char *end = std::strchr(s, '\t');
    size_t n = end ? static_cast<size_t>(end - s) : std::strlen(s);
    // Two TABs in a row give n = 0, so fn is not called and the row gets no extra gap.
    if (n > 0) {
      char label[LABEL_MAX + 1];
      size_t k = std::min(n, static_cast<size_t>(LABEL_MAX));
      std::memcpy(label, s, k);
      label[k] = '\0';
      fn(label);
    }
    if (!end) break;
    s = end + 1;
  }
}

// Exactly one multi-byte character (an arrow, a shift symbol) is drawn larger.
float label_size(const char *label, float h) {
  int len = static_cast<int>(std::strlen(label)), pos = 0;
  // Decoding moves pos past the first character, so pos == len means the label holds just that
  // one.
  wick_utf8_decode(label, len, &pos);
  float k = (len > 1 && pos == len) ? 0.68f : 0.53f;
  // At h = 20 a lone arrow gets size 14 and "Ctrl" gets 11; very low chips stay at 7.
  return std::max(7.0f, std::floor(k * h + 0.5f));
}

float chip_width(wick_painter *p, wick_text *text, float h, const char *label) {
  if (std::strcmp(label, SPACE_BAR) == 0) return std::floor(2.6f * h + 0.5f);
  if (std::strcmp(label, ELLIPSIS) == 0) return std::floor(0.55f * h + 0.5f);
  float lw = 0.0f, lh = 0.0f;
  if (text)
    wick_text_measure(text, p, WICK_TEXT_MONO, label, label_size(label, h), 700, &lw, &lh);
  else
    lw = wick_draw_pixel_text_width(p, label, 1.0f);
  // The negated test also catches NaN. The estimate goes by bytes: "Ctrl" at h = 20 gives 26.4.
  if (!(lw > 0.0f)) lw = static_cast<float>(std::strlen(label)) * h * 0.33f;
  // A chip is at least as wide as it is high, so short labels do not get narrow chips.
  return std::max(h, std::floor(0.6f * h + lw + 0.5f));
}

void draw_chip(wick_painter *p, wick_text *text, const wick_keycap_style *st, float x, float y,
               float w, float h, const char *label, float a, bool accent) {
  if (std::strcmp(label, ELLIPSIS) == 0) {
    const wick_color dots = times_alpha(st->dots, a);
    // The width left after three 2-unit dots is split into four equal spaces. At h = 20 the chip
    // is 11 wide and each space is 1.25.
    const float s = std::max(1.0f, (w - 6.0f) / 4.0f);
    for (int i = 0; i < 3; i++)
      wick_draw_rect(p, x + s + static_cast<float>(i) * (s + 2.0f), y + (h - 2.0f) / 2.0f - 1.0f,
                     2.0f, 2.0f, &dots);
    return;
  }
  const wick_color face = times_alpha(accent ? mix(st->face, st->accent, 0.18f) : st->face, a);
  const wick_color shadow = times_alpha(st->shadow, a);
  const wick_color shine = {1.0f, 1.0f, 1.0f, 0.1f * a};
  const wick_color ink = times_alpha(accent ? st->accent : st->label, a);
  // The shadow is painted first and 2 units lower; the face then covers all but its bottom 2
  // units, which remain as the lip.
  wick_draw_rect(p, x, y + 2.0f, w, h - 2.0f, &shadow);
  wick_draw_rect(p, x, y, w, h - 2.0f, &face);
  wick_draw_rect(p, x + 1.0f, y, w - 2.0f, 1.0f, &shine);
  if (std::strcmp(label, SPACE_BAR) == 0) {
    // The bracket is 42% of the chip width but at most 18: a 52-wide chip would give 21.84 and
    // gets 18.
    const float b = std::min(0.42f * w, 18.0f), left = x + (w - b) / 2.0f;
    const float d = 0.22f * h, t = y + (h - 2.0f) / 2.0f + 0.2f * d;
    wick_draw_rect(p, left, t + d - 1.5f, b, 1.5f, &ink);
    wick_draw_rect(p, left, t, 1.5f, d, &ink);
    wick_draw_rect(p, left + b - 1.5f, t, 1.5f, d, &ink);
    return;
  }
  if (text) {
    const float size = label_size(label, h);
    float tw = 0.0f, th = 0.0f;
    wick_text_measure(text, p, WICK_TEXT_MONO, label, size, 700, &tw, &th);
    wick_text_draw(text, p, WICK_TEXT_MONO, label, x + w / 2.0f, y + (h - 2.0f - th) / 2.0f, size,
                   700, &ink, 1);
  } else {
    wick_draw_pixel_text(p, label, x + w / 2.0f, y + (h - 2.0f - 7.0f) / 2.0f, 1.0f, &ink, 1);
  }
}

}  // namespace

void wick_keycap_style_default(wick_keycap_style *out) {
  if (!out) return;
  const wick_color *pal = wick_theme_palette();
  out->panel = pal[1];
  out->ground = pal[0];
  out->label = pal[7];
  out->dots = times_alpha(pal[7], 0.56f);
  out->face = mix(pal[1], pal[7], 0.13f);
  out->shadow = wick_color{pal[0].r * 0.8f, pal[0].g * 0.8f, pal[0].b * 0.8f, pal[0].a};
  out->accent = pal[10];
  out->line = pal[2];
}

float wick_keycaps_width(wick_painter *p, wick_text *text, float height, const char *keys) {
  float total = 0.0f;
  int chips = 0;
  each_label(keys, [&](const char *label) {
    total += chip_width(p, text, height, label) + (chips++ > 0 ? GAP : 0.0f);
  });
  return total;
}

float wick_keycaps_draw(wick_painter *p, wick_text *text, const wick_keycap_style *style, float x,
                        float y, float height, const char *keys, float alpha, bool accent) {
  // Written so that NaN fails the first comparison and becomes 0.
  const float a = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;
  float cx = x;
  int chips = 0;
  each_label(keys, [&](const char *label) {
    if (chips++ > 0) cx += GAP;
    const float w = chip_width(p, text, height, label);
    if (p && style) draw_chip(p, text, style, cx, y, w, height, label, a, accent);
    cx += w;
  });
  return cx - x;
}
