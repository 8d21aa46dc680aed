/*
 * Shows what a text file of records says about one media file, as a scrollable pane.
 * details_reload keeps the file in memory with an index of its "@" lines; drawing looks up the
 * path's record, splits it into key and value rows and lays each out by its key. A path without a
 * record may be handed to the runner from within the draw, and a later reload picks up the result.
 * Each draw also collects the clickable rows that details_hit tests afterwards. All of this lives
 * in the single g_pane.
 */
#include "media/details.h"

#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "media/details_runner.h"
#include "platform/plat_file.h"
#include "platform/plat_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

struct clickable {
  wick_rect rect;
  std::string path;
  int kind;
};

// records holds offsets into text, so the two have to be replaced together. table and items are
// scratch space for drawing: entries past the count returned by the parsing functions still hold
// older values.
struct details_state {
  std::string text;
  bool loaded = false;
  std::vector<size_t> records;  // offsets of the "@" lines
  plat_file_id identity{};
  double last_check = -1e9;
  int finished_seen = 0;
  std::vector<clickable> rows;
  float phase = 0;
  details_row table[DETAILS_ROWS_MAX];
  std::string items[DETAILS_ITEMS_MAX];
};
details_state g_pane;

wick_color rgb(unsigned v) { return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, 1}; }

const wick_color kBack = rgb(0x161616), kEdge = rgb(0x262626), kBright = rgb(0xe0e0e0), kDim = rgb(0x6b6b6b),
                 kSoft = rgb(0xa8a8a8), kChip = rgb(0x242424), kHot = rgb(0x2c2c2c), kAccent = rgb(0xe6b34d),
                 kTrack = rgb(0x0e0e0e), kTimeline = rgb(0x101010);
const unsigned kSectionColors[8] = {0xe6b34d, 0x5da9e9, 0x8bc34a, 0xe5735e, 0xb389e0, 0x4dc0b5, 0xd4a373, 0x9aa0a6};

