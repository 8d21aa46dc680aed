// Widget ids and the animation table: what an immediate-mode widget keeps between frames
// (eased hover, the press spring, the click flash), keyed by a label hash.
#pragma once
#include <cstdint>

struct wick_rect;

struct wick_anim_slot {
  uint32_t id;         // 0 = never used since the last reset
  float hover;         // eased 0..1
  float scale;         // press scale, 1 at rest
  float velocity;
  float target;        // 0.95 while pressed, else 1
  float stiffness;     // 26
  float damping;       // 0.5
  float flash;         // click flash 0..1
  uint8_t pressed;     // pressed state at the last update
  uint32_t last_frame;
};

struct wick_anim_table {
  wick_anim_slot slots[160];
  uint32_t frame;
};

uint32_t wick_ui_id(const char *label, int32_t seed);  // FNV-1a with a seed; never 0
void wick_ui_anim_reset(wick_anim_table *t);
void wick_ui_anim_tick(wick_anim_table *t);            // once per drawn frame, after the widgets
wick_anim_slot *wick_ui_anim_update(wick_anim_table *t, uint32_t id, bool hovered, bool pressed, float dt,
                                    bool instant);
wick_rect wick_ui_anim_scale_rect(const wick_anim_slot *slot, wick_rect r);  // squash about the centre
