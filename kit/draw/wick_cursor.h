// wick_cursor: the kit's own pointer, a spinning pixel-art crystal in dithered gold that morphs into
// an arrow, a text bar, resize arrows or a move cross by pointer kind, with motes along its path,
// a burst on every press, shards while it morphs, an entry ring and orbiting sparks over clickable
// targets. While it shows, the system cursor is hidden; kind 3 gives the system cursor back.
//
// Per frame: wick_cursor_set_pressed, wick_cursor_update, then wick_cursor_draw last onto the
// renderer. The record is large (16384 motes) and allocation-free. UI thread only.
// Depends on: kit/draw/wick_hit (hover ids), kit/draw/wick_fingerprint; SDL2.
#pragma once

#include <cstdint>

struct SDL_Renderer;

enum {
  WICK_CURSOR_MOTES = 16384,
  WICK_CURSOR_SHARDS = 32,
  WICK_CURSOR_RAMP = 8,
};

struct wick_cursor_particle {
  float x, y;        // birth position
  float phase;       // serial x golden angle
  double birth;
  float dir_x, dir_y;  // unit direction, or 0, 0
  float speed;       // 0 path mote, 80..150 burst mote
};

struct wick_cursor_spark {
  float x, y;        // corner position when shed
  float vx, vy;      // corner velocity, each within -80..80
  float origin_x, origin_y;
  float spin;        // -5 or 5
  double time;
};

struct wick_cursor_fx {
  float spin, arrow, bar;
  float color_r, color_g, color_b;
  float recolor, resize, move;
  float axis_x, axis_y;
  float stretch, stretch_v;
  float press, press_v;
  float pulse;
  bool pressed, press_edge;
  float last_x, last_y;
  float travel;
  bool has_last;
  bool hides_system;  // drawing happens only while set
  int32_t last_kind;
  uint32_t serial;
  wick_cursor_particle motes[WICK_CURSOR_MOTES];
  int32_t mote_count;
  wick_cursor_spark sparks[WICK_CURSOR_SHARDS];
  int32_t spark_count;
  float corner_travel[4];
  uint64_t hover_id;
  float hover;
  double burst_time;
  float orbit;
  bool activity_known;
  float activity_x, activity_y;
  double activity_time;
  float idle;
  // Options (set after init).
  bool idle_calm;
  float scale;       // whole-pointer scale, used within 0.25..8, else 1
  float density;     // path-mote density, 0.25..32 when positive, else 1
  float mote_size;   // 0.25..8 when positive, else 1
  float size_jitter; // 0..1
  float wander;      // 0..1
  float lifetime;    // path-mote life factor, 0.25..32 when positive; 0 or less counts as 1
  bool custom_base;
  float base_r, base_g, base_b;
  float tint_r, tint_g, tint_b;
  int32_t ramp_count;
  float density_factor;  // adaptive 0.01..1
  float ramp[WICK_CURSOR_RAMP][3];
};

void wick_cursor_init(wick_cursor_fx *fx);
void wick_cursor_set_pressed(wick_cursor_fx *fx, bool pressed);
// Steps everything; the hover id of a clickable kind is read from the current hit slot
// (wick_hit_id_at), so the owner selects its window's slot first.
void wick_cursor_update(wick_cursor_fx *fx, float dt, int kind, float r, float g, float b, float x, float y,
                        double now, bool instant);
// The same with the hover id given by the owner (a surface's own regions, or 0 for none).
void wick_cursor_update_id(wick_cursor_fx *fx, float dt, int kind, float r, float g, float b, float x, float y,
                           double now, bool instant, uint64_t hover_id);
void wick_cursor_release(wick_cursor_fx *fx);  // the system cursor comes back
// Draws onto the renderer's current target (device pixels = logical x device_scale) in one
// geometry batch. Nothing while the record does not hide the system cursor.
void wick_cursor_draw(SDL_Renderer *renderer, const wick_cursor_fx *fx, float x, float y, float device_scale,
                      double now);

// Geometry calls made by wick_cursor_draw since start, and rects in the last draw (benchmarks).
long long wick_cursor_geometry_calls(void);
int wick_cursor_last_rects(void);

// Internals shared with the drawing and tests.
float wick_cursor_hash(float s);  // frac(sin(s) x 43758.547)
// Corners of the crystal relative to the tip, and the facet order (back to front).
void wick_cursor_corners(const wick_cursor_fx *fx, float cx[4], float cy[4], int order[4]);
float wick_cursor_life(const wick_cursor_fx *fx);  // the lifetime factor as used
