// The folder list's drawing: rows with their triangles, names, sizes, lengths, tag digits and chain
// badges, the sliding indent, the scroll bar, and the waveform preview of the audio row under the
// pointer (one peaks job at a time, its finished results kept in a small ring).
#include "kit/files/wick_list.h"

#include "kit/audio/wick_chain.h"
#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_peaks.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/files/wick_places.h"
#include "kit/files/wick_takes.h"
#include "kit/files/wick_wave.h"
#include "kit/ui/wick_button.h"
#include "platform/plat_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Half of kRow is 13, the figure added to a row's top below to get its centre line c.
constexpr float kRow = wick_list_row_height, kIndent = 18;

wick_color mix(const wick_color &a, const wick_color &b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

wick_color with_alpha(const wick_color &c, float a) { return {c.r, c.g, c.b, a}; }

// Moves a share of the remaining way, capped at all of it so that a long frame lands on the target
// and does not overshoot. At dt = 1/60 the share is 0.3, so 0 goes to 30 on the way to 100.
float ease(float value, float target, float dt, bool instant) {
  return instant ? target : value + std::min(1.0f, 18 * dt) * (target - value);
}

// The text system's body font when there is one, else the pixel font; tops as the rows want them.
float draw_fit(wick_painter *p, wick_text *text, const char *s, float x, float c, float room, float size,
               int weight, const wick_color *col) {
  if (room <= 0) return 0;
  // Size 13 puts the top 8.84 above the centre line and size 11 puts it 7.48 above, the same
  // figures as in the direct calls below.
  if (text) return wick_text_draw_fit(text, p, WICK_TEXT_BODY, s, x, c - size * 0.68f, room, size, weight, col);
  return wick_draw_pixel_text(p, s, x, c - 3.5f, 1, col, 0);
}

// The file's folder relative to the root, as flat mode shows it ("" for a file in the root).
std::string relative_folder(const std::string &root, const std::string &path) {
  // For root "/m" and path "/m/a/b.wav", start is 3 and the last slash is at 4, which gives "a".
  // For "/m/b.wav" the last slash lies before start, so the result is empty. The path must be
  // under the root, which draw_row checks first.
  size_t start = root.size();
  while (start < path.size() && path[start] == '/') ++start;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < start) return "";
  return path.substr(start, slash - start);
}

void draw_parent_row(wick_painter *p, wick_text *text, wick_list *l, const wick_list_style &st) {
  const wick_rect &r = l->rect;
  wick_rect band{r.x, r.y - l->scroll, r.w, kRow};
  float c = band.y + 13;
  bool hovered = l->pointer_inside && wick_list_hit_row(l, l->pointer_x, l->pointer_y) == -2 &&
                 wick_hit_is_top(l->pointer_x, l->pointer_y, &band);
  wick_hit_add(&band, WICK_HIT_CLICK);
  if (hovered) wick_ui_edge_glow(p, &band, &st.c[6]);
  const wick_color &col = hovered ? st.c[2] : st.c[4];
  float x = r.x;
  wick_draw_triangle(p, x + 16, c + 3, x + 24, c + 3, x + 20, c - 3, &col);
  if (text)
    wick_text_draw_fit(text, p, WICK_TEXT_BODY, "..", x + 32, c - 8.84f, 60, 13, 400, &col);
  else
    wick_draw_pixel_text(p, "..", x + 32, c - 3.5f, 1, &col, 0);
}

