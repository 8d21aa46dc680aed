// Kit pointer: state and motion between frames.
#include "kit/draw/wick_cursor.h"

#include "kit/draw/wick_hit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kQuarter = kPi / 4;

// Cursor visibility is shared by the whole process, so this keeps one record from showing a cursor
// that another one hid.
const wick_cursor_fx *g_owner;  // the record that hid the system cursor

struct kind_targets {
  // Goals between 0 and 1 for the shape weights, which the update eases toward.
  float arrow, bar, resize, move;
  bool recolour;
  float r, g, b;  // fixed colour, or < 0: the caller's
};

kind_targets targets(int kind) {
  switch (kind) {
    case 1: return {0, 1, 0, 0, true, -1, -1, -1};
    case 2: return {1, 0, 0, 0, false, 0, 0, 0};
    case 4: return {0, 1, 0, 0, true, 1, 0.8196078f, 0.3019608f};
    case 5:
    case 6:
    case 7:
    case 8: return {1, 0, 1, 0, false, 0, 0, 0};
    case 9: return {1, 0, 1, 1, false, 0, 0, 0};
    case 10: return {0, 1, 0, 0, true, 0.3098039f, 0.7647059f, 0.9686275f};
    case 11: return {1, 0, 0, 0, true, 0.95f, 0.26f, 0.30f};
    default: return {0, 0, 0, 0, false, 0, 0, 0};
  }
}

// The latest record to hide the cursor becomes the owner. A record that is not the owner clears
// its own flag but leaves the cursor hidden.
void show_system(wick_cursor_fx *fx, bool hide) {
  if (hide) {
    SDL_ShowCursor(SDL_DISABLE);
    g_owner = fx;
  } else if (g_owner == fx || !g_owner) {
    SDL_ShowCursor(SDL_ENABLE);
    g_owner = nullptr;
  }
  fx->hides_system = hide;
}

void ease(float &v, float goal, float t) { v += (goal - v) * t; }

// A damped spring, integrated in steps of at most about 1/120 second to stay stable: 0.016 seconds
// takes two steps of 0.008. Instant mode puts it at rest at 0, whatever the target.
void spring_step(float &s, float &v, float target, float dt, bool instant) {
  if (instant) {
    s = v = 0;
    return;
  }
  // Also keeps n at 1 or more, so the division below is valid.
  if (!(dt > 0)) return;
  int n = (int)std::ceil(120 * dt);
  float h = dt / n;
  for (int i = 0; i < n; i++) {
    v += ((target - s) * 400 - v * 32) * h;
    s += v * h;
  }
}

void add_mote(wick_cursor_fx *fx, const wick_cursor_particle &m) {
  if (fx->mote_count >= WICK_CURSOR_MOTES) {
    int k = 0;
    // A full array keeps every second mote, which thins the whole trail instead of cutting off one
    // end. Copying in place works because k never passes i.
    for (int i = 0; i < fx->mote_count; i += 2) fx->motes[k++] = fx->motes[i];
    fx->mote_count = k;
  }
  fx->motes[fx->mote_count++] = m;
}

void burst(wick_cursor_fx *fx, double now) {
  for (int i = 0; i < 14; i++) {
    float s = fx->serial * 12.9898f;
    // 14 steps of 0.4488 make one full turn, and the hash shifts each angle by up to 0.9. The
    // serial changes the seed for every mote.
    float a = wick_cursor_hash(s + 547.631f) * 0.9f + i * 0.4488f;
    wick_cursor_particle m{};
    m.x = fx->last_x;
    m.y = fx->last_y;
    m.birth = now;
    m.dir_x = std::cos(a);
    m.dir_y = std::sin(a);
    m.speed = wick_cursor_hash(s + 391.165f) * 70 + 80;
    m.phase = fx->serial * 2.399963f;
    fx->serial++;
    add_mote(fx, m);
  }
}

// Zero, negative and NaN mean unset and give 1. Positive values are held in range, so 0.1 with a
// low limit of 0.25 gives 0.25.
float option(float v, float lo, float hi) { return v > 0 ? std::clamp(v, lo, hi) : 1.0f; }

}  // namespace

// The fraction of a large sine: scattered values that repeat exactly for the same seed.
float wick_cursor_hash(float s) {
  float v = std::sin(s) * 43758.547f;
  return v - std::floor(v);
}

float wick_cursor_life(const wick_cursor_fx *fx) { return option(fx->lifetime, 0.25f, 32); }

