// Internal to the text system (kit/draw/wick_text*.cpp) and its tests: the record, the caches and the
// shaping and rasterising steps. Callers use kit/draw/wick_text.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/draw/wick_text.h"

#include <new>

// Grows a scratch buffer to at least n elements (doubling from 64); false when memory runs out.
template <class T>
bool wick_text_grow(std::vector<T> &v, size_t n) {
  if (v.size() >= n) return true;
  size_t cap = v.empty() ? 64 : v.size();
  while (cap < n) cap *= 2;
  try {
    v.resize(cap);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

struct SDL_Texture;
struct plat_family;
struct plat_font;

enum {
  WICK_TEXT_FAMILY_COUNT = 9,
  WICK_TEXT_KIND_COUNT = 4,
  WICK_TEXT_COVER_SLOTS = 2048,
  WICK_TEXT_COVER_LIMIT = 1536,  // slots filled at most; later code points are asked each time
  WICK_TEXT_FONT_SLOTS = 32,
  WICK_TEXT_RUN_SLOTS = 256,
  WICK_TEXT_BUCKETS = 512,
  WICK_TEXT_RUN_AGE = 120,      // frames a run may go unused before it is evicted
  WICK_TEXT_TILE_MAX = 16384,   // widest texture of one run tile (narrower when the renderer says so)
  WICK_TEXT_HEIGHT_MAX = 4096,  // tallest run texture
};

// Family of a code point: -1 zero width (no glyph, no advance), -2 no family has it.
enum { WICK_TEXT_ZERO_WIDTH = -1, WICK_TEXT_MISSING = -2 };

struct wick_text_cover_slot {
  uint32_t cp;
  uint8_t tested;  // bit f: family f was asked
  uint8_t has;     // bit f: family f has the glyph
  bool used;
};

struct wick_text_font_entry {
  int family, px, weight;
  plat_font *font;  // NULL: empty entry
  int ascent, descent;
  int last_use;
};

// One texture of a run. Runs up to one tile wide have one; wider runs are cut into tiles, each rendered
// when it is first drawn in view.
struct wick_text_tile {
  SDL_Texture *texture;
  bool rendered;
};

struct wick_text_run {
  bool used;
  uint32_t hash;
  int length;
  char *text;
  int kind, px, weight;
  int next;
  int width, ascent, descent;  // device pixels
  int tex_w, tex_h;            // whole run texture (all tiles side by side)
  int margin_x, margin_y;
  bool rendered;               // tiles were laid out (rendering was attempted)
  std::vector<wick_text_tile> tiles;
  int last_use;
};

struct wick_text_cp {
  uint32_t cp;
  int byte_start, byte_end;
  int family;
  int caret_start, caret_end;  // device pixels from the pen origin
  int unit;                    // index in the unit buffer
};

struct wick_text_segment {
  int family;
  int start, end;  // unit range
  int pen_x;
};

struct wick_text_layout {
  int count;
  int width, ascent, descent;
};

struct wick_text {
  SDL_Renderer *renderer;
  float scale;  // device scale the caches were built for
  bool present[WICK_TEXT_FAMILY_COUNT];
  plat_family *families[WICK_TEXT_FAMILY_COUNT];  // the probe: one per present family
  std::string private_paths[2];                   // empty when that file was not loaded
  int chains[WICK_TEXT_KIND_COUNT][WICK_TEXT_FAMILY_COUNT];
  int chain_counts[WICK_TEXT_KIND_COUNT];

  wick_text_cover_slot cover[WICK_TEXT_COVER_SLOTS];
  int cover_used;

  wick_text_font_entry fonts[WICK_TEXT_FONT_SLOTS];
  int font_clock;

  wick_text_run runs[WICK_TEXT_RUN_SLOTS];
  int buckets[WICK_TEXT_BUCKETS];
  int run_count;
  int frame;

  // Shaping scratch, grown and kept.
  std::vector<wick_text_cp> cps;
  std::vector<uint32_t> units;  // one code point per unit (only the BMP ever has glyphs)
  std::vector<int> advances;    // cumulative advance after each unit of its stretch
  std::vector<wick_text_segment> segments;
  int segment_count;

  // Rasteriser: 8-bit coverage of one tile and its ARGB upload, both only grow.
  std::vector<uint8_t> coverage;
  std::vector<uint32_t> upload;
  int tile_max;

  // Counters for tests and benchmarks.
  long long shapes, textures_made;
};

uint32_t wick_text_hash(int kind, int px, int weight, const char *text, int length);
int wick_text_pixel_size(float scale, float size);
int wick_text_weight(int weight);
int wick_text_family_for(wick_text *t, int kind, uint32_t cp);
bool wick_text_has_glyph(wick_text *t, int family, uint32_t cp);
wick_text_font_entry *wick_text_font(wick_text *t, int family, int px, int weight);
bool wick_text_shape(wick_text *t, int kind, int px, int weight, const char *text, int length,
                     wick_text_layout *out);
// The run of a string, shaped on a miss; render_now renders every tile. NULL when shaping fails.
// NOTE: the pointer is valid only until the next lookup (a miss may evict it).
wick_text_run *wick_text_run_find(wick_text *t, int kind, int px, int weight, const char *text, bool render_now);
bool wick_text_rasterize(wick_text *t, wick_text_run *run);  // every tile; whether a texture exists
bool wick_text_rasterize_tile(wick_text *t, wick_text_run *run, int tile);
bool wick_text_layout_tiles(wick_text *t, wick_text_run *run);  // sets the run's texture size and tiles
void wick_text_evict(wick_text *t, int slot);
void wick_text_drop_fonts(wick_text *t);
