// Text runs: the 256-run cache with its buckets and ageing, and rasterising a run into white textures
// whose alpha is the glyph coverage (one texture serves every colour through colour modulation).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_text_internal.h"
#include "platform/plat_font.h"

// Kind, weight and px are mixed into the starting value, then each byte is folded in with the
// FNV-1a step, so the same string at two sizes normally gets two hashes. The cast to uint8_t keeps
// bytes above 127 from being sign-extended where char is signed.
uint32_t wick_text_hash(int kind, int px, int weight, const char *text, int length) {
  uint32_t h = ((uint32_t)kind * 0x9e3779b1u) ^ ((uint32_t)weight * 0xc2b2ae3du) ^ ((uint32_t)px * 0x85ebca77u) ^
               0x811c9dc5u;
  for (int i = 0; i < length; i++) h = (h ^ (uint8_t)text[i]) * 16777619u;
  return h;
}

// Tiles that were never drawn, or whose texture could not be created, hold a null texture and are
// skipped. The vector ends up empty, so a second call does nothing.
static void destroy_tiles(wick_text_run &r) {
  for (wick_text_tile &tile : r.tiles)
    if (tile.texture) SDL_DestroyTexture(tile.texture);
  r.tiles.clear();
}

void wick_text_evict(wick_text *t, int slot) {
  wick_text_run &r = t->runs[slot];
  if (!r.used) return;
  // The walk holds the address of the link rather than a slot number, so a run at the head of its
  // bucket and one further down are unlinked by the same assignment. This has to come before the
  // reset below, which wipes the hash and next it relies on.
  int *link = &t->buckets[r.hash % WICK_TEXT_BUCKETS];
  while (*link >= 0 && *link != slot) link = &t->runs[*link].next;
  if (*link == slot) *link = r.next;
  destroy_tiles(r);
  std::free(r.text);
  r = wick_text_run{};
  // -1 ends a chain; 0 would point at the first slot.
  r.next = -1;
  t->run_count--;
}

void wick_text_clear(wick_text *t) {
  if (!t) return;
  for (int i = 0; i < WICK_TEXT_RUN_SLOTS; i++)
    if (t->runs[i].used) wick_text_evict(t, i);
  for (int &b : t->buckets) b = -1;
  t->run_count = 0;
}

void wick_text_tick(wick_text *t) {
  if (!t) return;
  t->frame++;
  // A run whose age equals the limit is kept and goes one tick later. Any find, even one that only
  // measures, renews last_use and so restarts the count.
  for (int i = 0; i < WICK_TEXT_RUN_SLOTS; i++)
    if (t->runs[i].used && t->frame - t->runs[i].last_use > WICK_TEXT_RUN_AGE) wick_text_evict(t, i);
}

