// Document viewer: drawing of the status texts, the plain views, the rendered Markdown and the pill.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/ui/wick_doc_internal.h"

namespace {

// Paints the viewer once a frame. wick_doc_draw stores the frame's rectangle, painter and time,
// fills the background and then shows a status text, the plain lines or the laid-out Markdown,
// with the PRETTY/RAW pill on top of a Markdown document. Both views first settle the scroll
// position, counted in lines of 16 px, and derive all screen positions from it. One table of ten
// colours is passed down to the helpers. Origins and button rectangles stay in the viewer after
// the draw, and clickable areas are registered as they are painted.
wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Scales the alpha the colour already has. The colour comes by value, so the caller's table entry
// stays as it is.
wick_color alpha(wick_color c, float a) {
  c.a *= a;
  return c;
}

void default_colors(wick_color out[10]) {
  const wick_color *pal = wick_theme_palette();
  // Position is the viewer's colour slot, value the palette entry: slots 2 and 4 both take entry
  // 6, slots 6 and 7 both take entry 2.
  static const int map[10] = {0, 7, 6, 5, 6, 5, 2, 2, 1, 5};
  for (int i = 0; i < 10; i++) out[i] = pal[map[i]];
}

// Eases scroll towards its target by a share that depends on elapsed time, so the speed doesn't
// vary with the frame rate. At dt = 1/60 the share is 1 - exp(-0.233), about 21% of what is left.
void scroll_update(wick_doc_viewer *v, float max_scroll, float dt) {
  // Goes first, so the easing below heads for a target within the current limits.
  wick_doc_apply_max_scroll(v, max_scroll);
  if (v->no_animation) {
    v->scroll = v->scroll_target;
    return;
  }
  v->scroll += (v->scroll_target - v->scroll) * (1 - std::exp(-14 * dt));
  // Without this the easing would only creep closer; 0.01 line is 0.16 px.
  if (std::fabs(v->scroll_target - v->scroll) < 0.01f) v->scroll = v->scroll_target;
}

void draw_plain(wick_painter *p, wick_text *t, wick_doc_viewer *v, const wick_rect &r, const wick_color *c, float dt) {
  int page = std::max(1, static_cast<int>(r.h / 16));
  float M = std::max(0.0f, static_cast<float>(v->line_count - page + 1));
  scroll_update(v, M, dt);
  wick_doc_clamp_selection(v);
  char num[16];
  float g = 0;
  if (v->numbered) {
    snprintf(num, sizeof num, "%d", v->line_count);
    // Sized for the last line's number, so the gutter widens as the document gains digits.
    g = wick_draw_pixel_text_width(p, num, 1) + 16;
  }
  wick_rect clip = {r.x, r.y, r.w - 8, r.h};
  wick_draw_set_clip(p, &clip);
  v->text_top = r.y + 6;
  v->text_left = r.x + 8 + g;
  int first = static_cast<int>(v->scroll);
  // The fraction of the scroll shifts the rows up: at 12.25 the first row is index 12 and starts 4
  // px above text_top.
  float y0 = v->text_top - (v->scroll - static_cast<float>(first)) * 16;
  int face = wick_doc_plain_face(v);
  float size = wick_doc_plain_size(v);
  // Selection under the text.
  int32_t r0, o0, r1, o1;
  wick_doc_selection_range(v, &r0, &o0, &r1, &o1);
  auto line_of = [&](int32_t off) {
    int32_t *end = v->line_starts + v->line_count;
    return static_cast<int>(std::upper_bound(v->line_starts, end, off) - v->line_starts) - 1;
  };
  // An empty selection gets the range 0 to -1, so the loop below never runs.
  int l0 = wick_doc_selection_empty(v) ? 0 : line_of(o0), l1 = wick_doc_selection_empty(v) ? -1 : line_of(o1);
  // Runs to first + page inclusive, because a fractional scroll shows part of one more row.
  for (int i = std::max(first, l0); i <= first + page && i <= l1 && i < v->line_count; i++) {
    int32_t s, n;
    wick_doc_line(v, i, &s, &n);
    // The drawn text is limited to the same number of bytes, so the highlight doesn't run on past
    // it.
    n = std::min<int32_t>(n, WICK_DOC_LINE_BYTES);
    float ly = y0 + static_cast<float>(i - first) * 16;
    float left = v->text_left + (i == l0 ? wick_doc_measure(v, face, v->text + s, std::clamp(o0 - s, 0, n), size, 400) : 0);
    // Every selected line but the last gets 5 px extra for its line break, which also makes a
    // selected empty line visible.
    float right = v->text_left + (i == l1 ? wick_doc_measure(v, face, v->text + s, std::clamp(o1 - s, 0, n), size, 400)
                                          : wick_doc_measure(v, face, v->text + s, n, size, 400) + 5);
    if (right > left) wick_draw_rect(p, left, ly, right - left, 16, &v->sel_color);
  }
  std::string line;
  for (int i = first; i <= first + page && i < v->line_count; i++) {
    int32_t s, n;
    wick_doc_line(v, i, &s, &n);
    // The limit could fall inside a multi-byte character, so the cut moves back to a whole one.
    if (n > WICK_DOC_LINE_BYTES) n = static_cast<int32_t>(wick_doc_utf8_whole(v->text + s, WICK_DOC_LINE_BYTES));
    float ly = y0 + static_cast<float>(i - first) * 16;
    if (v->numbered) {
      snprintf(num, sizeof num, "%d", i + 1);
      wick_draw_pixel_text(p, num, r.x + g - 10, ly + 3, 1, &c[4], 2);
    }
    line.assign(v->text + s, static_cast<size_t>(n));
    // With no text system, the painter's pixel font draws the line instead.
    if (t)
      wick_text_draw(t, p, face, line.c_str(), v->text_left, ly, size, 400, &c[1], 0);
    else
      wick_draw_pixel_text(p, line.c_str(), v->text_left, ly + 3, 1, &c[1], 0);
  }
  // The clip leaves out the rightmost 8 px, where the scrollbar goes, so it must be lifted first.
  wick_draw_set_clip(p, nullptr);
  if (v->truncated) wick_draw_pixel_text(p, "TRUNCATED", r.x + r.w - 14, r.y + r.h - 12, 1, &c[2], 2);
  // The content counts one line more than the text to agree with M: 101 - 25 is again 76.
  wick_scrollbar_layout(&v->bar, r.x + r.w - 2, r.y + 2, r.h - 4, static_cast<float>(page),
                        static_cast<float>(v->line_count + 1), v->scroll);
  wick_color bar = alpha(c[6], 0.7f);
  wick_ui_scrollbar_draw(p, &v->bar, &bar, dt, v->no_animation);
}

// True only when the item lies wholly above or below r, so partly visible items are still drawn.
bool vertically_outside(float top, float h, const wick_rect &r) { return top + h < r.y || top > r.y + r.h; }

bool block_in_right_box(const wick_doc_viewer *v, int block) {
  // The block index comes from a box's arg and is checked before use; an index out of range counts
  // as not right-hand.
  return block >= 0 && block < v->md.block_count && v->md.blocks[block].box == 2;
}

// Shows a button only while the pointer is inside the view, and then for the box under it, the one
// being pressed and the one just copied. It relies on v->now and the origin of the current frame.
void draw_copy_buttons(wick_painter *p, wick_doc_viewer *v, const wick_rect &clip, const wick_color *c) {
  bool pointer_in = v->pointer_x >= clip.x && v->pointer_x < clip.x + clip.w && v->pointer_y >= clip.y &&
                    v->pointer_y < clip.y + clip.h;
  if (!pointer_in) return;
  for (int32_t i = 0; i < v->box_count; i++) {
    wick_rect btn;
    if (!wick_doc_copy_button(v, i, &btn)) continue;
    const wick_doc_box &b = v->boxes[i];
    wick_rect box = {v->origin_x + b.x, v->origin_y + b.y, b.w, b.h};
    bool over_box = v->pointer_x >= box.x && v->pointer_x < box.x + box.w && v->pointer_y >= box.y &&
                    v->pointer_y < box.y + box.h;
    bool copied = v->copied_box == i && v->now - v->copied_time < 1.2;
    // A pressed button stays visible when the pointer is dragged off its box.
    if (!over_box && v->pressed_copy != i && !copied) continue;
    // wick_doc_copy_button works in layout coordinates; adding the origin gives the screen
    // position that the pointer test and the hit area need.
    btn.x += v->origin_x;
    btn.y += v->origin_y;
    if (vertically_outside(btn.y, btn.h, clip)) continue;
    bool over = v->pointer_x >= btn.x && v->pointer_x < btn.x + btn.w && v->pointer_y >= btn.y &&
                v->pointer_y < btn.y + btn.h;
    // The ground repeats the colour of the surroundings, since a code block may sit inside a
    // right-hand box with its own tint. The second rectangle then adds the idle, hovered or
    // pressed shade.
    wick_color bg = block_in_right_box(v, b.arg) ? mix(c[0], c[7], 0.16f) : c[8];
    wick_draw_rect(p, btn.x, btn.y, btn.w, btn.h, &bg);
    wick_color tint = alpha(c[1], v->pressed_copy == i ? 0.24f : over ? 0.12f : 0.05f);
    wick_draw_rect(p, btn.x, btn.y, btn.w, btn.h, &tint);
    if (copied)
      wick_draw_pixel_text(p, "COPIED", btn.x + btn.w / 2, btn.y + 4.5f, 1, &c[7], 1);
    else
      wick_draw_pixel_text(p, "COPY", btn.x + btn.w / 2, btn.y + 4.5f, 1, over ? &c[1] : &c[2], 1);
    wick_hit_add(&btn, WICK_HIT_CLICK);
  }
}

// Draws one layout box at its scrolled position. The meaning of arg depends on the kind: a block
// index for code and side boxes, a style switch for rules, bullets, tasks and table lines.
void draw_box(wick_painter *p, wick_text *t, wick_doc_viewer *v, int32_t i, const wick_color *c) {
  const wick_doc_box &b = v->boxes[i];
  float x = v->origin_x + b.x, y = v->origin_y + b.y;
  switch (b.kind) {
    case WICK_DOC_BOX_CODE: {
      wick_draw_rect(p, x, y, b.w, b.h, &c[8]);
      wick_color top = mix(c[8], c[0], 0.6f);
      wick_draw_rect(p, x, y, b.w, 1, &top);
      if (b.arg >= 0 && b.arg < v->md.block_count && v->md.blocks[b.arg].info[0]) {
        char info[WICK_MD_INFO_BYTES];
        int n = 0;
        // Upper-cases ASCII letters only and stops one byte short of the buffer to leave room for
        // the terminator.
        for (const char *s = v->md.blocks[b.arg].info; *s && n < WICK_MD_INFO_BYTES - 1; s++)
          info[n++] = (*s >= 'a' && *s <= 'z') ? static_cast<char>(*s - 32) : *s;
        info[n] = 0;
        wick_rect btn;
        // Only the position is needed: the label is placed 8 px left of the copy button, whether
        // or not that is showing.
        wick_doc_copy_button(v, i, &btn);
        wick_draw_pixel_text(p, info, v->origin_x + btn.x - 8, y + 9.5f, 1, &c[2], 2);
      }
      break;
    }
    case WICK_DOC_BOX_INLINE_CODE:
    case WICK_DOC_BOX_TABLE_HEAD:
      wick_draw_rect(p, x, y, b.w, b.h, &c[8]);
      break;
    case WICK_DOC_BOX_QUOTE_BAR:
      wick_draw_rect(p, x, y, b.w, b.h, &c[9]);
      break;
    case WICK_DOC_BOX_RULE: {
      wick_color col = b.arg ? alpha(c[2], 0.45f) : c[9];
      wick_draw_rect(p, x, y, b.w, 1, &col);
      break;
    }
    case WICK_DOC_BOX_BULLET:
    case WICK_DOC_BOX_TASK:
      // The two kinds read arg in opposite ways. A bullet with arg 1 and a task with arg 0 are
      // outlined; a bullet with arg 0 and a task with arg 1 are filled.
      if ((b.kind == WICK_DOC_BOX_BULLET) == (b.arg == 1))
        wick_draw_rect_outline(p, x, y, b.w, b.h, 1, &c[2]);
      else
        wick_draw_rect(p, x, y, b.w, b.h, &c[7]);
      break;
    case WICK_DOC_BOX_TABLE_LINE: {
      wick_color col = b.arg ? c[9] : alpha(c[2], 0.25f);
      wick_draw_rect(p, x, y, b.w, 1, &col);
      break;
    }
    case WICK_DOC_BOX_SIDE: {
      bool right = block_in_right_box(v, b.arg);
      wick_color fill = right ? mix(c[0], c[7], 0.16f) : c[8];
      wick_draw_rect(p, x, y, b.w, b.h, &fill);
      wick_color accent = right ? alpha(c[7], 0.7f) : c[9];
      // The 2 px accent runs along the outer edge: the right edge for a right-hand box, else the
      // left.
      wick_draw_rect(p, right ? x + b.w - 2 : x, y, 2, b.h, &accent);
      if (t && b.arg >= 0 && b.arg < v->md.block_count && v->md.blocks[b.arg].box_title_len > 0) {
        const wick_md_block &blk = v->md.blocks[b.arg];
        // box_title is an offset into the document text, where no terminator follows the title, so
        // at most 159 bytes are copied out.
        std::string title(v->text + blk.box_title, static_cast<size_t>(std::min(blk.box_title_len, 159)));
        wick_text_draw(t, p, WICK_DOC_FACE_BODY, title.c_str(), x + 12, y + 5, 12, 400, &c[2], 0);
      }
      break;
    }
    default:
      break;
  }
}

// Rebuilds the layout if needed, then paints boxes, selection, runs and copy buttons in that
// order, so text lies over its backgrounds and the buttons over the text.
void draw_markdown(wick_painter *p, wick_text *t, wick_doc_viewer *v, const wick_rect &r, const wick_color *c,
                   float dt) {
  wick_rect clip = {r.x, r.y, r.w - 8, r.h};
  wick_draw_set_clip(p, &clip);
  if (!v->layout_valid) {
    // After a reload or a new measure function the selection is kept, but its run indices may
    // exceed the new layout, hence the clamp.
    wick_doc_layout(v, p, t, r.w);
    wick_doc_clamp_selection(v);
  } else if (std::fabs(r.w - v->layout_width) > 0.5f || std::fabs(wick_draw_scale(p) - v->layout_scale) > 0.001f) {
    // A new width or scale wraps the text into different runs, so the old indices would mark other
    // words; the selection is emptied instead.
    v->sel_anchor_run = v->sel_caret_run = 0;
    v->sel_anchor_off = v->sel_caret_off = 0;
    v->selecting = 0;
    wick_doc_layout(v, p, t, r.w);
    wick_doc_clamp_selection(v);
  }
  // Pixels become lines here: 2000 px of content in a 400 px view can scroll by 100.
  scroll_update(v, std::max(0.0f, (v->content_height - r.h) / 16), dt);
  v->origin_x = r.x;
  // Needs the scroll just updated: at 10 lines the origin lies 160 px above the view's top.
  v->origin_y = r.y - v->scroll * 16;
  for (int32_t i = 0; i < v->box_count; i++) {
    const wick_doc_box &b = v->boxes[i];
    if (b.kind == WICK_DOC_BOX_QUOTE || vertically_outside(v->origin_y + b.y, b.h, r)) continue;
    draw_box(p, t, v, i, c);
  }
  // Selection highlight.
  if (!wick_doc_selection_empty(v)) {
    int32_t r0, o0, r1, o1;
    wick_doc_selection_range(v, &r0, &o0, &r1, &o1);
    for (int32_t i = std::max(0, r0); i <= r1 && i < v->run_count; i++) {
      const wick_doc_run &run = v->runs[i];
      float top = v->origin_y + run.y;
      if (vertically_outside(top, run.h, r)) continue;
      const char *rt = v->run_text + run.text_off;
      float left = v->origin_x + run.x;
      // The first run starts at the selected offset. A later run on the same line of the same
      // block starts where the previous one ended, so the gaps between runs are highlighted too.
      if (i == r0)
        left += wick_doc_measure(v, run.face, rt, std::clamp(o0, 0, run.text_len), run.size, run.weight);
      else if (v->runs[i - 1].y == run.y && v->runs[i - 1].block == run.block)
        left = v->origin_x + v->runs[i - 1].x + v->runs[i - 1].w;
      float right = v->origin_x + run.x +
                    (i == r1 ? wick_doc_measure(v, run.face, rt, std::clamp(o1, 0, run.text_len), run.size, run.weight)
                             : run.w);
      if (right > left) wick_draw_rect(p, left, top, right - left, run.h, &v->sel_color);
    }
  }
  std::string text;
  for (int32_t i = 0; i < v->run_count; i++) {
    const wick_doc_run &run = v->runs[i];
    float x = v->origin_x + run.x, y = v->origin_y + run.y;
    if (vertically_outside(y, run.h, r)) continue;
    wick_color col = run.tone == WICK_DOC_TONE_DIM    ? c[2]
                     : run.tone == WICK_DOC_TONE_LINK ? c[7]
                     : run.tone == WICK_DOC_TONE_CODE ? mix(c[1], c[7], 0.25f)
                                                      : c[1];
    if (run.flags & WICK_MD_EM) col = mix(col, c[7], 0.35f);
    bool hovered = v->hover_link == i;
    if (hovered) col = mix(col, c[1], 0.5f);
    bool clipped = run.box >= 0 && run.box < v->box_count;
    if (clipped) {
      const wick_doc_box &b = v->boxes[run.box];
      // The inner clip is the code box less 4 px on either side, intersected with the view so that
      // code can't spill over either.
      float cx0 = std::max(v->origin_x + b.x + 4, clip.x), cy0 = std::max(v->origin_y + b.y, clip.y);
      float cx1 = std::min(v->origin_x + b.x + b.w - 4, clip.x + clip.w), cy1 = std::min(v->origin_y + b.y + b.h, clip.y + clip.h);
      // Nothing of the run can show. The view's clip is still in force here, so there is nothing
      // to restore.
      if (cx1 <= cx0 || cy1 <= cy0) continue;
      wick_rect inner = {cx0, cy0, cx1 - cx0, cy1 - cy0};
      wick_draw_set_clip(p, &inner);
    }
    // Centres a text line of 1.25 times the size in the run's height: height 24 and size 16 give
    // 0.5 * (24 - 20) = 2 px.
    float pad = 0.5f * (run.h - 1.25f * run.size);
    text.assign(v->run_text + run.text_off, static_cast<size_t>(run.text_len));
    wick_text_draw(t, p, run.face, text.c_str(), x, y + pad, run.size, run.weight, &col, 0);
    // Restored at once, since the underline, the strike line and the next run expect the view's
    // clip.
    if (clipped) wick_draw_set_clip(p, &clip);
    if ((run.flags & WICK_MD_LINK) && run.link_start >= 0) {
      wick_color u = alpha(col, hovered ? 1.0f : 0.55f);
      wick_draw_rect(p, x, y + run.h - pad - 3, run.w, 1, &u);
      wick_rect hit = {x, y, run.w, run.h};
      wick_hit_add(&hit, WICK_HIT_CLICK);
    }
    if (run.flags & WICK_MD_STRIKE) wick_draw_rect(p, x, y + 0.52f * run.h, run.w, 1, &col);
  }
  draw_copy_buttons(p, v, clip, c);
  wick_draw_set_clip(p, nullptr);
  // Page and content are given in lines, the unit of v->scroll.
  wick_scrollbar_layout(&v->bar, r.x + r.w - 2, r.y + 2, r.h - 4, r.h / 16, v->content_height / 16, v->scroll);
  wick_color bar = alpha(c[6], 0.7f);
  wick_ui_scrollbar_draw(p, &v->bar, &bar, dt, v->no_animation);
}

// Placed from the right edge inwards. In a view at x 0 and 600 wide, with button widths 30 for RAW
// and 50 for PRETTY, RAW starts at 554, PRETTY at 502, and the backing runs from 499 to 587, 3 px
// beyond both. The rectangles are kept in the viewer.
void draw_pill(wick_painter *p, wick_doc_viewer *v, const wick_rect &r, const wick_color *c) {
  float rw = wick_draw_pixel_text_width(p, "RAW", 1) + 10, pw = wick_draw_pixel_text_width(p, "PRETTY", 1) + 10;
  v->raw_rect = {r.x + r.w - 16 - rw, r.y + 8, rw, 14};
  v->pretty_rect = {v->raw_rect.x - 2 - pw, r.y + 8, pw, 14};
  wick_draw_rect(p, v->pretty_rect.x - 3, r.y + 5, pw + rw + 8, 20, &c[0]);
  const wick_rect &active = v->raw ? v->raw_rect : v->pretty_rect;
  wick_draw_rect(p, active.x, active.y, active.w, active.h, &c[3]);
  auto over = [&](const wick_rect &q) {
    return v->pointer_x >= q.x && v->pointer_x < q.x + q.w && v->pointer_y >= q.y && v->pointer_y < q.y + q.h;
  };
  wick_draw_pixel_text(p, "PRETTY", v->pretty_rect.x + 5, r.y + 11.5f, 1, (!v->raw || over(v->pretty_rect)) ? &c[1] : &c[2], 0);
  wick_draw_pixel_text(p, "RAW", v->raw_rect.x + 5, r.y + 11.5f, 1, (v->raw || over(v->raw_rect)) ? &c[1] : &c[2], 0);
  wick_hit_add(&v->pretty_rect, WICK_HIT_CLICK);
  wick_hit_add(&v->raw_rect, WICK_HIT_CLICK);
}

}  // namespace