// Paints one row from back to front: mark tint, selection, waveform, glow, then the triangle and
// texts, so that the texts stay readable on top. The right-hand items come before the name because
// their widths decide how much room it gets.
void draw_row(wick_painter *p, wick_text *text, wick_list *l, const wick_list_style &st, int i, float top, float dt) {
  const wick_rect &r = l->rect;
  const wick_list_row &row = l->rows[(size_t)i];
  wick_rect band{r.x, top, r.w, kRow};
  float c = top + 13;
  // Depth moves a row right by 18 a level and the shared indent moves all rows back: at depth 2
  // with an indent of 36 the row starts at the left margin again.
  float tx = r.x + 16 + kIndent * (float)row.depth - l->indent;
  bool selected = i == l->selected;
  // The pointer must be in this row by the list's own geometry and also pass the hit layer's test
  // for the band.
  bool hovered = l->pointer_inside && wick_list_hit_row(l, l->pointer_x, l->pointer_y) == i &&
                 wick_hit_is_top(l->pointer_x, l->pointer_y, &band);
  wick_hit_add(&band, WICK_HIT_CLICK);
  if (!l->marked_path.empty() && l->marked_path == row.path) {
    wick_color m = with_alpha(st.c[7], 0.16f);
    wick_draw_rect(p, band.x, band.y, band.w, band.h, &m);
  }
  if (selected) wick_draw_rect(p, band.x, band.y, band.w, band.h, &st.c[1]);
  if (hovered) {
    if (!row.is_folder) wick_list_draw_preview(p, l, &st, &band, row.path.c_str(), dt);
    wick_ui_edge_glow(p, &band, &st.c[6]);
  }
  if (row.is_folder) {
    if (row.expanded)
      wick_draw_triangle(p, tx, c - 2, tx + 8, c - 2, tx + 4, c + 3, &st.c[2]);
    else
      wick_draw_triangle(p, tx + 1, c - 4, tx + 1, c + 4, tx + 6, c, &st.c[4]);
  }

  // Right-hand items, placed from the right edge leftwards.
  float R = r.x + r.w - 16, right = R, used = 0;
  bool placed = false;
  // Each item takes its width plus its gap from the name's room (16 after the size, 12 otherwise).
  auto place = [&](const char *s, const wick_color &col, float reserve) {
    // A size 40 wide and a length 24 wide make used 56, then 92. They cover 40 + 12 + 24 = 76,
    // which leaves a gap of 16 before the name.
    float w = wick_draw_pixel_text_width(p, s, 1);
    if (placed) right -= 12;
    wick_draw_pixel_text(p, s, right - w, c - 3.5f, 1, &col, 0);
    right -= w;
    used += w + reserve;
    placed = true;
  };
  const wick_color &dim = selected ? st.c[4] : st.c[5];
  if (!row.is_folder) {
    char size[32];
    wick_fmt_size((int64_t)row.size, size, sizeof size);
    if (size[0]) place(size, dim, 16);
    // The length comes from the preview ring, so it shows only while a finished preview of this
    // file is held there.
    int k = wick_list_preview_find(l, row.path.c_str());
    if (k >= 0 && l->previews[(size_t)k].ok) {
      // Rounded to whole seconds: 125.4 becomes "2:05", and a clip that rounds to 0 shows no
      // length.
      long s = std::lround(l->previews[(size_t)k].duration);
      if (s > 0) {
        char len[32];
        std::snprintf(len, sizeof len, "%ld:%02ld", s / 60, s % 60);
        place(len, dim, 12);
      }
    }
  }
  int tag = wick_places_tag(row.path.c_str());
  // Only 1 to 9 fit the single digit; other values, 0 among them, draw nothing.
  if (tag >= 1 && tag <= 9) {
    char digit[2] = {(char)('0' + tag), 0};
    place(digit, st.c[8], 12);
  }
  if (!row.is_folder && wick_chain_is_chain_file(row.path.c_str()))
    place("CHAIN", selected ? st.c[6] : st.c[4], 12);

  float nx = tx + 16;
  // Goes negative in a narrow list or at great depth, and draw_fit then draws no name and returns
  // 0.
  float room = R - nx - used;
  const wick_color &name_col = selected ? st.c[6] : row.is_folder ? st.c[2] : st.c[3];
  float drawn = draw_fit(p, text, row.name.c_str(), nx, c, room, 13, row.is_folder ? 600 : 400, &name_col);
  if (!l->flat) return;
  float left = room - drawn;
  // The folder is drawn only with more than 40 left after the name, as 10 of that goes to the gap
  // between them.
  if (left <= 40 || !plat_path_is_under(l->root, row.path)) return;
  std::string folder = relative_folder(l->root, row.path);
  if (folder.empty()) return;
  const wick_color &fc = selected ? st.c[4] : st.c[5];
  float fx = nx + drawn + 10;
  if (text)
    wick_text_draw_fit(text, p, WICK_TEXT_BODY, folder.c_str(), fx, c - 7.48f, left - 10, 11, 400, &fc);
  else
    wick_draw_pixel_text(p, folder.c_str(), fx, c - 3.5f, 1, &fc, 0);
}

}  // namespace