// The longest prefix of s of at most max bytes that ends on a character boundary.
std::string utf8_cut(const std::string &s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte left out; while it is a continuation byte the cut would split a
  // character. For the bytes 61 C3 A9 and max 2, n goes from 2 to 1 and only the "a" is kept.
  size_t n = max;
  while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

bool same_path_prefix(const char *a, const char *b, size_t n) {
  return plat_path_case_rule() == PLAT_CASE_FOLD_ASCII ? strncasecmp(a, b, n) == 0 : std::strncmp(a, b, n) == 0;
}

// Gives seconds, so "3:25" is 205, or -1 when the text does not begin with two numbers joined by a
// colon.
int parse_time(const char *s) {
  int m = 0, sec = 0;
  return std::sscanf(s, "%d:%d", &m, &sec) == 2 ? m * 60 + sec : -1;
}

std::string base_name(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives the name of the folder directly holding the file: "/a/b/c.wav" gives "b", while a file in
// the root gives an empty label. The test for last == 0 keeps last - 1 from wrapping round.
std::string folder_label(const std::string &path) {
  size_t last = path.rfind('/');
  if (last == std::string::npos) return "";
  size_t prev = last == 0 ? std::string::npos : path.rfind('/', last - 1);
  size_t from = prev == std::string::npos ? 0 : prev + 1;
  return utf8_cut(path.substr(from, last - from), 127);
}

bool is_audio_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  const char *dot = std::strrchr(path, '.');
  // A dot before the last slash belongs to a folder name, as in "/a.b/c", and is not an extension.
  if (!dot || (slash && dot < slash)) return false;
  for (const char *ext : {".mp3", ".m4a", ".wav", ".aif", ".aiff", ".ogg", ".flac", ".opus", ".wma"})
    if (strcasecmp(dot, ext) == 0) return true;
  return false;
}

void load_text(const std::string &path, const plat_file_id &id) {
  std::string text;
  // A failed read leaves the old text, index and identity in place, so the next check tries again.
  // The identity was taken before reading; a change made in between therefore shows up as a
  // difference later.
  if (plat_file_read(path, &text) != PLAT_READ_OK) return;
  g_pane.text = std::move(text);
  g_pane.loaded = true;
  g_pane.identity = id;
  g_pane.records.clear();
  for (size_t i = 0; i < g_pane.text.size(); ++i)
    if (g_pane.text[i] == '@' && (i == 0 || g_pane.text[i - 1] == '\n')) g_pane.records.push_back(i);
}

struct drawer {
  wick_painter *p;
  wick_text *t;
  float px, py;
  bool hover_ok, held;
  wick_rect clip;
};

// Lays out one 24-px row per path and returns the y below them. Rows outside the clip still take
// up height but get no hit region or click entry, and the pointer must be inside the clip
// vertically for a row to light up.
float draw_file_rows(drawer &d, const std::string *paths, int count, int kind, float x, float y, float width) {
  for (int i = 0; i < count; ++i, y += 24) {
    wick_rect row{x - 6, y, width + 12, 24};
    bool visible = row.y < d.clip.y + d.clip.h && row.y + row.h > d.clip.y;
    bool hot = visible && d.hover_ok && d.px >= row.x && d.px < row.x + row.w && d.py >= row.y &&
               d.py < row.y + row.h && d.py >= d.clip.y && d.py < d.clip.y + d.clip.h;
    if (hot) {
      wick_draw_rect(d.p, row.x, row.y, row.w, row.h, d.held ? &kChip : &kHot);
      wick_draw_rect(d.p, row.x, row.y, 2, row.h, &kAccent);
    }
    std::string name = base_name(paths[i]);
    wick_text_draw_fit(d.t, d.p, WICK_TEXT_BODY, name.c_str(), x, y + 5, width - 70, 12, 400, hot ? &kBright : &kSoft);
    wick_text_draw(d.t, d.p, WICK_TEXT_BODY, folder_label(paths[i]).c_str(), x + width, y + 5, 11, 400, &kDim, 2);
    if (visible) {
      wick_hit_add(&row, 2);
      if (g_pane.rows.size() < DETAILS_CLICKABLE_MAX) g_pane.rows.push_back({row, paths[i], kind});
    }
  }
  return y + 4;
}

float draw_sections(drawer &d, const std::string *items, int count, int length, float x, float y, float width) {
  wick_draw_rect(d.p, x, y, width, 30, &kTimeline);
  // An unknown length becomes 1, which keeps the divisions by L below valid.
  float L = length > 0 ? (float)length : 1.0f;
  std::string hover;
  for (int i = 0; i < count; ++i) {
    // An item reads as start, label and energy; fields it lacks keep these defaults. The widths in
    // the format leave room for the terminating zero of each buffer.
    char start[16] = "0:00", label[8] = "A", energy[8] = "mid";
    std::sscanf(items[i].c_str(), "%15s %7s %7s", start, label, energy);
    // A "-" item draws nothing, but its start still ends the section before it.
    if (label[0] == '-') continue;
    int s = std::max(0, parse_time(start));
    float end = (float)L;
    if (i + 1 < count) {
      char next[16] = "";
      std::sscanf(items[i + 1].c_str(), "%15s", next);
      int n = parse_time(next);
      end = n < 0 ? 0.0f : (float)n;
    }
    // Time maps linearly to width: with length 200 and width 400, a section from 0:30 to 1:00
    // starts 60 px in and is 60 px wide.
    float a = x + s * width / L, w = (end - s) * width / L;
    float h = std::strcmp(energy, "high") == 0 ? 30.0f : std::strcmp(energy, "mid") == 0 ? 19.8f : 11.4f;
    bool hovered = d.hover_ok && d.px >= a && d.px < a + w && d.py >= y && d.py < y + 30;
    // The low three bits of the letter minus one pick the colour: "A" is 65 and gives 0, "H" gives
    // 7, and "I" starts over at 0.
    wick_color c = rgb(kSectionColors[((unsigned char)label[0] - 1) & 7]);
    wick_draw_set_opacity(d.p, hovered ? 0.95f : 0.6f);
    // Bars stand on the bottom of the strip with a 1-px gap between neighbours, and a very short
    // section still gets one pixel.
    wick_draw_rect(d.p, a, y + 30 - h, std::max(w - 1, 1.0f), h, &c);
    wick_draw_set_opacity(d.p, 1);
    if (w - 1 > 10) wick_draw_pixel_text(d.p, label, a + 3, y + 21, 1, &kTimeline, 0);
    if (hovered) hover = std::string(start) + "  " + label + "  " + energy;
  }
  y += 36;
  // The hovered section's text takes the place of the time scale, and both use the same height, so
  // nothing below moves on hover.
  if (!hover.empty()) {
    wick_text_draw(d.t, d.p, WICK_TEXT_BODY, hover.c_str(), x, y, 12, 400, &kSoft, 0);
  } else {
    char end[32];
    std::snprintf(end, sizeof end, "%d:%02d", (int)L / 60, (int)L % 60);
    wick_text_draw(d.t, d.p, WICK_TEXT_BODY, "0:00", x, y, 11, 400, &kDim, 0);
    wick_text_draw(d.t, d.p, WICK_TEXT_BODY, end, x + width, y, 11, 400, &kDim, 2);
  }
  return y + 20;
}

// Greedy word wrap: a word joins the line while the measured result fits. Runs of spaces collapse
// to one, and a word wider than the pane gets a line of its own without being broken.
float draw_wrapped(drawer &d, const std::string &text, float x, float y, float width, float size, const wick_color &c) {
  float line_h = size * 1.45f;
  std::string line;
  auto fits = [&](const std::string &s) {
    float w, h;
    wick_text_measure(d.t, d.p, WICK_TEXT_BODY, s.c_str(), size, 400, &w, &h);
    return w <= width;
  };
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = utf8_cut(text.substr(at, end - at), 255);
    // Advances only by the bytes taken, so the rest of a word over 255 bytes follows as the next
    // word. The minimum of 1 keeps the loop moving when malformed UTF-8 makes the cut empty.
    at += std::max<size_t>(word.size(), 1);
    std::string joined = line.empty() ? word : line + " " + word;
    if (!line.empty() && (!fits(joined) || joined.size() > 1023)) {
      wick_text_draw(d.t, d.p, WICK_TEXT_BODY, line.c_str(), x, y, size, 400, &c, 0);
      y += line_h;
      line = word;
    } else {
      line = joined;
    }
  }
  if (!line.empty()) {
    wick_text_draw(d.t, d.p, WICK_TEXT_BODY, line.c_str(), x, y, size, 400, &c, 0);
    y += line_h;
  }
  return y;
}

