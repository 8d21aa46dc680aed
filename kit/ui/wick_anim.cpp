/*
 * Turns hover and press states into eased values that widgets draw with, held in a fixed table the
 * caller owns. An update finds or claims the slot for an id, advances it by dt and stamps it with
 * the table's frame. The tick moves that frame on, and the stamps decide which slot gives way when
 * the table is full.
 */
#include "kit/ui/wick_anim.h"

#include "kit/draw/wick_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

uint32_t wick_ui_id(const char *label, int32_t seed) {
  uint32_t h = ((uint32_t)seed * 16777619u) ^ 2166136261u;
  if (label)
    for (const unsigned char *p = (const unsigned char *)label; *p; ++p) h = (h ^ *p) * 16777619u;
  // Zero marks a never-used slot, so a hash of 0 becomes 1.
  return h ? h : 1;
}

void wick_ui_anim_reset(wick_anim_table *t) { std::memset(t, 0, sizeof *t); }

void wick_ui_anim_tick(wick_anim_table *t) { t->frame += 1; }

wick_anim_slot *wick_ui_anim_update(wick_anim_table *t, uint32_t id, bool hovered, bool pressed, float dt,
                                    bool instant) {
  wick_anim_slot *slot = nullptr;
  wick_anim_slot *victim = &t->slots[0];
  for (wick_anim_slot &s : t->slots) {
    if (s.id == id) {
      slot = &s;
      break;
    }
    // Never-used slots go first (in the first frame every used slot also has frame 0), then the
    // least recently updated; ties keep the lowest index.
    bool older = (s.id == 0) != (victim->id == 0) ? s.id == 0 : s.last_frame < victim->last_frame;
    if (older) victim = &s;
  }
  if (!slot) {
    // The evicted widget loses its state, so a pointer returned earlier may now describe another
    // id.
    slot = victim;
    *slot = wick_anim_slot{id, 0, 1, 0, 1, 26, 0.5f, 0, 0, 0};
  }
  slot->last_frame = t->frame;
  dt = std::clamp(dt, 0.0f, 0.1f);
  if (!(dt >= 0)) dt = 0;  // NaN

  // Exponential easing covers the same distance per second at differing frame rates; a dt of 0.016
  // closes about a fifth of the gap.
  float e = instant ? 1.0f : 1.0f - std::exp(-14.0f * dt);
  slot->hover += ((hovered ? 1.0f : 0.0f) - slot->hover) * e;

  if (pressed && !slot->pressed) {
    if (!instant) {
      slot->scale = 0.92f;
      slot->velocity = 0;
      slot->stiffness = 26;
      slot->damping = 0.5f;
    }
    slot->flash = 1;
  }
  slot->pressed = pressed;
  slot->target = pressed ? 0.95f : 1.0f;

  if (instant) {
    slot->scale = 1;
    slot->velocity = 0;
    slot->flash = 0;
  } else {
    // The spring takes a shorter step than the easing, since a long explicit step at this
    // stiffness could overshoot and grow.
    float h = std::min(dt, 0.033f);
    float k = slot->stiffness;
    slot->velocity += (-(k * k) * (slot->scale - slot->target) - 2 * slot->damping * k * slot->velocity) * h;
    slot->scale += slot->velocity * h;
  }
  slot->flash -= 4 * dt;
  if (slot->flash < 0) slot->flash = 0;
  return slot;
}

wick_rect wick_ui_anim_scale_rect(const wick_anim_slot *slot, wick_rect r) {
  float s = slot ? slot->scale : 1.0f;
  return wick_rect{r.x + r.w / 2 - (r.w / 2) * s, r.y + r.h / 2 - (r.h / 2) * s, r.w * s, r.h * s};
}
