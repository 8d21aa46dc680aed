// The error page.
//
//   frame: take a new failure -> wanted? -> place the surface over the page area -> poll the voice
//          -> background, mascot, title, rule, the line word by word, address, buttons, footer
//          -> presses (buttons, then the mascot)
#include "app/errpage.h"

#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"
#include "app/bar.h"
#include "app/host/webview.h"
#include "app/json_text.h"
#include "app/settings.h"
#include "app/voice.h"
#include "kit/draw/wick_draw.h"
#include "kit/draw/wick_mascot.h"
#include "kit/draw/wick_mascot_motion.h"
#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "platform/plat_surface.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <strings.h>

namespace {

// draw indexes this by the failure kind, in the same order as k_pools, so a new kind needs an
// entry in both.
const char *const k_titles[8] = {"",          "NOT FOUND",     "SITE ERROR", "NO SUCH PLACE", "COULD NOT CONNECT",
                                 "TOOK TOO LONG", "OFFLINE",    "NOT SAFE"};
// Indexed by the button ids that errpage_buttons hands out. The switch in press acts on the same
// ids, so the three must change together.
const char *const k_labels[4] = {"TRY AGAIN", "BACK", "SEARCH", "SITE'S PAGE"};

// The mascot's lines: a generic pool and one a kind, each ended by an empty entry.
const char *const k_generic[] = {
    "Try again. That is my whole philosophy.",
    "Something went wrong. I know the feeling well.",
    "Well, that did not land. Neither did I, once.",
    "A small setback. I have had bigger ones.",
    "My father warned me about days like this.",
    "Wax melts, pages fail. We get up again.",
    "Not every flight ends where you aimed it.",
    "Deep breath. Flap once more and see.",
    "I fell a long way once. This is nothing.",
    "It went down. Things do. I would know.",
    "Let us try that again, a little lower.",
    "That was not the plan. It rarely is.",
    "Shake off the feathers and try once more.",
    "Falling is just flying with fewer options.",
    ""};
const char *const k_not_found[] = {
    "Nothing here. I checked from above, which is my best angle.",
    "This page is gone. Like my wings, mostly.",
    "I searched the whole sky. No page in it.",
    "Not found. I looked under every cloud.",
    "The page flew off without me this time.",
    "Nothing at this address but open sea.",
    "Someone moved this page. Or melted it.",
    "I circled twice. There is no page here.",
    "Lost, like a feather on the wind.",
    "This address leads nowhere. I have been nowhere.",
    "The site is there, the page is not. Odd.",
    "Gone without a trace. Even wax leaves drips.",
    ""};
const char *const k_site_error[] = {
    "The site tripped over itself. I sympathise.",
    "Their server flew too close to something.",
    "The site broke. It is not your fault.",
    "Something melted on their side, not yours.",
    "The site is having a hard fall today.",
    "Their machine sputtered in mid flight.",
    "An error over there. Give it a moment.",
    "The site crashed. I know how that goes.",
    ""};
const char *const k_no_such_place[] = {
    "No such place. I have flown over it, I think.",
    "That name points to nothing I can find.",
    "No map has this place. Check the spelling.",
    "This place does not exist. Not even at sea.",
    "I cannot find that land from up here.",
    "Nobody answers to that name out there.",
    "The name leads off the edge of the map.",
    "No such island. I would have landed on it.",
    ""};
const char *const k_could_not_connect[] = {
    "I knocked, but the door would not open.",
    "The site will not let us in right now.",
    "No answer from the other side of the sea.",
    "The line is down. So am I, sometimes.",
    "Could not reach it. Too far to fly today.",
    "Nobody picked up. Maybe try in a bit.",
    "The connection fell, like a certain boy.",
    "I flapped hard but never got there.",
    ""};
const char *const k_took_too_long[] = {
    "It took too long. I got tired of hovering.",
    "The site is slow. Slower than falling.",
    "Waited and waited. My wings got stiff.",
    "No reply in time. Maybe it is napping.",
    "Too slow. Even wax sets faster than that.",
    "It kept us waiting. Let us try once more.",
    ""};
const char *const k_offline[] = {
    "No connection at all. Grounded. I hate being grounded.",
    "We are offline. Not even a breeze out here.",
    "The network is gone. Check your cables.",
    "Offline. The sky is empty of signals.",
    "No network. Time to walk, like mortals.",
    "Cut off from everything. Like an island.",
    ""};
const char *const k_not_safe[] = {
    "This site is not safe. Trust me on danger.",
    "Something is off with its papers. Careful.",
    "Not safe. My father would say turn back.",
    "The lock looks broken. I would not go in.",
    "This one feels like flying near the sun.",
    "Its certificate is wrong. Do not fly there.",
    ""};
// Indexed by kind, with the generic pool at 0. Lines are told apart by address, not by text:
// errpage_pick_line and errpage_pool_of compare pointers.
const char *const *const k_pools[8] = {k_generic,       k_not_found, k_site_error, k_no_such_place,
                                       k_could_not_connect, k_took_too_long, k_offline, k_not_safe};

// What the page remembers between frames. errpage_frame refreshes it in order: failure, placement,
// voice, pointer; then draw fills the button and mascot rectangles that press tests.
struct errpage_state {
  plat_surface *surface;
  wick_painter *painter;
  wick_text *text;
  wick_mascot_motion motion;
  bool shown;
  // Window pixels, as x, y, width, height. The pointer, press and button positions below are
  // logical units measured from its corner.
  int window_rect[4];
  // Stays set after the state block's error clears, so the page can still show while a retry
  // loads.
  int32_t kind;
  int32_t http_status;
  // The failure_count last taken. A dismissal copies it into dismissed_failure, which keeps the
  // page down until a failure arrives with a different count.
  int32_t seen_failure;
  int32_t dismissed_failure;
  char failed_url[2048];
  // Points into one of the constant pools, so it is not freed; null until the first pick.
  const char *line;
  // When the line was picked. The fade-in and the short wait before presses count both run from
  // it.
  double line_time;
  double poke_time;
  bool retrying;
  float pointer_x, pointer_y;
  bool pointer_over;
  bool button_down, button_down_before;
  bool pressed;             // a left press over the page came as an event since the last frame
  float press_x, press_y;   // where, logical units of the page
  int32_t button_ids[4];
  wick_rect button_rects[4];
  int32_t button_count;
  wick_rect mascot_rect;
  bool speaking;
  // A byte range within the whole line, not within a wrapped row. An offset of -1 means no word
  // has been reported yet.
  int32_t word_offset, word_length;
  float mouth;
};

errpage_state g_err;
// The fixed seed gives the same run of picks on each start unless errpage_seed changes it.
std::minstd_rand g_rng(12345);

const wick_color &theme(int i) { return wick_theme_palette()[i]; }
wick_color with_alpha(wick_color c, float a) {
  c.a *= a;
  return c;
}
// The right and bottom edges are outside, so touching rectangles cannot both match and an empty
// one matches nothing.
bool inside(const wick_rect &r, float x, float y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

void speak_line(void) {
  if (!g_settings.fiz_voice || !g_err.line || !*g_err.line) return;
  g_err.speaking = voice_speak(g_err.line);
  // Without this, draw_line could light a word of the new line at the old line's offset until the
  // voice reports its first word.
  g_err.word_offset = -1;
  g_err.word_length = 0;
}

// Picks before speaking, because speak_line reads the line that errpage_pick_line stores.
// poke_time then keeps the mascot lively for 0.35 seconds even when no voice runs.
void poke(double now) {
  errpage_pick_line(true);
  g_err.poke_time = now;
  speak_line();
}

float text_width(const std::string &s, int kind, float size) {
  float w = 0, h = 0;
  wick_text_measure(g_err.text, g_err.painter, kind, s.c_str(), size, 400, &w, &h);
  return w;
}

// One wrapped line [start, end) of the mascot's line, word by word while the voice speaks it.
void draw_line(const char *line, size_t start, size_t end, float cx, float y, float size, const wick_color &c) {
  std::string part(line + start, end - start);
  // A quiet line goes out as one centred piece; speech needs each word placed and coloured by
  // itself.
  if (!g_err.speaking) {
    wick_text_draw(g_err.text, g_err.painter, WICK_TEXT_BODY, part.c_str(), cx, y, size, 400, &c, 1);
    return;
  }
  float w = text_width(part, WICK_TEXT_BODY, size);
  size_t i = start;
  while (i < end) {
    size_t j = i;
    while (j < end && line[j] != ' ') ++j;
    if (j > i) {
      std::string word(line + i, j - i);
      float ww = text_width(word, WICK_TEXT_BODY, size);
      // The word's left edge is the row's left edge plus the width up to the word's end, less the
      // word itself. Measuring the whole prefix keeps the spaces as the text system sets them.
      // With cx 300, a row 200 wide, a prefix of 90 and a word of 40, x is 300 - 100 + 90 - 40 =
      // 250.
      float x = cx - w / 2 + text_width(std::string(line + start, j - start), WICK_TEXT_BODY, size) - ww;
      int32_t wo = g_err.word_offset, wl = g_err.word_length;
      wick_color col = c;
      // Both ranges count from the start of the whole line, so the test holds on wrapped rows too.
      // With offset 4 and length 5, a word at 4 to 9 overlaps and is lit, one at 0 to 3 is already
      // spoken and keeps full colour, and one from 10 on is dimmed. The minimum length of 1 still
      // lights a word when the voice gives no length.
      if (wo >= 0 && (int32_t)i < wo + std::max(wl, 1) && (int32_t)j > wo) {
        wick_color hl = with_alpha(theme(2), 0.3f);
        wick_draw_rect(g_err.painter, x - 4, y - 1, ww + 8, 1.3f * size, &hl);
        col = theme(4);
        col.a = c.a;
      } else if (!(wo >= 0 && (int32_t)j <= wo)) {
        col.a = c.a * 0.42f;
      }
      wick_text_draw(g_err.text, g_err.painter, WICK_TEXT_BODY, word.c_str(), x, y, size, 400, &col, 0);
    }
    i = j + 1;
  }
}

// The failed address as the page shows it: without its scheme.
const char *without_scheme(const char *url) {
  // The result points into url and lives as long as it does; text without a scheme comes back
  // unchanged.
  const char *s = std::strstr(url, "://");
  return s ? s + 3 : url;
}

// Two things hold the page up: a failure not yet dismissed, or a retry still loading. The second
// covers the time when the state block no longer reports the error, so the page does not blink
// away after TRY AGAIN.
bool page_wanted(const webview_state *s) {
  bool failure_up = s->error_kind != 0 && g_err.seen_failure != g_err.dismissed_failure;
  return g_err.kind != 0 && (failure_up || (g_err.retrying && s->loading)) && !g_loop.page_fullscreen &&
         !g_loop.vantrel_mode && s->ready && g_err.painter && g_err.text;
}

void take_failure(const webview_state *s) {
  // The count, not the kind, marks a new failure, so the same error twice in a row still brings a
  // fresh line and lifts an earlier dismissal.
  if (s->error_kind != 0 && s->failure_count != g_err.seen_failure) {
    g_err.seen_failure = s->failure_count;
    g_err.kind = s->error_kind;
    g_err.http_status = s->http_status;
    g_err.retrying = false;
    // Keeps at most 2047 bytes. draw treats an address that fills the buffer as possibly cut and
    // then withholds TRY AGAIN.
    std::snprintf(g_err.failed_url, sizeof g_err.failed_url, "%s", s->failed_url);
    errpage_pick_line(false);
    // A failure in a window without focus picks its line silently.
    if (g_app.window && g_app.window->focused) speak_line();
  }
  // A load that ended well finishes the retry. Left set, the flag would raise this page again
  // during the next ordinary load.
  if (!s->loading && s->error_kind == 0) g_err.retrying = false;
}

void place(bool wanted) {
  // page_rect holds left, top, right, bottom, while the surface takes a size: 0, 40, 1280, 800
  // becomes 0, 40, 1280, 760.
  int rect[4] = {g_bar.page_rect[0], g_bar.page_rect[1], g_bar.page_rect[2] - g_bar.page_rect[0],
                 g_bar.page_rect[3] - g_bar.page_rect[1]};
  // The surface is touched just when its visibility or rectangle changes, not on each frame.
  if (wanted == g_err.shown && std::memcmp(rect, g_err.window_rect, sizeof rect) == 0) return;
  plat_surface_place(g_err.surface, rect[0], rect[1], rect[2], rect[3], wanted);
  std::memcpy(g_err.window_rect, rect, sizeof rect);
  g_err.shown = wanted;
}

// Works on the rectangles of the latest draw and on pointer_x and pointer_y, which errpage_frame
// first sets to the place of the press. The first button hit ends the search, so the mascot gets
// what the buttons leave.
void press(const webview_state *s, double now) {
  for (int i = 0; i < g_err.button_count; ++i) {
    if (!inside(g_err.button_rects[i], g_err.pointer_x, g_err.pointer_y)) continue;
    switch (g_err.button_ids[i]) {
      case 0:
        // Set before navigating, so page_wanted can hold the page up once the load begins.
        g_err.retrying = true;
        webview_navigate(g_err.failed_url);
        break;
      case 1: webview_go_back(); break;
      case 2: app_navigate_typed(errpage_search_text(g_err.failed_url).c_str()); break;
      // Dismisses this one failure; the next errpage_frame takes the surface down.
      case 3: g_err.dismissed_failure = g_err.seen_failure; break;
    }
    return;
  }
  (void)s;
  if (inside(g_err.mascot_rect, g_err.pointer_x, g_err.pointer_y)) poke(now);
}

void draw(const webview_state *s, float W, float H, float scale, double now) {
  wick_painter *p = g_err.painter;
  bool reduce = g_loop.reduce_motion;
  bool retry_shown = g_err.retrying && s->loading;
  float cx = W / 2;
  // The mascot takes 22% of the height, held between 48 and 140, and the block is centred with at
  // least 24 above it. At H 800 m is 140, T is 400 - 184 = 216 and the title's Y1 is 414.
  float m = std::min(140.0f, std::max(48.0f, 0.22f * H));
  float T = std::max(24.0f, H / 2 - (m + 228) / 2);
  g_err.mascot_rect = {cx - m / 2, T, m, m};
  float L = std::min(600.0f, W - 64);
  float Y1 = T + m + 58;
  // The line fades in over a quarter second: 0.1 seconds after the pick a is 0.4. Reduced motion
  // shows it at full strength at once.
  float a = reduce ? 1.0f : (float)std::min(1.0, (now - g_err.line_time) * 4);

  g_err.button_count = errpage_buttons(g_err.kind, s->can_go_back, std::strlen(g_err.failed_url) < sizeof g_err.failed_url - 1,
                                       g_err.button_ids);

  SDL_Renderer *r = plat_surface_parent(g_err.surface);
  const wick_color &bg = theme(0);
  SDL_SetRenderDrawColor(r, (Uint8)(bg.r * 255), (Uint8)(bg.g * 255), (Uint8)(bg.b * 255), 255);
  SDL_RenderClear(r);
  wick_draw_begin(p, 0, 0, scale);

  // The background moved 12% of the way to the accent, fading back to plain at 60% of the height.
  wick_color top{bg.r + (theme(2).r - bg.r) * 0.12f, bg.g + (theme(2).g - bg.g) * 0.12f,
                 bg.b + (theme(2).b - bg.b) * 0.12f, 1};
  wick_draw_rect_vgradient(p, 0, 0, W, 0.6f * H, &top, &bg);
  wick_color rule_top = with_alpha(theme(2), 0.5f);
  wick_draw_rect(p, 0, 0, W, 1, &rule_top);

  // The mascot, swelling with its voice.
  float level = retry_shown ? 0.6f : g_err.speaking ? 0.25f + 0.75f * g_err.mouth : now - g_err.poke_time < 0.35 ? 0.9f : 0.15f;
  wick_mascot_motion_step(&g_err.motion, now, level, false, reduce);
  wick_mascot_pose pose;
  wick_mascot_motion_pose(&g_err.motion, now, reduce, &pose);
  wick_mascot_params mp{};
  mp.x = cx;
  mp.y = T + m / 2;
  mp.size = m;
  mp.scale = pose.scale;
  mp.angle = pose.angle;
  mp.bob = pose.bob;
  mp.color = theme(2);
  mp.color.a = 1;
  mp.glow = pose.glow;
  mp.glow_radius = pose.glow_radius;
  mp.elapsed = pose.elapsed;
  if (g_err.speaking && !reduce) {
    // Adds the mouth on top of the pose: at 0.5 the figure grows by 3.5% and the glow is 1.8.
    mp.scale *= 1 + 0.07f * g_err.mouth;
    mp.glow = 1 + 1.6f * g_err.mouth;
  }
  wick_mascot_draw(p, &mp);
  // Its next frame: every one while the voice, the line's fade or the retry bar moves, else when
  // the figure looks different.
  double next = wick_mascot_motion_frame_interval(&g_err.motion, now, m * scale, reduce);
  if (!reduce && (g_err.speaking || retry_shown || a < 1)) next = 0;
  // A negative interval asks for no frame.
  if (next >= 0) app_want_frame_in(next);

  char title[48];
  // A retry hides the old title. Otherwise a nonzero status follows it, as in "NOT FOUND  404"; a
  // failure without an HTTP answer shows the title alone.
  if (retry_shown)
    std::snprintf(title, sizeof title, "TRYING AGAIN");
  else if (g_err.http_status)
    std::snprintf(title, sizeof title, "%s  %d", k_titles[g_err.kind], (int)g_err.http_status);
  else
    std::snprintf(title, sizeof title, "%s", k_titles[g_err.kind]);
  wick_draw_pixel_text(p, title, cx, Y1, 2, &theme(3), 1);

  wick_color rule = with_alpha(theme(6), 0.25f);
  wick_draw_rect(p, cx - 80, Y1 + 26, 160, 2, &rule);
  if (retry_shown) {
    // The 40 wide piece travels 120 along the 160 track, so it stays inside at both ends, and
    // starts over about every 1.1 seconds. Reduced motion parks it in the middle, from 60 to 100.
    float prog = reduce ? 0.5f : (float)std::fmod(now * 0.9, 1.0);
    wick_draw_rect(p, cx - 80 + 120 * prog, Y1 + 26, 40, 2, &theme(2));
  }

  // The line, wrapped to L word by word.
  float y = Y1 + 44;
  if (g_err.line) {
    const char *line = g_err.line;
    size_t n = std::strlen(line), start = 0, last_end = 0, i = 0;
    bool has_word = false;
    wick_color c = with_alpha(theme(7), a);
    while (i < n) {
      size_t j = i;
      while (j < n && line[j] != ' ') ++j;
      // Measures the row with the next word added. When that is too wide, the row ends at the
      // previous word and this word opens the next. has_word keeps the first word from breaking
      // off an empty row, so a word wider than L stands on a row of its own.
      if (has_word && text_width(std::string(line + start, j - start), WICK_TEXT_BODY, 21) > L) {
        draw_line(line, start, last_end, cx, y, 21, c);
        y += 29.4f;
        start = i;
      }
      has_word = true;
      last_end = j;
      i = j < n ? j + 1 : n;
    }
    // The loop draws a row when the next one starts, so the last row is still waiting here.
    if (has_word) {
      draw_line(line, start, n, cx, y, 21, c);
      y += 29.4f;
    }
  }

  // y has moved down by 29.4 for each row, so the address and buttons follow the length of the
  // line.
  float addr_y = y + 6;
  const char *addr = without_scheme(g_err.failed_url);
  // A short address is centred; a long one is held to the column of width L from its left edge.
  if (text_width(addr, WICK_TEXT_MONO, 11) <= L)
    wick_text_draw(g_err.text, p, WICK_TEXT_MONO, addr, cx, addr_y, 11, 400, &theme(6), 1);
  else
    wick_text_draw_fit(g_err.text, p, WICK_TEXT_MONO, addr, cx - L / 2, addr_y, L, 11, 400, &theme(6));

  // The buttons.
  float row_y = addr_y + 34, total = 0;
  float widths[4];
  for (int i = 0; i < g_err.button_count; ++i) {
    // Each label gets 14 on either side, and a gap of 8 goes before each button but the first:
    // widths of 100 and 60 make a total of 168.
    widths[i] = wick_draw_pixel_text_width(p, k_labels[g_err.button_ids[i]], 1) + 28;
    total += widths[i] + (i ? 8 : 0);
  }
  float x = cx - total / 2;
  // Empties the slots of buttons that no longer show, since inside matches nothing in a rectangle
  // without size.
  for (int i = 0; i < 4; ++i) g_err.button_rects[i] = {-10, -10, 0, 0};
  for (int i = 0; i < g_err.button_count; ++i) {
    wick_rect b{x, row_y, widths[i], 26};
    g_err.button_rects[i] = b;
    bool hover = g_err.pointer_over && inside(b, g_err.pointer_x, g_err.pointer_y);
    wick_color fill, label;
    if (hover) {
      fill = g_err.button_down ? theme(3) : theme(2);
      label = theme(0);
    } else if (i == 0) {
      fill = with_alpha(theme(2), 0.55f);
      label = theme(0);
    } else {
      fill = with_alpha(theme(2), 0.16f);
      label = theme(3);
    }
    wick_draw_rect(p, b.x, b.y, b.w, b.h, &fill);
    wick_draw_pixel_text(p, k_labels[g_err.button_ids[i]], b.x + b.w / 2, row_y + 13 - 3.5f, 1, &label, 1);
    x += widths[i] + 8;
  }

  // The footer needs free space under the block. At H 800 the limit is 216 + 140 + 250 = 606 and
  // it shows; at H 300 m is 66, T is 24, the limit is 340 and it stays away.
  if (H > T + m + 250) {
    wick_color fam = with_alpha(theme(7), 0.55f), prod = with_alpha(theme(6), 0.8f);
    wick_text_draw(g_err.text, p, WICK_TEXT_PIXEL, "QUILLMAR", cx, H - 52, 30, 400, &fam, 1);
    wick_draw_pixel_text(p, "WICKPANE", cx, H - 20, 1, &prod, 1);
  }
  wick_draw_end(p);
}

}  // namespace

bool errpage_create(void *renderer) {
  g_err = errpage_state{};
  g_err.word_offset = -1;
  SDL_Renderer *r = (SDL_Renderer *)renderer;
  g_err.surface = plat_surface_create(r, 5);  // above the page, under the bar
  plat_surface_set_self_paced(g_err.surface, true);
  if (!g_err.surface) return false;
  plat_surface_place(g_err.surface, 0, 0, 16, 16, false);
  // A missing painter or text system does not fail the call; page_wanted then keeps the page
  // hidden.
  g_err.painter = wick_draw_create(r);
  g_err.text = wick_text_create(r);
  wick_mascot_motion_init(&g_err.motion);
  return true;
}

// The text system and painter go before the surface they were made to draw on. The null surface
// makes a later errpage_frame return at once.
void errpage_destroy(void) {
  wick_text_destroy(g_err.text);
  wick_draw_destroy(g_err.painter);
  plat_surface_destroy(g_err.surface);
  g_err.text = nullptr;
  g_err.painter = nullptr;
  g_err.surface = nullptr;
}

void errpage_frame(void) {
  if (!g_err.surface || !g_app.window) return;
  const webview_state *s = webview_get_state();
  double now = g_loop.now;
  // Must run before page_wanted, which reads the kind and the failure count stored here.
  take_failure(s);
  bool wanted = page_wanted(s);
  // The mascot's motion starts afresh each time the page appears, not from where it stopped when
  // last hidden.
  if (wanted && !g_err.shown) wick_mascot_motion_init(&g_err.motion);
  place(wanted);
  // Hiding also silences a line that take_failure has just begun for a failure that may not show,
  // as during page fullscreen, and drops a waiting press.
  if (!g_err.shown) {
    if (g_err.speaking) voice_stop();
    g_err.speaking = false;
    g_err.button_down = g_err.button_down_before = g_err.pressed = false;
    return;
  }
  float scale = g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
  // Layout is in logical units: 1600 pixels at scale 2 make W 800.
  float W = g_err.window_rect[2] / scale, H = g_err.window_rect[3] / scale;

  float mouth = 0;
  bool voice = voice_poll(g_loop.dt, &g_err.word_offset, &g_err.word_length, &mouth);
  // Turning the voice setting off ends the word-by-word drawing at the next frame, even if sound
  // is still playing.
  g_err.speaking = voice && g_settings.fiz_voice;
  g_err.mouth = mouth;
  // The pointer over this page, unless the bar (above it) has it.
  g_err.pointer_x = g_loop.pointer_x - g_err.window_rect[0] / scale;
  g_err.pointer_y = g_loop.pointer_y - g_err.window_rect[1] / scale;
  g_err.pointer_over = g_loop.pointer_in_window && !g_bar.pointer_in_bar && g_err.pointer_x >= 0 && g_err.pointer_y >= 0 &&
                       g_err.pointer_x < W && g_err.pointer_y < H;
  g_err.button_down = g_loop.left_held;

  // Presses are handled after this block whether or not it drew, against the rectangles of the
  // latest draw.
  if (plat_surface_begin(g_err.surface)) {
    draw(s, W, H, scale, now);
    wick_text_tick(g_err.text);
    plat_surface_end(g_err.surface);
  }
  // A press acts on its event, so a quick click between two frames is never missed.
  if (g_err.pressed && now - g_err.line_time > 0.12) {
    // Tests the place of the click itself, since the pointer may have moved on by this frame. The
    // 0.12 second wait keeps a click meant for the earlier content from hitting a button that has
    // just appeared.
    g_err.pointer_x = g_err.press_x;
    g_err.pointer_y = g_err.press_y;
    press(s, now);
  }
  // Cleared even when the press came too early, so it is dropped and not acted on later.
  g_err.pressed = false;
  g_err.button_down_before = g_err.button_down;
}

void errpage_reset(void) {
  wick_draw_reset(g_err.painter);
  wick_text_clear(g_err.text);
  plat_surface_reset(g_err.surface);
}

bool errpage_shown(void) { return g_err.shown; }

bool errpage_takes_mouse(const SDL_Event *e) {
  if (!g_err.shown || !g_app.window || g_bar.pointer_in_bar) return false;
  int x, y;
  if (e->type == SDL_MOUSEMOTION) {
    x = e->motion.x;
    y = e->motion.y;
  } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
    x = e->button.x;
    y = e->button.y;
  } else if (e->type == SDL_MOUSEWHEEL) {
    // The x and y of a wheel event are scroll amounts, so the pointer's place has to be asked for.
    SDL_GetMouseState(&x, &y);
  } else {
    return false;
  }
  const int *r = g_err.window_rect;
  bool over = x >= r[0] && y >= r[1] && x < r[0] + r[2] && y < r[1] + r[3];
  // Other buttons are still taken from the page below but do nothing here. Two left presses before
  // one frame leave the later one.
  if (over && e->type == SDL_MOUSEBUTTONDOWN && e->button.button == SDL_BUTTON_LEFT) {
    float scale = g_app.window->dpi_scale > 0 ? g_app.window->dpi_scale : 1;
    g_err.pressed = true;
    // From window pixels to the page's logical units: x 500 with the page at 100 and scale 2 gives
    // 200.
    g_err.press_x = (x - r[0]) / scale;
    g_err.press_y = (y - r[1]) / scale;
  }
  return over;
}