// The state lines of a file without a record. Returns the new y.
float draw_no_record(drawer &d, const char *path, float left, float y, float W, float dt, bool reduce_motion,
                     double now) {
  int state = details_queue_state(path);
  if (state == 0) {
    const char *message = nullptr;
    if (details_runner_no_reader()) {
      message = "NO READER";
    } else if (is_audio_name(path)) {
      // Analysed without a record, and not changed since it was handed over: compared with the
      // write time recorded then, so a file dated in the future is not analysed again and again.
      const details_recent *r = details_recent_at(details_recent_index(path));
      double m = details_file_mtime_ms(path);
      if (r && (m < 0 || m == r->mtime_ms)) {
        message = "CAN'T READ";
      } else {
        // Drawing is what starts the analysis of a file. The tick and the second state query let
        // this same frame show the new state instead of the one from before queuing.
        details_runner_queue(path);
        details_runner_tick(now);
        state = details_queue_state(path);
      }
    } else {
      message = "NOTHING TO READ";
    }
    if (message) {
      wick_draw_pixel_text(d.p, message, left, y, 1, &kDim, 0);
      return y + 20;
    }
  }
  bool reading = state == 2;
  char word[32] = "";
  int done = 0, total = 0;
  const char *progress = details_runner_progress();
  // Progress that lacks both counts zeroes them, which selects the moving bar below instead of the
  // proportional one.
  if (std::sscanf(progress, "%31s %d / %d", word, &done, &total) < 3) done = total = 0;
  wick_draw_pixel_text(d.p, reading ? "READING" : "WAITING", left, y, 1, &kAccent, 0);
  if (reading && *progress) wick_draw_pixel_text(d.p, progress, left + W, y, 1, &kDim, 2);
  y += 14;
  wick_draw_rect(d.p, left, y, W, 6, &kTrack);
  if (reading && total > 0) {
    wick_draw_rect(d.p, left, y, W * std::clamp((float)done / total, 0.0f, 1.0f), 6, &kAccent);
  } else {
    // A segment 0.3 of the width long slides through and is clipped at both ends: phase 0.5 covers
    // 0.2 to 0.5, phase 1.2 covers 0.9 to 1.0. Reduced motion holds it still at 0.05 to 0.35.
    g_pane.phase = reduce_motion ? 0.35f : std::fmod(g_pane.phase + dt * 0.6f, 1.3f);
    float a = left + std::max(0.0f, g_pane.phase - 0.3f) * W, b = left + std::min(g_pane.phase, 1.0f) * W;
    if (b > a) wick_draw_rect(d.p, a, y, b - a, 6, &kAccent);
  }
  return y + 6 + 20;
}

}  // namespace

// The runner is ticked on every call, but once a file is loaded its identity is checked only every
// 2 s, at once after the runner finishes something, or when the clock has gone backwards.
void details_reload(double now) {
  details_runner_tick(now);
  bool poked = details_runner_finished() != g_pane.finished_seen;
  g_pane.finished_seen = details_runner_finished();
  if (g_pane.loaded && !poked && now - g_pane.last_check < 2.0 && now >= g_pane.last_check) return;
  g_pane.last_check = now;
  std::string path = details_folder() + "/details.txt";
  plat_file_id id = plat_file_identity(path);
  // When the file is missing, the text loaded earlier stays in use.
  if (!id.exists) return;
  if (g_pane.loaded && id == g_pane.identity) return;
  load_text(path, id);
}