// Positions are relative to the pointer. Four points on a circle of radius 12 are turned by spin,
// z being their depth, then tilted by arrow and blended toward a second layout by bar.
void wick_cursor_corners(const wick_cursor_fx *fx, float cx[4], float cy[4], int order[4]) {
  float z[4];
  for (int k = 0; k < 4; k++) {
    float a = k * kPi / 2 + fx->spin;
    float x = 12 * std::cos(a);
    z[k] = 12 * std::sin(a);
    float d = (1 - 0.22f * fx->arrow) * x, f = 22 - 0.36f * z[k];
    float th = -2.3561945f * fx->arrow;
    float X = d * std::cos(th) - f * std::sin(th), Y = d * std::sin(th) + f * std::cos(th);
    // A bar of 0 keeps X and 1 replaces it entirely.
    cx[k] = X + (0.36f * f - 0.06f * x - X) * fx->bar;
    cy[k] = Y + (1.9f * x + 0.42f * f - Y) * fx->bar;
  }
  if (!order) return;
  float key[4];
  for (int k = 0; k < 4; k++) {
    order[k] = k;
    // The depth of the side from corner k to the next one, as a sum. The sort below lists the
    // sides from the lowest sum up.
    key[k] = z[k] + z[(k + 1) % 4];
  }
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++)
      if (key[order[i]] > key[order[j]]) std::swap(order[i], order[j]);
}

void wick_cursor_init(wick_cursor_fx *fx) {
  if (!fx) return;
  std::memset(fx, 0, sizeof *fx);
  fx->spin = 0.7f;
  fx->color_r = 1;
  fx->color_g = 0.8196078f;
  fx->color_b = 0.3019608f;
  fx->axis_x = 1;
  // Far in the past, so no burst appears to be running at the start.
  fx->burst_time = -1e9;
  fx->scale = fx->density = fx->mote_size = fx->lifetime = 1;
  fx->wander = 0.5f;
  fx->tint_r = 1;
  fx->tint_g = 0.33f;
  fx->tint_b = 0.7f;
  fx->density_factor = 1;
}

void wick_cursor_set_pressed(wick_cursor_fx *fx, bool pressed) {
  if (!fx || pressed == fx->pressed) return;
  fx->pressed = pressed;
  // Stays set on release, so a press and release between two updates still makes one burst.
  if (pressed) fx->press_edge = true;
}

// Call this before the record goes away, because g_owner may still point at it.
void wick_cursor_release(wick_cursor_fx *fx) {
  if (!fx) return;
  if (fx->hides_system && (g_owner == fx || !g_owner)) {
    SDL_ShowCursor(SDL_ENABLE);
    g_owner = nullptr;
  }
  fx->hides_system = false;
  if (g_owner == fx) {
    SDL_ShowCursor(SDL_ENABLE);
    g_owner = nullptr;
  }
}

void wick_cursor_update(wick_cursor_fx *fx, float dt, int kind, float r, float g, float b, float x, float y,
                        double now, bool instant) {
  if (!fx) return;
  // The hit lookup is needed for kind 2 alone; other kinds ignore the id.
  uint64_t id = kind == 2 ? (uint64_t)wick_hit_id_at(x, y) : 0;
  wick_cursor_update_id(fx, dt, kind, r, g, b, x, y, now, instant, id);
}