bool errpage_say(char *answer, size_t cap) {
  if (!g_err.shown) {
    std::snprintf(answer, cap, "{\"ok\":false,\"error\":\"no failed page is showing\"}");
    return false;
  }
  // Changes the line first, so the answer carries the new one and tells whether the voice took it.
  poke(g_loop.now);
  std::string out = "{\"ok\":true,\"line\":";
  json_append_string(&out, g_err.line ? g_err.line : "");
  out += g_err.speaking ? ",\"speaking\":true}" : ",\"speaking\":false}";
  std::snprintf(answer, cap, "%s", out.c_str());
  return true;
}

bool errpage_dismiss(void) {
  if (!g_err.shown) return false;
  // The surface comes down at the next errpage_frame, so errpage_shown still says true until then;
  // a retry that is loading keeps it up.
  g_err.dismissed_failure = g_err.seen_failure;
  return true;
}

void errpage_pick_line(bool again) {
  // A kind outside 1 to 7 falls back to the generic pool.
  int pool = g_err.kind >= 1 && g_err.kind <= 7 ? g_err.kind : 0;
  // Another line for the same failure comes from the generic pool two times in five, so a short
  // pool repeats less.
  if (again && g_rng() % 5 < 2) pool = 0;
  const char *const *lines = k_pools[pool];
  int count = 0;
  while (lines[count][0]) ++count;
  const char *pick = lines[g_rng() % count];
  // Up to seven redraws avoid the line already showing. The limit ends the loop for a pool of a
  // single line, and a repeat remains possible.
  for (int draws = 1; draws < 8 && pick == g_err.line; ++draws) pick = lines[g_rng() % count];
  g_err.line = pick;
  g_err.line_time = g_loop.now;
}