void wick_list_style_default(wick_list_style *style) {
  if (!style) return;
  const wick_color *pal = wick_theme_palette();
  wick_list_style &s = *style;
  s.c[0] = pal[0];
  s.c[1] = pal[1];
  s.c[2] = pal[7];
  // File names lie 35% of the way from the dim colour to the folder name colour.
  s.c[3] = mix(pal[6], pal[7], 0.35f);
  s.c[4] = pal[6];
  s.c[5] = pal[5];
  s.c[6] = pal[8];
  s.c[7] = pal[2];
  s.c[8] = {0.9f, 0.7f, 0.3f, 1.0f};
  s.c[9] = {0, 0, 0, 0.95f};
}

// Draws one frame and also drives the list: it polls for results, stores the rect that hit testing
// and paging use until the next frame, eases scroll and indent, and settles the fate of the
// preview job.
void wick_list_draw(wick_painter *p, wick_text *text, wick_list *l, const wick_rect *rp, const wick_list_style *style,
                    double, float dt) {
  if (!p || !l || !rp || rp->w <= 0 || rp->h <= 0) return;
  // Written as a negation so that a NaN is replaced as well as zero and negative steps.
  if (!(dt > 0)) dt = 1.0f / 60;
  const wick_list_style &st = style ? *style : l->style;
  wick_places_poll();
  // Polling can replace the rows, so it has to come before anything below counts or indexes them.
  wick_list_poll(l);

  l->rect = *rp;
  const wick_rect &r = l->rect;
  // Carries out a scroll to the selection that was asked for before the list had a height. It
  // needs the rect set just above, and jumps so that the list does not open with a slide.
  if (l->reveal_pending) {
    l->reveal_pending = false;
    wick_list_scroll_to_selection(l);
    l->scroll = l->scroll_target;
  }
  // The wheel moves the target without limits and the rows may have become fewer, so the range is
  // enforced here on each frame.
  l->scroll_target = std::clamp(l->scroll_target, 0.0f, wick_list_max_scroll(l));
  l->scroll = ease(l->scroll, l->scroll_target, dt, l->instant);

  wick_draw_rect(p, r.x, r.y, r.w, r.h, &st.c[0]);
  wick_hit_add(&r, WICK_HIT_DEFAULT);
  wick_draw_set_clip(p, &r);
  bool up = wick_list_has_parent_row(l);
  if (up) draw_parent_row(p, text, l, st);

  float first_top = up ? kRow : 0;
  int n = (int)l->rows.size();
  // Finds the rows in view. With a ".." row, scroll 100 and height 200, begin is 2 (its row spans
  // 78 to 104) and end is 11, one past the last. The loop after it corrects a begin that rounding
  // left one too low.
  int begin = std::max(0, (int)std::floor((l->scroll - first_top) / kRow));
  while (begin < n && first_top + kRow * (float)(begin + 1) <= l->scroll) ++begin;
  int end = begin;
  while (end < n && first_top + kRow * (float)end < l->scroll + r.h) ++end;
  int shallowest = -1;
  for (int i = begin; i < end; ++i)
    if (shallowest < 0 || l->rows[(size_t)i].depth < shallowest) shallowest = l->rows[(size_t)i].depth;
  // Deep rows slide left until the shallowest one in view sits at the margin: if all visible rows
  // are at depth 3 or more, the target is 54. With no rows in view it is 0.
  l->indent = ease(l->indent, kIndent * (float)std::max(0, shallowest), dt, l->instant);
  for (int i = begin; i < end; ++i) draw_row(p, text, l, st, i, r.y + first_top + kRow * (float)i - l->scroll, dt);

  float content = first_top + kRow * (float)n;
  // The content is given as at least the view's height, and includes the same overscroll as
  // wick_list_max_scroll so that bar and wheel end at the same place.
  wick_scrollbar_layout(&l->bar, r.x + r.w - 2, r.y + 2, r.h - 4, r.h, std::max(r.h, content + wick_list_overscroll),
                        l->scroll);
  wick_color thumb = with_alpha(st.c[4], 0.5f);
  wick_ui_scrollbar_draw(p, &l->bar, &thumb, dt, l->instant);

  // If no row drew a preview in this frame, the pointer has left the audio rows and the running
  // job is dropped. The flag is then cleared for the next frame.
  if (!l->preview_drawn) wick_list_preview_release(l);
  l->preview_drawn = false;
  wick_draw_set_clip(p, nullptr);
}