// Takes the limit of the current content, which changes with the text and the view.
void wick_doc_apply_max_scroll(wick_doc_viewer *v, float max_scroll) {
  // Restoring precedes the clamp, so a file that shrank lands at its new end: a saved 140 with a
  // maximum of 100 becomes 100. The flag is cleared, so this happens once per reload.
  if (v->restore_scroll) {
    v->scroll_target = v->saved_scroll;
    v->restore_scroll = 0;
  }
  v->max_scroll = max_scroll;
  // An excess of more than half a line jumps to the limit; a smaller one is left to the easing.
  if (v->scroll > max_scroll + 0.5f) v->scroll = max_scroll;
  v->scroll_target = std::clamp(v->scroll_target, 0.0f, max_scroll);
}

void wick_doc_draw(wick_painter *p, wick_text *t, wick_doc_viewer *v, const wick_rect *rect, const wick_color *colors,
                   double now, float dt) {
  if (!p || !v || !rect) return;
  wick_color c[10];
  if (colors)
    memcpy(c, colors, sizeof c);
  else
    default_colors(c);
  const wick_rect r = *rect;
  v->view = r;
  v->painter = p;
  v->text_sys = t;
  v->sel_color = alpha(c[7], 0.3f);
  wick_draw_rect(p, r.x, r.y, r.w, r.h, &c[0]);
  // Registered before the links, buttons and pill, which add their own areas over it.
  wick_hit_add(&r, v->text ? WICK_HIT_TEXT : WICK_HIT_BAR);
  v->now = now;
  // Only a first load shows this; during a reload the old text is still there and is drawn as
  // usual.
  if (v->loading.load() && !v->text) {
    wick_draw_pixel_text(p, "READING", r.x + 10, r.y + 10, 1, &c[2], 0);
    return;
  }
  if (v->failed) {
    wick_draw_pixel_text(p, "READ FAILED", r.x + 10, r.y + 10, 1, &c[2], 0);
    return;
  }
  if (!v->text) return;
  // Rendered Markdown needs the text system, so without one the plain view is used even in PRETTY
  // mode.
  if (v->markdown && !v->raw && t) {
    draw_markdown(p, t, v, r, c, dt);
  } else {
    draw_plain(p, t, v, r, c, dt);
  }
  // Also drawn over the raw view, or there would be no button to switch back.
  if (v->markdown) draw_pill(p, v, r, c);
}