const char *errpage_line(void) { return g_err.line; }

int errpage_pool_of(const char *line) {
  for (int pool = 0; pool < 8; ++pool)
    for (const char *const *l = k_pools[pool]; **l; ++l)
      if (*l == line) return pool;
  return -1;
}

// Turns an address into search words: runs of letters and digits stay, what lies between them
// becomes one space, and the query and fragment are left out. "red-kites/page_2?x=1" gives "red
// kites page 2 ?".
std::string errpage_search_text(const char *failed_url) {
  const char *p = without_scheme(failed_url);
  if (strncasecmp(p, "www.", 4) == 0) p += 4;
  std::string out;
  bool gap = false;
  // One pass can add a space and a byte, so the text ends at 397 bytes at most, or 399 with the
  // closing " ?".
  for (; *p && *p != '?' && *p != '#' && out.size() < 396; ++p) {
    unsigned char c = (unsigned char)*p;
    // Bytes from 128 up are parts of UTF-8 characters and are kept whole.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) {
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += (char)c;
    } else {
      gap = true;
    }
  }
  // A cut never leaves half a character.
  size_t lead = out.size();
  while (lead > 0 && ((unsigned char)out[lead - 1] & 0xC0) == 0x80) --lead;
  // lead now sits just past the last character's first byte, which tells how many bytes it needs.
  // An ending of E2 82 needs 3 and has 2, so both bytes go.
  if (lead > 0 && (unsigned char)out[lead - 1] >= 0xC0) {
    unsigned char b = (unsigned char)out[lead - 1];
    size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (out.size() - (lead - 1) < want) out.resize(lead - 1);
  }
  if (out.empty()) return "?";
  return out + " ?";
}

// ids needs room for all four, which kind 1 with both flags set fills. The order is the order on
// screen, and draw gives the first the stronger fill. Kind 2 with both flags set gives 0, 1, 3.
int errpage_buttons(int kind, bool can_go_back, bool whole_address, int32_t ids[4]) {
  int n = 0;
  // TRY AGAIN needs the whole failed address: a cut one would load another page.
  if (whole_address) ids[n++] = 0;
  if (can_go_back) ids[n++] = 1;
  if (kind == 1 || kind == 3) ids[n++] = 2;
  if (kind == 1 || kind == 2 || kind == 7) ids[n++] = 3;
  return n;
}

void errpage_seed(uint32_t seed) { g_rng.seed(seed); }