// ---------------------------------------------------------------- row preview

int wick_list_preview_find(const wick_list *l, const char *path) {
  if (!l || !path) return -1;
  for (size_t i = 0; i < l->previews.size(); ++i)
    if (l->previews[i].path == path) return (int)i;
  return -1;
}

// Stores a result in the ring. Non-null peaks must point to wick_list_preview_peaks floats; null
// leaves them zero, as for a failed decode.
void wick_list_preview_store(wick_list *l, const char *path, const float *peaks, double duration, bool ok) {
  if (!l || !path) return;
  wick_list_preview e{};
  e.path = path;
  if (peaks) std::memcpy(e.peaks, peaks, sizeof e.peaks);
  e.duration = duration;
  e.ok = ok;
  if (l->previews.capacity() < (size_t)wick_list_preview_slots) l->previews.reserve(wick_list_preview_slots);
  // The vector grows to 48 entries, then slots are reused in order, so the 49th result replaces
  // the first.
  size_t slot = (size_t)(l->preview_next % wick_list_preview_slots);
  if (slot < l->previews.size())
    l->previews[slot] = std::move(e);
  else
    l->previews.push_back(std::move(e));
  l->preview_next = (l->preview_next + 1) % wick_list_preview_slots;
}

void wick_list_preview_release(wick_list *l) {
  if (!l) return;
  if (l->preview_job) wick_peaks_release(l->preview_job);
  l->preview_job = nullptr;
  l->preview_job_path.clear();
}

// Uses a stored result if the ring has one, otherwise starts or continues the single peaks job and
// draws the part decoded so far. It is called once a frame while the row is hovered, and those
// calls move the job on.
void wick_list_draw_preview(wick_painter *p, wick_list *l, const wick_list_style *style, const wick_rect *row,
                            const char *path, float dt) {
  if (!l || !row || !path || !wick_audio_is_supported(path)) return;
  const wick_list_style &st = style ? *style : l->style;
  if (l->preview_path != path) {
    l->preview_path = path;
    l->preview_fade = 0;
  }
  // Tells wick_list_draw to keep the job at the end of this frame.
  l->preview_drawn = true;

  float peaks[wick_list_preview_peaks] = {};
  float progress = 0;
  int k = wick_list_preview_find(l, path);
  if (k >= 0) {
    const wick_list_preview &e = l->previews[(size_t)k];
    // Failures are stored too, so a file that cannot be decoded is not tried again on each frame
    // while its entry lasts.
    if (!e.ok) return;
    std::memcpy(peaks, e.peaks, sizeof peaks);
    progress = 1;
  } else {
    // The pointer has moved to another file, so its job has to make way: only one runs at a time.
    if (l->preview_job && l->preview_job_path != path) wick_list_preview_release(l);
    if (!l->preview_job) {
      l->preview_job = wick_peaks_start(path);
      if (!l->preview_job) {
        wick_list_preview_store(l, path, nullptr, 0, false);
        return;
      }
      l->preview_job_path = path;
    }
    double duration = 0;
    int state = wick_peaks_get(l->preview_job, peaks, wick_list_preview_peaks, &progress, &duration);
    // State 0 means still running, 1 finished, and anything else counts as failed. The peaks are
    // already in the local array, so this frame can draw them after the job is released.
    if (state != 0) {
      wick_list_preview_store(l, path, peaks, duration, state == 1);
      wick_list_preview_release(l);
      if (state != 1) return;
      progress = 1;
    }
  }

  l->preview_fade = l->instant ? 1 : std::min(1.0f, l->preview_fade + dt / 0.15f);
  // Half the progress gives 100 of the 200 peaks over half the row's width, so the waveform grows
  // to the right without stretching.
  int g = std::min(wick_list_preview_peaks, (int)std::ceil(progress * (float)wick_list_preview_peaks));
  if (g < 1 || !p) return;
  wick_rect wave{row->x, row->y, row->w * (float)g / (float)wick_list_preview_peaks, row->h};
  wick_color col = with_alpha(st.c[9], l->preview_fade * st.c[9].a);
  wick_wave_style ws;
  wick_wave_style_preset(0, &ws);
  wick_wave_draw(p, &wave, peaks, g, &col, row->h / 2, &ws, -1, nullptr, 0, true);
}