// The least recently used run; among equals a run with no texture goes first, so that strings only
// measured this frame never push out the textures drawn in it.
static int victim(const wick_text *t) {
  int best = -1;
  long long best_key = 0;
  for (int i = 0; i < WICK_TEXT_RUN_SLOTS; i++) {
    const wick_text_run &r = t->runs[i];
    bool textured = false;
    for (const wick_text_tile &tile : r.tiles) textured |= tile.texture != nullptr;
    // Doubling the frame number leaves the low bit for the texture flag, so age decides first.
    // Last used in frame 7, a run scores 14 without a texture and 15 with one; a run from frame 8
    // scores at least 16.
    long long key = (long long)r.last_use * 2 + (textured ? 1 : 0);
    if (best < 0 || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  return best;
}

// Returns the cached run or builds one, and null when memory or shaping fails. The pointer refers
// to a slot of the cache, so it describes this string only until the slot is evicted, which a
// later find or tick may do.
wick_text_run *wick_text_run_find(wick_text *t, int kind, int px, int weight, const char *text, bool render_now) {
  const int length = (int)std::strlen(text);
  const uint32_t h = wick_text_hash(kind, px, weight, text, length);
  int slot = t->buckets[h % WICK_TEXT_BUCKETS];
  while (slot >= 0) {
    const wick_text_run &r = t->runs[slot];
    // The hash alone is not proof of a match, so all parts of the key and finally the bytes are
    // compared. If nothing matches, the walk leaves slot at -1, which the code below takes as not
    // found.
    if (r.hash == h && r.length == length && r.kind == kind && r.px == px && r.weight == weight &&
        std::memcmp(r.text, text, (size_t)length) == 0)
      break;
    slot = r.next;
  }
  if (slot < 0) {
    char *copy = (char *)std::malloc((size_t)length + 1);
    if (!copy) return nullptr;
    std::memcpy(copy, text, (size_t)length + 1);
    wick_text_layout lay;
    // Shaping comes before a slot is chosen, so a string that cannot be shaped does not cost
    // another run its place.
    if (!wick_text_shape(t, kind, px, weight, copy, length, &lay)) {
      std::free(copy);
      return nullptr;
    }
    for (int i = 0; i < WICK_TEXT_RUN_SLOTS && slot < 0; i++)
      if (!t->runs[i].used) slot = i;
    if (slot < 0) {
      slot = victim(t);
      wick_text_evict(t, slot);
    }
    wick_text_run &r = t->runs[slot];
    r.used = true;
    r.hash = h;
    r.length = length;
    r.text = copy;
    r.kind = kind;
    r.px = px;
    r.weight = weight;
    r.width = lay.width;
    r.ascent = lay.ascent;
    r.descent = lay.descent;
    r.rendered = false;
    // The bucket head is read only now because the eviction above may have changed it, when the
    // victim was in the same bucket.
    int *bucket = &t->buckets[h % WICK_TEXT_BUCKETS];
    r.next = *bucket;
    *bucket = slot;
    t->run_count++;
  }
  wick_text_run &r = t->runs[slot];
  r.last_use = t->frame;
  // Empty and zero-width runs are kept for their measurements but never get textures.
  if (render_now && !r.rendered && r.length > 0 && r.width > 0) wick_text_rasterize(t, &r);
  return &r;
}

bool wick_text_layout_tiles(wick_text *t, wick_text_run *run) {
  // Set before anything can fail, so a run that cannot be drawn is not tried again on every find.
  run->rendered = true;
  destroy_tiles(*run);
  const int px = run->px;
  // The margins leave room for ink outside the advance box, and the texture size below adds each
  // of them twice. At px 20 they are 5 and 7, and the texture is 10 wider and 14 higher than the
  // text.
  run->margin_x = px / 6 + 2;
  run->margin_y = px / 4 + 2;
  run->tex_w = run->width + 2 * (px / 6) + 4;
  run->tex_h = run->ascent + run->descent + 2 * (px / 4) + 4;
  if (run->tex_w <= 0 || run->tex_h <= 0 || run->tex_h > WICK_TEXT_HEIGHT_MAX) return false;
  // A run wider than one texture is cut into tiles instead of being dropped.
  const int n = (run->tex_w + t->tile_max - 1) / t->tile_max;
  try {
    // The count is rounded up: with a tile_max of 1024, a width of 2500 gives three tiles, the
    // last 452 wide.
    run->tiles.assign((size_t)n, wick_text_tile{nullptr, false});
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// The placeholder for a code point no family has: an antialiased diamond outline 0.72 of the advance
// wide and 0.68 em high, written where it is stronger than the coverage already there.
static void draw_diamond(uint8_t *buf, int w, int h, int x_offset, const wick_text_run *run, int x0, int x1) {
  const float p = (float)run->px;
  const float g = run->px < 24 ? 1.2f : p / 12;
  const float hh = 0.34f * p, hl = 0.36f * (float)(x1 - x0);
  if (hh < 1 || hl < 1) return;
  const float cx = (x0 + x1) / 2.0f + run->margin_x - x_offset;
  const float cy = 0.62f * run->ascent + run->margin_y;
  // Turns the normalised distance from the diamond's edge into pixels, so the stroke is equally
  // thick on steep and flat diamonds.
  const float k = hh * hl / std::sqrt(hh * hh + hl * hl);
  // Outside this box the outline's coverage is zero.
  const int j0 = std::max(0, (int)std::floor(cx - hl - g - 2)), j1 = std::min(w, (int)std::ceil(cx + hl + g + 2));
  const int i0 = std::max(0, (int)std::floor(cy - hh - g - 2)), i1 = std::min(h, (int)std::ceil(cy + hh + g + 2));
  for (int i = i0; i < i1; i++) {
    for (int j = j0; j < j1; j++) {
      float d = std::fabs(std::fabs((j + 0.5f - cx) / hl) + std::fabs((i + 0.5f - cy) / hh) - 1);
      // Coverage fades over one pixel at each side of the stroke. With g = 2 it is full up to 0.5
      // pixels from the centre line and gone at 1.5.
      float v = g / 2 + 0.5f - d * k;
      if (v <= 0) continue;
      int cov = (int)(std::min(1.0f, v) * 255 + 0.5f);
      uint8_t &dst = buf[(size_t)i * w + j];
      if (cov > dst) dst = (uint8_t)cov;
    }
  }
}


// Coverage to white ARGB pixels with that alpha. Blocks of a fixed size let the compiler use vectors.
static void to_white_alpha(const uint8_t *__restrict cov, uint32_t *__restrict out, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (size_t k = 0; k < 16; k++) out[i + k] = ((uint32_t)cov[i + k] << 24) | 0xFFFFFFu;
  for (; i < n; i++) out[i] = ((uint32_t)cov[i] << 24) | 0xFFFFFFu;
}

bool wick_text_rasterize_tile(wick_text *t, wick_text_run *run, int index) {
  if (index < 0 || index >= (int)run->tiles.size()) return false;
  wick_text_tile &tile = run->tiles[index];
  tile.rendered = true;
  const int x0 = index * t->tile_max;
  const int w = std::min(t->tile_max, run->tex_w - x0), h = run->tex_h;
  wick_text_layout lay;
  // The segments, advances and code points used below live in the shared wick_text, not in the
  // run, so the text is shaped again for each tile.
  if (!wick_text_shape(t, run->kind, run->px, run->weight, run->text, run->length, &lay)) return false;
  const size_t pixels = (size_t)w * h;
  if (!wick_text_grow(t->coverage, pixels) || !wick_text_grow(t->upload, pixels)) return false;
  uint8_t *cov = t->coverage.data();
  // The buffer is reused from tile to tile, and draw_diamond compares against what is already
  // there.
  std::memset(cov, 0, pixels);
  const int baseline = run->ascent + run->margin_y;
  for (int s = 0; s < t->segment_count; s++) {
    const wick_text_segment &seg = t->segments[s];
    const int pen = seg.pen_x + run->margin_x - x0;
    // Segments wholly left or right of this tile draw nothing here.
    if (index > 0 || (int)run->tiles.size() > 1) {
      // One px of slack on both sides keeps glyphs that overhang their advance. At px 20, a
      // segment ending 20 pixels left of the tile is still drawn, and one ending 21 left is
      // skipped.
      int last = seg.end > seg.start ? t->advances[seg.end - 1] : 0;
      if (pen + last + run->px < 0 || pen - run->px > w) continue;
    }
    wick_text_font_entry *e = wick_text_font(t, seg.family, run->px, run->weight);
    if (!e) continue;
    plat_font_draw(e->font, t->units.data() + seg.start, seg.end - seg.start, pen, baseline, cov, w, h, w);
  }
  for (int i = 0; i < lay.count; i++) {
    const wick_text_cp &c = t->cps[i];
    if (c.family == WICK_TEXT_MISSING) draw_diamond(cov, w, h, x0, run, c.caret_start, c.caret_end);
  }
  uint32_t *up = t->upload.data();
  to_white_alpha(cov, up, pixels);

  SDL_Texture *tex = SDL_CreateTexture(t->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  wick_draw_mark_unhashable(t->renderer);
  if (tex) {
    SDL_UpdateTexture(tex, nullptr, up, w * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    t->textures_made++;
  }
  tile.texture = tex;
  return tex != nullptr;
}

bool wick_text_rasterize(wick_text *t, wick_text_run *run) {
  if (!t || !run) return false;
  if (!wick_text_layout_tiles(t, run)) return false;
  bool any = false;
  // Each tile is attempted even after one fails, and a single success is enough for a true result.
  for (int i = 0; i < (int)run->tiles.size(); i++) any |= wick_text_rasterize_tile(t, run, i);
  return any;
}
