// Immediate-mode controls: push buttons (pixel-font label or painted face), horizontal and vertical
// meters that double as sliders, and a dithered glow along a rectangle's inner edges.
// None reads input: the caller passes hovered / pressed / clicked from its own events.
#pragma once
#include <cstdint>

#include "kit/draw/wick_draw.h"

struct wick_anim_table;

struct wick_button_style {
  wick_color fill;
  wick_color fill_hover;    // its alpha is the weight of hover in the mix
  wick_color fill_active;
  wick_color label;
  wick_color label_hover;
  wick_color label_active;
};

typedef void (*wick_button_paint_fn)(wick_painter *p, const wick_rect *face, const wick_color *label, void *user);

void wick_ui_button_style_default(wick_button_style *out);
bool wick_ui_button(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, const char *label,
                    bool active, const wick_button_style *style, bool hovered, bool pressed, bool clicked, float dt,
                    bool instant);
bool wick_ui_button_painted(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r,
                            wick_button_paint_fn paint, void *user, bool active, const wick_button_style *style,
                            bool hovered, bool pressed, bool clicked, float dt, bool instant);
void wick_ui_meter_h(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, float value,
                     const wick_color *c, bool hovered, bool pressed, float dt, bool instant);
void wick_ui_meter_v(wick_painter *p, wick_anim_table *t, uint32_t id, const wick_rect *r, float value,
                     const wick_color *c, bool hovered, bool pressed, float dt, bool instant);
float wick_ui_meter_value_h(const wick_rect *r, float x);
float wick_ui_meter_value_v(const wick_rect *r, float y);
void wick_ui_edge_glow(wick_painter *p, const wick_rect *r, const wick_color *c);