// Returns the start of the line after the matching "@" line, as a pointer into g_pane.text. It
// stops being valid once a reload reads the file again or the pane is reset. With duplicate
// records the first one wins.
const char *details_lookup(const char *path) {
  if (!g_pane.loaded || !path || !*path) return nullptr;
  size_t n = std::strlen(path);
  const char *text = g_pane.text.c_str();
  for (size_t at : g_pane.records) {
    const char *p = text + at + 1;
    if (at + 1 + n > g_pane.text.size() || !same_path_prefix(p, path, n)) continue;
    // The path must fill its line: "/a/b" must not match "@/a/b.wav". Reading p[n] stays in bounds
    // because the size was checked above and the string ends in a zero.
    const char *after = p + n;
    if (*after == '\r' && after[1] == '\n') return after + 2;
    if (*after == '\n') return after + 1;
    if (*after == 0) return after;
  }
  return nullptr;
}

// Reads lines up to the next "@" line, the end of the text or max rows. Lines without a tab are
// skipped and use up no row; repeated keys are kept as separate rows.
int details_parse_rows(const char *body, details_row *rows, int max) {
  int count = 0;
  for (const char *line = body; line && *line && *line != '@' && count < max;) {
    const char *end = std::strchr(line, '\n');
    size_t len = end ? (size_t)(end - line) : std::strlen(line);
    const char *tab = (const char *)std::memchr(line, '\t', len);
    if (tab) {
      std::string value(tab + 1, line + len);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      rows[count].key = utf8_cut(std::string(line, tab), 15);
      rows[count].value = utf8_cut(value, 4095);
      ++count;
    }
    line = end ? end + 1 : nullptr;
  }
  return count;
}

// "a | b" gives two items, and an empty value gives one empty item, so a caller with max above 0
// can use items[0]. Once max is reached, the rest of the value is dropped.
int details_split_items(const std::string &value, std::string *items, int max) {
  int n = 0;
  size_t at = 0;
  while (n < max) {
    size_t sep = value.find(" | ", at);
    items[n++] = value.substr(at, sep == std::string::npos ? std::string::npos : sep - at);
    if (sep == std::string::npos) break;
    at = sep + 3;
  }
  return n;
}