void wick_cursor_update_id(wick_cursor_fx *fx, float dt, int kind, float r, float g, float b, float x, float y,
                           double now, bool instant, uint64_t id) {
  if (!fx) return;
  if (kind < 0 || kind > 11) kind = 0;
  float c0x[4], c0y[4];
  // Corners before this frame's easing, compared in step 15 with those after it.
  wick_cursor_corners(fx, c0x, c0y, nullptr);
  float bar_before = fx->bar, spin_before = fx->spin;

  // 2. Activity and idle calm.
  if (!fx->activity_known || x != fx->activity_x || y != fx->activity_y || kind != fx->last_kind || fx->pressed ||
      fx->press_edge) {
    fx->activity_x = x;
    fx->activity_y = y;
    fx->activity_time = now;
    fx->activity_known = true;
  }
  // Calm begins 3 seconds after the last activity and is complete at 3.6, so 3.3 seconds gives
  // 0.5.
  fx->idle = fx->idle_calm ? std::clamp((float)((now - fx->activity_time - 3) / 0.6), 0.0f, 1.0f) : 0.0f;

  // 3. The system cursor.
  fx->last_kind = kind;
  // Kind 3 hands over to the system cursor. The call is made on a change, not on every frame.
  if ((kind != 3) != fx->hides_system) show_system(fx, kind != 3);

  // 4-5. Easing and colour.
  float d = std::clamp(dt, 0.0f, 0.1f);
  // The exponential makes the result independent of frame rate: two 8 ms frames ease as far as one
  // of 16 ms, about 17%.
  float t = instant ? 1.0f : 1 - std::exp(-12 * d);
  kind_targets k = targets(kind);
  if (k.recolour) {
    float tr = k.r < 0 ? r : k.r, tg = k.r < 0 ? g : k.g, tb = k.r < 0 ? b : k.b;
    ease(fx->color_r, tr, t);
    ease(fx->color_g, tg, t);
    ease(fx->color_b, tb, t);
    ease(fx->recolor, 1, t);
  } else {
    // The colour itself is kept, so the tint fades out from its last value.
    ease(fx->recolor, 0, t);
  }

  // 6. Hover over clickable targets.
  if (kind == 2) {
    // Moving from one target to another with a different id bursts again. A target without an id
    // bursts once the earlier hover has nearly faded.
    bool entered = (id != 0 && id != fx->hover_id) || (id == 0 && fx->hover < 0.01f);
    if (entered && !instant) fx->burst_time = now;
    if (instant) fx->burst_time = -1e9;
    fx->hover_id = id;
    ease(fx->hover, 1, t);
  } else {
    if (instant) fx->burst_time = -1e9;
    fx->hover_id = 0;
    ease(fx->hover, 0, t);
  }

  // 7-8.
  if (!instant && fx->idle < 1) fx->orbit = std::fmod(fx->orbit + (1 - fx->idle) * d * 2 * kPi / 1.3f, 2 * kPi);
  ease(fx->arrow, k.arrow, t);
  ease(fx->bar, k.bar, t);

  // 9. Resize axis and drag stretch.
  static const float kAxes[5][2] = {{1, 0}, {0, 1}, {0.7071f, 0.7071f}, {-0.7071f, 0.7071f}, {1, 0}};
  // Other kinds leave the axis alone, so the resize shape keeps its direction while it fades out.
  if (kind >= 5 && kind <= 9) {
    fx->axis_x = kAxes[kind - 5][0];
    fx->axis_y = kAxes[kind - 5][1];
  }
  float stretch_target = 0;
  if (kind >= 5 && kind <= 8 && fx->pressed && fx->has_last && d > 0) {
    float m = (x - fx->last_x) * fx->axis_x + (y - fx->last_y) * fx->axis_y;
    // A move of more than 200 in one frame is treated as a jump, not a drag. Otherwise 500 units a
    // second gives a stretch of 3, and the limit is 4.
    if (std::isfinite(m) && std::fabs(m) <= 200) stretch_target = std::clamp(m / d * 0.006f, -4.0f, 4.0f);
  }
  spring_step(fx->stretch, fx->stretch_v, stretch_target, d, instant);

  // 10-11. Shape blends and the press spring.
  ease(fx->resize, k.resize, t);
  ease(fx->move, k.move, t);
  ease(fx->pulse, kind == 10 ? 1.0f : 0.0f, t);
  float press_target = fx->pressed && kind != 3 ? 1.0f : 0.0f;
  if (instant) {
    fx->press = press_target;
    fx->press_v = 0;
  } else if (d > 0) {
    // This spring is stiffer, so it takes finer steps of about 1/240 second.
    int n = (int)std::ceil(240 * d);
    float h = d / n;
    for (int i = 0; i < n; i++) {
      fx->press_v += ((fx->press - press_target) * -900 - fx->press_v * 27) * h;
      fx->press += fx->press_v * h;
    }
  }
  // The spring swings past its target, so on release it is stopped at 0 instead of going negative.
  if (fx->press < 0 || std::isnan(fx->press)) fx->press = fx->press_v = 0;
  if (fx->press > 2) {
    fx->press = 2;
    fx->press_v = 0;
  }

  // 12. Press burst.
  if (fx->press_edge && kind != 3 && !instant) burst(fx, now);
  // Cleared even when no burst was made, so an old press does not fire later.
  fx->press_edge = false;

  // 13-14.
  if (fx->resize < 0.002f) fx->resize = 0;
  // Easing never quite reaches 0, so small remainders of both blends are dropped.
  if (fx->move < 0.002f) fx->move = 0;
  if (kind != 0 && kind != 3) {
    // The sine and cosine wrap the difference so the turn takes the short way: from 6.0 it goes
    // forward by about 1.07, not back by 5.2.
    fx->spin += std::atan2(std::sin(kQuarter - fx->spin), std::cos(kQuarter - fx->spin)) * t;
  } else if (!instant && fx->idle < 1) {
    fx->spin = std::fmod(fx->spin + (1 - fx->idle) * d * 2 * kPi / 10, 2 * kPi);
  }

  // 15. Shards shed while the crystal morphs.
  if (kind == 3 || instant) {
    fx->spark_count = 0;
    std::fill(fx->corner_travel, fx->corner_travel + 4, 0.0f);
  } else {
    int kept = 0;
    for (int i = 0; i < fx->spark_count; i++)
      if (now - fx->sparks[i].time <= 0.42) fx->sparks[kept++] = fx->sparks[i];
    fx->spark_count = kept;
    // For the bar kinds, turning alone counts as a morph as well.
    bool morph = std::fabs(fx->bar - bar_before) > 1e-4f ||
                 ((kind == 1 || kind == 4 || kind == 10) && std::fabs(fx->spin - spin_before) > 1e-4f);
    if (d > 0 && morph) {
      float c1x[4], c1y[4];
      wick_cursor_corners(fx, c1x, c1y, nullptr);
      for (int c = 0; c < 4; c++) {
        float mx = c1x[c] - c0x[c], my = c1y[c] - c0y[c];
        fx->corner_travel[c] += std::sqrt(mx * mx + my * my);
        // Each corner sheds a shard per 1.8 units of its own path.
        if (fx->corner_travel[c] >= 1.8f && fx->spark_count < WICK_CURSOR_SHARDS) {
          wick_cursor_spark &s = fx->sparks[fx->spark_count++];
          s.x = c1x[c] + x;
          s.y = c1y[c] + y;
          s.origin_x = x;
          s.origin_y = y;
          s.vx = std::clamp(mx / d, -80.0f, 80.0f);
          s.vy = std::clamp(my / d, -80.0f, 80.0f);
          // The sign of the cross product tells which way round the pointer the corner moved.
          s.spin = c1x[c] * my - c1y[c] * mx < 0 ? -5.0f : 5.0f;
          s.time = now;
          // Keeps the remainder: a travel of 2.0 leaves 0.2 toward the next shard.
          fx->corner_travel[c] = std::fmod(fx->corner_travel[c], 1.8f);
        }
      }
    } else {
      std::fill(fx->corner_travel, fx->corner_travel + 4, 0.0f);
    }
  }

  // 16. Path motes.
  if (kind == 3 || instant) {
    fx->mote_count = 0;
    // Without a last position, the next frame draws no trail across the gap.
    fx->has_last = false;
    fx->travel = 0;
    return;
  }
  if (fx->has_last) {
    float mx = x - fx->last_x, my = y - fx->last_y;
    float dist = std::sqrt(mx * mx + my * my);
    fx->travel += dist;
    float df = fx->density_factor >= 0 && fx->density_factor <= 1 ? fx->density_factor : 1;
    float fill = (float)fx->mote_count / (float)WICK_CURSOR_MOTES;
    // Keeps the array from filling: above 80% full the density drops by 10% a frame, below 60% it
    // recovers by 2%, and in between it holds.
    if (fill > 0.8f) df *= 0.9f;
    else if (fill < 0.6f) df *= 1.02f;
    fx->density_factor = df = std::clamp(df, 0.01f, 1.0f);
    float density = option(fx->density, 0.25f, 32);
    float spacing = 3 / (df * density);
    // At default settings motes are 3 units apart and at most 8 are added a frame, so a move of 30
    // wants 10 and gets 8.
    int cap = std::max(1, (int)(df * density * 8 + 0.5f));
    int n = std::min(cap, (int)(fx->travel / spacing));
    if (n > 0) {
      // Distance short of a full spacing carries over: 7.5 gives two motes and leaves 1.5.
      fx->travel = std::fmod(fx->travel, spacing);
      for (int i = 1; i <= n; i++) {
        wick_cursor_particle m{};
        // Spreads the motes evenly along the move, the last one at the pointer.
        m.x = fx->last_x + mx * i / n;
        m.y = fx->last_y + my * i / n;
        m.birth = now;
        m.phase = fx->serial * 2.399963f;
        fx->serial++;
        // The drift direction is at right angles to the move. With almost no movement it stays
        // zero, avoiding a division by zero.
        if (dist > 0.001f) {
          m.dir_x = -my / dist;
          m.dir_y = mx / dist;
        }
        add_mote(fx, m);
      }
    }
  }
  double life = 0.55 * wick_cursor_life(fx);
  int kept = 0;
  for (int i = 0; i < fx->mote_count; i++)
    if (now - fx->motes[i].birth <= life) fx->motes[kept++] = fx->motes[i];
  fx->mote_count = kept;
  // Stored at the end because the stretch, burst and trail steps need the previous frame's
  // position.
  fx->last_x = x;
  fx->last_y = y;
  fx->has_last = true;
}
