// Text system: fonts and families, fallback chains, the coverage and font caches, shaping, and the
// draw / fit / measure calls. The run cache and the rasteriser are in wick_text_run.cpp.
#include "kit/draw/wick_text_internal.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "kit/draw/wick_draw.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_font.h"
#include "platform/plat_paths.h"

// The index is the family number used by families, present and the chains, so reordering this list
// means changing the table in build_chains and k_first_private with it.
static const char *const k_faces[WICK_TEXT_FAMILY_COUNT] = {
    "Cascadia Mono", "Consolas", "Segoe UI Symbol", "Yu Gothic UI", "Microsoft YaHei UI",
    "Sans Serif Collection", "Segoe UI", "Micro 5", "Finlandica",
};
// Entry i belongs to family k_first_private + i, which makes these families 7 and 8.
static const char *const k_private_files[2] = {"Micro5-Regular.ttf", "Finlandica.ttf"};
static const int k_first_private = 7;

static std::string g_base_dir;

void wick_text_set_base_dir(const char *dir) { g_base_dir = dir ? dir : ""; }

// ---- UTF-8 ----

unsigned wick_utf8_decode(const char *text, int length, int *pos) {
  // *pos must be below length on entry, since the lead byte is read before any length check.
  const unsigned char *s = (const unsigned char *)text;
  int i = *pos;
  unsigned b = s[i];
  if (b < 0x80) {
    *pos = i + 1;
    return b;
  }
  int extra;
  // min is the smallest value that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
  // and is rejected as overlong.
  unsigned v, min;
  if ((b & 0xE0) == 0xC0) {
    extra = 1, v = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, v = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, v = b & 0x07, min = 0x10000;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  // The last continuation byte sits at i + extra and must lie inside the text. A three-byte form
  // at 0 needs length 3 or more.
  if (i + extra >= length) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; k++) {
    unsigned c = s[i + k];
    if ((c & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    v = (v << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates would let one text pass for another; they are not characters.
  if (v < min || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + extra + 1;
  return v;
}

// ---- Sizes ----

int wick_text_pixel_size(float scale, float size) {
  // Rounds half up: scale 1.5 and size 13 give 19.5, so 20 pixels. The limits are applied while
  // the value is still a float, so a huge or infinite size never reaches the cast to int.
  float v = scale * size + 0.5f;
  if (!(v >= 1)) return 1;  // NaN too
  if (v >= 400) return 400;
  return (int)v;
}

int wick_text_weight(int weight) {
  // Anything under 100, zero included, becomes the regular weight 400 rather than the nearest
  // limit.
  if (weight < 100) return 400;
  if (weight > 900) return 900;
  return weight;
}

static int fix_kind(int kind) { return (kind < 0 || kind >= WICK_TEXT_KIND_COUNT) ? 0 : kind; }

// ---- Creation ----

static bool load_private(wick_text *t, int which, const std::string &dir) {
  // Looks in dir/fonts first, then in dir itself. A file that exists but does not open moves on to
  // the next path, and after two misses the family slot stays null.
  const char *name = k_private_files[which];
  std::string tries[2] = {plat_join(plat_join(dir, "fonts"), name), plat_join(dir, name)};
  for (const std::string &path : tries) {
    if (!plat_file_exists(path)) continue;
    plat_family *f = plat_family_open_file(path.c_str(), k_faces[k_first_private + which]);
    if (!f) continue;
    t->families[k_first_private + which] = f;
    t->private_paths[which] = path;
    return true;
  }
  return false;
}

// Copies each kind's preference order into its chain and leaves out absent families, so present
// must be filled first. With family 2 absent, the chain of kind 0 becomes 3, 4, 5, 6.
static void build_chains(wick_text *t) {
  static const int order[WICK_TEXT_KIND_COUNT][WICK_TEXT_FAMILY_COUNT] = {
      {2, 3, 4, 5, 6, -1},
      {0, 1, 2, 3, 4, 5, 6, -1},
      {7, 0, 1, 2, 3, 4, 5, 6, -1},
      {8, 0, 1, 2, 3, 4, 5, 6, -1},
  };
  for (int k = 0; k < WICK_TEXT_KIND_COUNT; k++) {
    t->chain_counts[k] = 0;
    // The -1 has to end the row: the elements after it are zero-filled and would otherwise read as
    // family 0.
    for (int i = 0; i < WICK_TEXT_FAMILY_COUNT && order[k][i] >= 0; i++) {
      int f = order[k][i];
      if (t->present[f]) t->chains[k][t->chain_counts[k]++] = f;
    }
  }
}

wick_text *wick_text_create(SDL_Renderer *renderer) {
  if (!renderer) return nullptr;
  wick_text *t = new (std::nothrow) wick_text();
  if (!t) return nullptr;
  t->renderer = renderer;
  t->scale = 1;
  // Value initialisation left zeros, but 0 is a valid run slot, so the empty links need -1.
  for (int &b : t->buckets) b = -1;
  for (wick_text_run &r : t->runs) r.next = -1;
  SDL_RendererInfo info;
  t->tile_max = WICK_TEXT_TILE_MAX;
  if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0 &&
      info.max_texture_width < t->tile_max)
    t->tile_max = info.max_texture_width;

  std::string dir = g_base_dir.empty() ? plat_exe_dir() : g_base_dir;
  // The private files go first. The loop below opens by name only the families that are still
  // null, which also gives an installed copy a chance when the file did not load.
  for (int i = 0; i < 2; i++) load_private(t, i, dir);
  for (int f = 0; f < WICK_TEXT_FAMILY_COUNT; f++) {
    if (!t->families[f]) t->families[f] = plat_family_open(k_faces[f]);
    t->present[f] = t->families[f] != nullptr;
  }
  build_chains(t);
  return t;
}

void wick_text_drop_fonts(wick_text *t) {
  // Resetting the entry clears its font pointer, which is what marks it as empty for
  // wick_text_font.
  for (wick_text_font_entry &e : t->fonts) {
    plat_font_close(e.font);
    e = wick_text_font_entry{};
  }
}

void wick_text_destroy(wick_text *t) {
  if (!t) return;
  // Takes down users before what they use: runs first, then the fonts, then the families those
  // fonts were opened from. The renderer is not owned and is left alone.
  wick_text_clear(t);
  wick_text_drop_fonts(t);
  for (plat_family *&f : t->families) {
    plat_family_close(f);
    f = nullptr;
  }
  delete t;
}

// ---- Families and glyphs ----

static bool zero_width(uint32_t c) {
  // Control characters, zero-width spaces, joiners and direction marks, variation selectors and
  // the byte order mark. Tab and newline are among them, so they neither advance the pen nor start
  // a new line.
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) ||
         c == 0xFEFF;
}

bool wick_text_has_glyph(wick_text *t, int f, uint32_t c) {
  if (f < 0 || f >= WICK_TEXT_FAMILY_COUNT || !t->present[f] || !t->families[f]) return false;
  // Code points above the BMP count as missing in every family, which keeps shaping at one unit
  // per code point.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF) return false;
  const uint8_t bit = (uint8_t)(1u << f);
  int slot = -1;
  // Open addressing with linear probing: 'A' (65) gives 28145 % 2048 = 1521 and the search walks
  // on from there. Slots are not freed one by one here, so the first unused slot shows that the
  // code point is not in the table.
  unsigned start = (unsigned)((c * 433u) % WICK_TEXT_COVER_SLOTS);
  for (int k = 0; k < WICK_TEXT_COVER_SLOTS; k++) {
    int i = (int)((start + k) % WICK_TEXT_COVER_SLOTS);
    wick_text_cover_slot &s = t->cover[i];
    if (!s.used) {
      slot = i;
      break;
    }
    if (s.cp == c) {
      if (s.tested & bit) return (s.has & bit) != 0;
      slot = i;
      break;
    }
  }
  bool has = plat_family_has_glyph(t->families[f], c);
  // New code points stop at 1536 of the 2048 slots, so at least 512 stay unused and a probe for an
  // unknown one still ends. A code point already in the table can go on gaining bits after that.
  if (slot >= 0 && (t->cover[slot].used || t->cover_used < WICK_TEXT_COVER_LIMIT)) {
    wick_text_cover_slot &s = t->cover[slot];
    if (!s.used) {
      s.used = true;
      s.cp = c;
      t->cover_used++;
    }
    s.tested |= bit;
    if (has) s.has |= bit;
  }
  return has;
}

int wick_text_family_for(wick_text *t, int kind, uint32_t c) {
  if (zero_width(c)) return WICK_TEXT_ZERO_WIDTH;
  kind = fix_kind(kind);
  const int n = t->chain_counts[kind];
  // A space takes the head of the chain without a glyph query, so it is missing only when the
  // chain is empty.
  if (c == ' ') return n > 0 ? t->chains[kind][0] : WICK_TEXT_MISSING;
  for (int i = 0; i < n; i++)
    if (wick_text_has_glyph(t, t->chains[kind][i], c)) return t->chains[kind][i];
  return WICK_TEXT_MISSING;
}

// ---- Font cache ----

wick_text_font_entry *wick_text_font(wick_text *t, int family, int px, int weight) {
  // The clock moves once per lookup and stamps the entry that is used, so the lowest last_use
  // marks the least recently used font.
  t->font_clock++;
  wick_text_font_entry *empty = nullptr, *oldest = nullptr;
  for (wick_text_font_entry &e : t->fonts) {
    if (e.font && e.family == family && e.px == px && e.weight == weight) {
      e.last_use = t->font_clock;
      return &e;
    }
    if (!e.font && !empty) empty = &e;
    if (e.font && (!oldest || e.last_use < oldest->last_use)) oldest = &e;
  }
  wick_text_font_entry *e = empty ? empty : oldest;
  if (family < 0 || family >= WICK_TEXT_FAMILY_COUNT || !t->families[family]) return nullptr;
  // The new font is opened before the old one is closed, so a failure leaves the cache as it was.
  // A successful miss may replace the oldest entry, so a returned pointer should not be held
  // across another lookup.
  plat_font *font = plat_font_open(t->families[family], px, weight);
  if (!font) return nullptr;
  plat_font_close(e->font);
  *e = wick_text_font_entry{family, px, weight, font, px, px / 4, t->font_clock};
  plat_font_metrics(font, &e->ascent, &e->descent);
  return e;
}

// ---- Shaping ----


bool wick_text_shape(wick_text *t, int kind, int px, int weight, const char *text, int n, wick_text_layout *out) {
  // Works in two passes over the scratch buffers: the first decodes the text and gives each code
  // point a family, the second joins neighbours of one family into stretches and places carets.
  // The results in cps and segments last until the next shaping call.
  kind = fix_kind(kind);
  *out = wick_text_layout{};
  t->shapes++;
  // These stand when the chain is empty or its first font does not open. Otherwise the line box
  // comes from the first family alone, so a fallback glyph further on does not change the line
  // height.
  out->ascent = px;
  out->descent = px / 4;
  if (t->chain_counts[kind] > 0) {
    if (wick_text_font_entry *e = wick_text_font(t, t->chains[kind][0], px, weight)) {
      out->ascent = e->ascent;
      out->descent = e->descent;
    }
  }
  // A text of n bytes has at most n code points, so one growth here covers both passes. The
  // references and pointers into these vectors below rely on no later resize.
  if (!wick_text_grow(t->cps, (size_t)n + 1) || !wick_text_grow(t->units, (size_t)n + 2) ||
      !wick_text_grow(t->advances, (size_t)n + 2) || !wick_text_grow(t->segments, (size_t)n + 1))
    return false;

  // U+25C7 stands in for characters without a glyph and is looked up in the chain of kind 0,
  // whatever kind is being shaped.
  const int diamond = wick_text_family_for(t, 0, 0x25C7);
  int count = 0;
  for (int pos = 0; pos < n;) {
    wick_text_cp &c = t->cps[count++];
    c.byte_start = pos;
    c.cp = wick_utf8_decode(text, n, &pos);
    c.byte_end = pos;
    c.family = wick_text_family_for(t, kind, c.cp);
    // Only the code point and family are replaced. The byte range still describes the original
    // text, which wick_text_draw_fit cuts by.
    if (c.family == WICK_TEXT_MISSING && diamond >= 0) {
      c.cp = 0x25C7;
      c.family = diamond;
    }
  }

  int pen = 0, units = 0;
  t->segment_count = 0;
  for (int i = 0; i < count;) {
    wick_text_cp &c = t->cps[i];
    // Takes no unit and no width, but it does end the stretch before it, so its neighbours are
    // measured separately.
    if (c.family == WICK_TEXT_ZERO_WIDTH) {
      c.caret_start = c.caret_end = pen;
      c.unit = units;
      i++;
      continue;
    }
    if (c.family == WICK_TEXT_MISSING) {
      c.caret_start = pen;
      // Without even the diamond, a blank of three fifths of the pixel size is left, rounded to
      // nearest: 16 pixels give 50 / 5 = 10.
      pen += (px * 3 + 2) / 5;
      c.caret_end = pen;
      c.unit = units;
      i++;
      continue;
    }
    int j = i;
    while (j < count && t->cps[j].family == c.family) j++;
    const int first = units;
    for (int k = i; k < j; k++) {
      t->cps[k].unit = units;
      t->units[units++] = t->cps[k].cp;
    }
    const int len = units - first;
    int *adv = t->advances.data() + first;
    wick_text_font_entry *e = wick_text_font(t, c.family, px, weight);
    int stretch_w;
    // The advances are cumulative within the stretch, so the last one is its width.
    if (e && plat_font_advances(e->font, t->units.data() + first, len, adv)) {
      stretch_w = len > 0 ? adv[len - 1] : 0;
    } else {
      // Without advances each unit gets half the pixel size. Multiplying before dividing keeps the
      // rounding from piling up: 15 pixels give 7, 15, 22.
      for (int k = 0; k < len; k++) adv[k] = (k + 1) * px / 2;
      stretch_w = len * px / 2;
    }
    t->segments[t->segment_count++] = wick_text_segment{c.family, first, units, pen};
    for (int k = i; k < j; k++) {
      int u = t->cps[k].unit - first;
      // A caret starts where the previous unit ended. With pen 10 and advances 8 and 17, the
      // second code point spans 18 to 27.
      t->cps[k].caret_start = pen + (u > 0 ? adv[u - 1] : 0);
      t->cps[k].caret_end = pen + adv[u];
    }
    pen += stretch_w;
    i = j;
  }
  out->count = count;
  out->width = pen;
  return true;
}

// ---- Draw, fit, measure ----

// A painter at another scale than the caches were built for drops them (a window moved to a display of
// another DPI). Measuring without a painter never does: it measures at scale 1 and leaves the caches
// of the current frame alone.
static float track_scale(wick_text *t, wick_painter *p) {
  if (!p) return 1;
  float s = wick_draw_scale(p);
  // A scale that is zero, negative or NaN keeps the current one. A change discards the cached
  // runs, so callers must do this before looking up a run.
  if (s > 0 && std::fabs(s - t->scale) > 0.0001f) {
    wick_text_clear(t);
    wick_text_drop_fonts(t);
    t->scale = s;
  }
  return t->scale;
}

// Draws a run's tiles that can be visible, rendering each on its first visible draw.
static void draw_run(wick_text *t, wick_painter *p, wick_text_run *run, float x, float y, const wick_color *c) {
  if (!run->rendered) {
    if (run->length <= 0 || run->width <= 0) return;
    wick_text_layout_tiles(t, run);
  }
  const int n = (int)run->tiles.size();
  const float s = t->scale;
  for (int i = 0; i < n; i++) {
    // Tiles split the texture into steps of tile_max, the last taking the rest. At 16384, a
    // texture 40000 wide has tiles at 0, 16384 and 32768, the last 7232 wide.
    const int x0 = i * t->tile_max;
    const int w = (run->tex_w - x0 < t->tile_max) ? run->tex_w - x0 : t->tile_max;
    // A single tile needs no test, as wick_text_draw has already checked the whole line. Texture
    // sizes and margins are device pixels, hence the division by the scale.
    if (n > 1 && !wick_draw_visible(p, x + (x0 - run->margin_x) / s, y - run->margin_y / s, w / s, run->tex_h / s))
      continue;
    wick_text_tile &tile = run->tiles[i];
    if (!tile.rendered) wick_text_rasterize_tile(t, run, i);
    if (tile.texture)
      wick_draw_texture_quad(p, tile.texture, x, y, x0 - run->margin_x, -run->margin_y, w, run->tex_h, c);
  }
}

float wick_text_draw(wick_text *t, wick_painter *p, int kind, const char *text, float x, float y, float size,
                     int weight, const wick_color *c, int align) {
  if (!t || !p || !text || !*text) return 0;
  const float s = track_scale(t, p);
  const int px = wick_text_pixel_size(s, size);
  weight = wick_text_weight(weight);
  kind = fix_kind(kind);
  wick_text_run *run = wick_text_run_find(t, kind, px, weight, text, false);
  if (!run) return 0;
  const float w = run->width / s;
  if (align == 1) x -= w / 2;
  else if (align == 2) x -= w;
  // The box is widened by one text size on each side, leaving room for ink outside the line box.
  // The width is returned even when nothing is visible, so a caller's layout does not depend on
  // clipping.
  if (!wick_draw_visible(p, x - size, y - size, w + 2 * size, (run->ascent + run->descent) / s + 2 * size)) return w;
  draw_run(t, p, run, x, y, c);
  return w;
}

float wick_text_draw_fit(wick_text *t, wick_painter *p, int kind, const char *text, float x, float y, float max_w,
                         float size, int weight, const wick_color *c) {
  if (!t || !p || !text || !*text) return 0;
  const float s = track_scale(t, p);
  const int px = wick_text_pixel_size(s, size);
  weight = wick_text_weight(weight);
  kind = fix_kind(kind);
  wick_text_run *run = wick_text_run_find(t, kind, px, weight, text, false);
  if (!run) return 0;
  // Half a device pixel of slack absorbs rounding: at scale 1, a max_w of 99.6 still takes a run
  // 100 wide.
  if (s * max_w + 0.5f >= (float)run->width) return wick_text_draw(t, p, kind, text, x, y, size, weight, c, 0);

  static const char k_ellipsis[] = "\xE2\x80\xA6";
  // This lookup may evict the run found above, so that pointer must not be used from here on.
  wick_text_run *ell = wick_text_run_find(t, kind, px, weight, k_ellipsis, false);
  const int ell_w = ell ? ell->width : 0;
  const int n = (int)std::strlen(text);
  wick_text_layout lay;
  // A run keeps only its total width, so the text is shaped again to get carets into t->cps. They
  // must be read before another lookup reuses the scratch.
  if (!wick_text_shape(t, kind, px, weight, text, n, &lay)) return 0;
  // With 100 device pixels and an ellipsis of 15 the limit is 85, so carets ending at 40, 80 and
  // 120 keep two code points. A negative limit keeps none, and the ellipsis is drawn alone even if
  // it is wider than max_w.
  const int limit = (int)(s * max_w) - ell_w;
  int keep = 0;
  for (int i = 0; i < lay.count && t->cps[i].caret_end <= limit; i++) keep = t->cps[i].byte_end;
  while (keep > 0 && text[keep - 1] == ' ') keep--;
  std::string cut;
  try {
    cut.assign(text, (size_t)keep);
    cut += k_ellipsis;
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return wick_text_draw(t, p, kind, cut.c_str(), x, y, size, weight, c, 0);
}

void wick_text_measure(wick_text *t, wick_painter *p, int kind, const char *text, float size, int weight,
                       float *out_w, float *out_h) {
  if (out_w) *out_w = 0;
  if (out_h) *out_h = 0;
  if (!t || !text) return;
  // Without a painter the scale is 1, so size 16 is measured with a 16 pixel font even where
  // drawing at scale 1.5 uses 24. Rounding can make the two widths differ slightly.
  const float s = track_scale(t, p);
  const int px = wick_text_pixel_size(s, size);
  wick_text_run *run = wick_text_run_find(t, fix_kind(kind), px, wick_text_weight(weight), text, false);
  if (!run) return;
  if (out_w) *out_w = run->width / s;
  if (out_h) *out_h = (run->ascent + run->descent) / s;
}