// Returns the full content height, independent of the scroll offset, which the owner can use to
// limit scrolling: y starts at r->y + 14 - scroll, and adding scroll back at the end cancels it.
float details_draw(wick_painter *p, wick_text *t, const char *path, const char *name, const wick_rect *r,
                   float scroll, float pointer_x, float pointer_y, bool hover_ok, bool button_held, float dt,
                   bool reduce_motion, double now) {
  // Cleared before the early return, so rows of an earlier draw cannot be hit when nothing is
  // drawn.
  g_pane.rows.clear();
  if (!p || !r) return 0;
  float left = r->x + 14, W = r->w - 28, y = r->y + 14 - scroll;
  wick_draw_rect(p, r->x, r->y, r->w, r->h, &kBack);
  wick_draw_rect(p, r->x + r->w - 1, r->y, 1, r->h, &kEdge);
  wick_hit_add(r, 0);
  wick_rect outer_clip;
  bool had_clip = wick_draw_get_clip(p, &outer_clip);
  wick_draw_set_clip(p, r);
  drawer d{p, t, pointer_x, pointer_y, hover_ok, button_held, *r};
  float height;
  if (!path || !*path) {
    wick_draw_pixel_text(p, "NOTHING PICKED", left, y + 4, 1, &kDim, 0);
    height = 40;
  } else if (strncasecmp(path, "http://", 7) == 0 || strncasecmp(path, "https://", 8) == 0) {
    wick_text_draw_fit(t, p, WICK_TEXT_BODY, name ? name : "", left, y, W, 15, 600, &kBright);
    wick_draw_pixel_text(p, "LINK", left, y + 34, 1, &kDim, 0);
    height = 60;
  } else {
    wick_text_draw_fit(t, p, WICK_TEXT_BODY, name ? name : "", left, y, W, 15, 600, &kBright);
    y += 30;
    const char *body = details_lookup(path);
    if (!body) {
      y = draw_no_record(d, path, left, y, W, dt, reduce_motion, now);
      height = y + scroll - r->y;
    } else {
      details_row *rows = g_pane.table;
      int count = details_parse_rows(body, rows, DETAILS_ROWS_MAX);
      int length = 0;
      for (int i = 0; i < count; ++i)
        if (rows[i].key == "LENGTH") length = std::max(0, parse_time(rows[i].value.c_str()));
      static const struct {
        const char *key;
        float share;
      } kTop[] = {{"LENGTH", 0.24f}, {"KEY", 0.52f}, {"BPM", 0.24f}};
      float cx = left;
      bool any = false;
      for (const auto &col : kTop) {
        for (int i = 0; i < count; ++i) {
          if (rows[i].key != col.key) continue;
          wick_draw_pixel_text(p, col.key, cx, y, 1, &kDim, 0);
          wick_text_draw_fit(t, p, WICK_TEXT_BODY, rows[i].value.c_str(), cx, y + 12, W * col.share - 8, 15, 400,
                             &kBright);
          any = true;
        }
        // The column advances whether or not its row exists, so the other values keep their
        // places; the three shares add up to 1.
        cx += W * col.share;
      }
      if (any) y += 44;
      std::string *items = g_pane.items;
      for (int i = 0; i < count; ++i) {
        const std::string &key = rows[i].key;
        if (key == "LENGTH" || key == "KEY" || key == "BPM") continue;
        int n = details_split_items(rows[i].value, items, DETAILS_ITEMS_MAX);
        if (key == "COMBINES" || key == "VERSIONS") {
          // The first item completes the caption; only the items after it are file paths, hence
          // items + 1 below.
          std::string caption = utf8_cut(key + "  " + items[0], 47);
          wick_draw_pixel_text(p, caption.c_str(), left, y, 1, &kDim, 0);
          y += 14;
          if (n > 1) y = draw_file_rows(d, items + 1, n - 1, DETAILS_OPEN_HERE, left, y, W);
        } else {
          wick_draw_pixel_text(p, key.c_str(), left, y, 1, &kDim, 0);
          y += 14;
          if (key == "SECTIONS") {
            y = draw_sections(d, items, n, length, left, y, W);
          } else if (key == "TYPE" || key == "INSTRUMENTS" || key == "USES") {
            float x = left;
            for (int k = 0; k < n; ++k) {
              float tw, th;
              wick_text_measure(t, p, WICK_TEXT_BODY, items[k].c_str(), 12, 400, &tw, &th);
              float cw = tw + 14;
              // The test for x != left lets a chip wider than the pane stay at the start of its
              // line instead of leaving an empty one above it.
              if (x != left && x + cw > left + W) {
                y += 27;
                x = left;
              }
              wick_draw_rect(p, x, y, cw, 22, &kChip);
              wick_text_draw(t, p, WICK_TEXT_BODY, items[k].c_str(), x + 7, y + 4, 12, 400, &kBright, 0);
              x += cw + 5;
            }
            y += 26;
          } else if (key == "PROJECT") {
            y = draw_file_rows(d, items, n, DETAILS_OPEN_WITH_SHELL, left, y, W);
          } else if (key == "WORDS") {
            // Passes the unsplit value, so a " | " inside the words is drawn as written.
            y = draw_wrapped(d, rows[i].value, left, y, W, 12, kSoft);
          } else {
            wick_text_draw(t, p, WICK_TEXT_BODY, rows[i].value.c_str(), left, y, 14, 400, &kBright, 0);
            y += 22;
          }
        }
        y += 10;
      }
      height = y + scroll - r->y;
    }
  }
  // Puts back the caller's clip, or removes the pane's own when there was none.
  wick_draw_set_clip(p, had_clip ? &outer_clip : nullptr);
  return height;
}

// Accepts an absolute path to an existing regular file with no execute bit set for owner, group or
// others. stat follows symbolic links, so a link is judged by its target.
bool details_row_target_ok(const char *path) {
  struct stat st;
  return path && path[0] == '/' && stat(path, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;
}

// Tests the rows of the last draw and returns the kind of the one hit. The target is checked at
// this moment because the file may have changed since it was drawn. A refused target, or a path
// that does not fit out with its terminating zero, gives 0, the same as no hit.
int details_hit(float x, float y, char *out, size_t out_size) {
  for (const clickable &c : g_pane.rows) {
    if (x < c.rect.x || x >= c.rect.x + c.rect.w || y < c.rect.y || y >= c.rect.y + c.rect.h) continue;
    if (!details_row_target_ok(c.path.c_str()) || !out || c.path.size() >= out_size) return 0;
    std::memcpy(out, c.path.c_str(), c.path.size() + 1);
    return c.kind;
  }
  return 0;
}

// Also forgets the file's identity and the loaded flag, so the next reload reads the file from the
// start.
void details_reset(void) { g_pane = details_state{}; }
