// The player strip on a real takes record and voice: marks through the handles, the keys and the
// navigator, the wheel zoom, the loop button, the gain, the info line and the strip's drawing at
// narrow widths.
#include "kit/files/wick_takes_player.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas_hash.h"
#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_style.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

// A voice no device renders: its playhead moves only by seeks, so every position is exact.
struct still_voice {
  wick_voice v;
  still_voice() { wick_voice_init(&v); }
  ~still_voice() {
    wick_clip *current = nullptr, *retired = nullptr;
    wick_voice_detach(&v, &current, &retired);
    wick_voice_clip_destroy(current);
    wick_voice_clip_destroy(retired);
  }
};

// A panel with a profile of its own and one loaded take of the given length (mono 8 kHz WAV).
struct strip_panel {
  test_temp_dir dir;
  still_voice voice;
  wick_takes *t = nullptr;
  wick_take *take = nullptr;
  std::string path;
  double now = 100;

  explicit strip_panel(double seconds, bool with_voice = true) {
    test_use_profile(dir);
    t = wick_takes_create();
    test_wav_layout layout;
    layout.rate = 8000;
    std::vector<int> samples((size_t)(seconds * 8000));
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (int)(8000 * std::sin((double)i * 0.05));
    path = dir.file("take.wav");
    test_write_file(path, test_wav_build(layout, test_pcm16(samples)));
    if (with_voice) wick_takes_set_voice(t, &voice.v);
    wick_takes_add_file(t, path.c_str(), false);
    while (t->loading || t->jobs_queued) {
      SDL_Delay(1);
      tick();
    }
    take = wick_takes_current(t);
    if (!take) take = &t->takes[0];
    layout_strip(400);
  }
  ~strip_panel() { wick_takes_destroy(t); }
  void tick() {
    now += 0.01;
    wick_takes_tick(t, now, 0.01f);
  }
  // The strip laid out as a draw would (the handlers work from the last draw's areas).
  void layout_strip(float w, float h = 188) {
    soft_canvas c((int)std::max(w, 1.0f), (int)h);
    wick_draw_begin(c.painter, 0, 0, 1);
    const wick_rect R{0, 0, w, h};
    wick_takes_draw_player(c.painter, nullptr, t, nullptr, &R, now);
    wick_draw_end(c.painter);
  }
  // The waveform's view: span from start, following the playhead or not.
  void view(float start, float span, bool follow) {
    t->span = span;
    t->player.view_start = start;
    t->player.follow = follow;
  }
  float x_of(float f) const {
    const wick_rect &W = t->player.wave_rect;
    return (f - t->player.view_start) / t->span * W.w + W.x;
  }
  float wave_y() const { return t->player.wave_rect.y + 20; }
  std::string marks_file() const { return test_read_file(t->marks_path); }
};

SDL_Event key(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event wheel(int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return e;
}

}  // namespace

TEST(wick_takes_player, marks_keep_order_and_save_once_after_a_handle_drag) {
  strip_panel p(4);
  ASSERT_TRUE(p.take);
  wick_takes *t = p.t;
  wick_takes_set_marks(t, p.take, 0.999f, 1.0f);
  EXPECT_NEAR(p.take->mark_in, 0.998f, 1e-6);
  EXPECT_NEAR(p.take->mark_out, 1.0f, 1e-6);
  EXPECT_TRUE(p.take->has_marks);
  // Marks on the voice's take become its loop region.
  EXPECT_TRUE(p.voice.v.region_set.load());

  t->span = 1;
  t->player.view_start = 0;
  wick_takes_set_marks(t, p.take, 0.2f, 0.4f);
  const std::string saved = p.marks_file();
  // The in handle dragged past the out mark pushes it along, 0.002 ahead; nothing saved meanwhile.
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, p.x_of(0.2f) + 3, p.wave_y());
  EXPECT_EQ(t->player.mark_drag, 1);
  wick_takes_player_motion(t, p.x_of(0.6f), p.wave_y());
  EXPECT_NEAR(p.take->mark_in, 0.6f, 1e-4);
  EXPECT_NEAR(p.take->mark_out, 0.602f, 1e-4);
  EXPECT_EQ(p.marks_file(), saved);
  wick_takes_player_release(t, SDL_BUTTON_LEFT, p.x_of(0.6f), p.wave_y());
  EXPECT_EQ(t->player.mark_drag, 0);
  EXPECT_NE(p.marks_file().find("0.600000 0.602000"), std::string::npos) << p.marks_file();
  // The out handle (tested first) dragged below in stops at in + 0.002 and leaves in alone.
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, p.x_of(0.602f) + 1, p.wave_y());
  EXPECT_EQ(t->player.mark_drag, 2);
  wick_takes_player_motion(t, p.x_of(0.1f), p.wave_y());
  EXPECT_NEAR(p.take->mark_in, 0.6f, 1e-4);
  EXPECT_NEAR(p.take->mark_out, 0.602f, 1e-4);
  wick_takes_player_release(t, SDL_BUTTON_LEFT, 0, 0);

  // Double-clicking the in handle of a take whose out is 1 clears its marks entirely.
  wick_takes_set_marks(t, p.take, 0.3f, 1.0f);
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 2, p.x_of(0.3f), p.wave_y());
  EXPECT_EQ(t->player.mark_drag, 0);
  EXPECT_FALSE(p.take->has_marks);
  EXPECT_EQ(wick_takes_find_mark(t, p.path.c_str()), -1);
  EXPECT_EQ(p.marks_file().find(p.path), std::string::npos);
  EXPECT_FALSE(p.voice.v.region_set.load());
}

TEST(wick_takes_player, presses_seek_scrub_and_use_the_navigator) {
  strip_panel p(10);
  wick_takes *t = p.t;
  p.view(0.25f, 0.5f, false);
  const float y = p.wave_y();
  // Away from the handles a press seeks and scrubs; the drag ends on release.
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, p.x_of(0.5f), y);
  EXPECT_NEAR(wick_voice_progress(&p.voice.v), 0.5f, 1e-3);
  EXPECT_TRUE(wick_takes_player_dragging(t));
  wick_takes_player_motion(t, p.x_of(0.6f), y);
  EXPECT_NEAR(wick_voice_progress(&p.voice.v), 0.6f, 1e-3);
  wick_takes_player_motion(t, -500, y);  // clamped to the take's start
  EXPECT_EQ(wick_voice_progress(&p.voice.v), 0);
  wick_takes_player_release(t, SDL_BUTTON_LEFT, 0, y);
  EXPECT_FALSE(wick_takes_player_dragging(t));

  // A navigator window drag changes the view and stops following; marks set there save once, after it.
  p.layout_strip(400);
  const wick_rect N = t->player.nav_rect;
  const float thumb_mid = N.x + (0.25f + 0.25f) * N.w;
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, thumb_mid, N.y + N.h - 3);
  wick_takes_player_motion(t, thumb_mid + N.w * 0.1f, N.y + N.h - 3);
  wick_takes_player_release(t, SDL_BUTTON_LEFT, thumb_mid + N.w * 0.1f, N.y + N.h - 3);
  EXPECT_FALSE(t->player.follow);
  EXPECT_GT(t->player.view_start, 0.25f);
  EXPECT_NEAR(t->span, 0.5f, 1e-4);
  EXPECT_NEAR(t->view_seconds, 5.0f, 1e-3);
  const wick_range_event ev{WICK_EV_SET_IN, WICK_RANGE_IN, 0.7f, 0, 0, false, false};
  t->player.range_drag.mode = WICK_RANGE_IN;
  wick_takes_apply_range(t, &ev);
  EXPECT_TRUE(t->marks_dirty);
  EXPECT_EQ(p.marks_file().find("0.700000"), std::string::npos);
  t->player.range_drag.mode = WICK_RANGE_NONE;
  wick_takes_player_release(t, SDL_BUTTON_LEFT, 0, 0);
  EXPECT_FALSE(t->marks_dirty);
  EXPECT_NE(p.marks_file().find("0.700000 1.000000"), std::string::npos);
}

TEST(wick_takes_player, ctrl_wheel_zooms_about_the_pointer_and_stops_following) {
  strip_panel p(10);
  wick_takes *t = p.t;
  p.view(0.2f, 0.5f, true);
  const wick_rect W = t->player.wave_rect;
  t->mouse_x = W.x + W.w * 0.25f;
  t->mouse_y = W.y + 5;
  const float under = 0.2f + 0.25f * 0.5f;
  SDL_Event e = wheel(1);
  SDL_SetModState(KMOD_NONE);
  EXPECT_FALSE(wick_takes_wheel_zoom(t, &e.wheel));  // without Ctrl the wheel is not the zoom's
  SDL_SetModState(KMOD_LCTRL);
  ASSERT_TRUE(wick_takes_wheel_zoom(t, &e.wheel));
  EXPECT_FLOAT_EQ(t->span, 0.4f);
  EXPECT_FALSE(t->player.follow);
  EXPECT_NEAR(t->view_seconds, 4.0f, 1e-4);
  EXPECT_NEAR((t->mouse_x - W.x) / W.w * t->span + t->player.view_start, under, 1e-5);
  // The smallest span of a 10 s take is 0.025 (a quarter second).
  for (int i = 0; i < 30; i++) wick_takes_wheel_zoom(t, &e.wheel);
  EXPECT_FLOAT_EQ(t->span, 0.025f);
  EXPECT_FLOAT_EQ(wick_takes_min_span(t), 0.025f);
  // A flipped wheel turns the other way; a notch of 0 is taken and changes nothing.
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  wick_takes_wheel_zoom(t, &e.wheel);
  EXPECT_FLOAT_EQ(t->span, 0.025f * 1.25f);
  SDL_Event none = wheel(0);
  EXPECT_TRUE(wick_takes_wheel_zoom(t, &none.wheel));
  // Outside the waveform and navigator the wheel is left to others.
  t->mouse_y = 2;
  EXPECT_FALSE(wick_takes_wheel_zoom(t, &e.wheel));
  SDL_SetModState(KMOD_NONE);
}

TEST(wick_takes_player, loop_button_and_gain) {
  strip_panel p(10);
  wick_takes *t = p.t;
  const wick_rect L = t->player.loop_button_rect;
  wick_takes_set_marks(t, p.take, 0.4f, 0.6f);
  wick_voice_seek(&p.voice.v, 0.1);
  // Region loop on with the playhead outside the marks seeks to the in mark.
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, L.x + 5, L.y + 5);
  EXPECT_TRUE(t->bars.region_loop);
  EXPECT_TRUE(p.voice.v.repeat.load());
  EXPECT_NEAR(wick_voice_progress(&p.voice.v), 0.4f, 1e-3);
  // Off: the region stays while the take has marks, and goes without them.
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, L.x + 5, L.y + 5);
  EXPECT_FALSE(t->bars.region_loop);
  EXPECT_TRUE(p.voice.v.region_set.load());
  wick_takes_clear_marks(t, p.take);
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, L.x + 5, L.y + 5);
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, L.x + 5, L.y + 5);
  EXPECT_FALSE(p.voice.v.region_set.load());

  // The gain meter: a click sets it from the height, a drag follows, a double click resets to 1.
  const wick_rect G = t->player.gain_rect;
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 1, G.x + 5, G.y + G.h * 0.75f);
  EXPECT_TRUE(t->player.gain_drag);
  const float low = t->gain;
  EXPECT_LT(low, 0.5f);
  wick_takes_player_motion(t, G.x + 5, G.y + G.h * 0.25f);
  EXPECT_GT(t->gain, 0.5f);
  EXPECT_FLOAT_EQ(p.voice.v.gain.load(), t->gain);
  wick_takes_player_motion(t, G.x + 5, G.y - 100);
  EXPECT_FLOAT_EQ(t->gain, 1);
  wick_takes_player_release(t, SDL_BUTTON_LEFT, 0, 0);
  wick_takes_gain_at(t, G.y + G.h * 0.75f);
  wick_takes_player_press(t, SDL_BUTTON_LEFT, 2, G.x + 5, G.y + G.h * 0.75f);
  EXPECT_FLOAT_EQ(t->gain, 1);
  EXPECT_FALSE(t->player.gain_drag);
}

TEST(wick_takes_player, player_only_keys_and_wheel) {
  strip_panel p(20);
  wick_takes *t = p.t;
  const wick_rect G = t->player.gain_rect;
  // The wheel over the gain meter moves the gain by exactly 0.05 an event.
  t->mouse_x = G.x + 2;
  t->mouse_y = G.y + 2;
  t->gain = 0.5f;
  SDL_Event up = wheel(1), down = wheel(-3);
  EXPECT_TRUE(wick_takes_player_event(t, &up, G.x + 2, G.y + 2, true));
  EXPECT_FLOAT_EQ(t->gain, 0.55f);
  EXPECT_TRUE(wick_takes_player_event(t, &down, G.x + 2, G.y + 2, true));
  EXPECT_FLOAT_EQ(t->gain, 0.5f);
  EXPECT_FLOAT_EQ(p.voice.v.gain.load(), 0.5f);
  // Arrows step five seconds, held inside the take.
  wick_voice_seek(&p.voice.v, 0.5);
  SDL_Event right = key(SDLK_RIGHT), left = key(SDLK_LEFT);
  EXPECT_TRUE(wick_takes_player_event(t, &right, 0, 0, false));
  EXPECT_NEAR(wick_voice_progress(&p.voice.v), 0.75f, 1e-3);
  EXPECT_TRUE(wick_takes_player_event(t, &right, 0, 0, false));
  EXPECT_NEAR(wick_voice_progress(&p.voice.v), 1.0f, 1e-3);
  for (int i = 0; i < 5; i++) wick_takes_player_event(t, &left, 0, 0, false);
  EXPECT_EQ(wick_voice_progress(&p.voice.v), 0);
  // i and o put marks at the playhead; with Shift at the ends; marks over the whole take clear.
  wick_voice_seek(&p.voice.v, 0.25);
  SDL_Event in = key(SDLK_i), out = key(SDLK_o), shift_in = key(SDLK_i, KMOD_LSHIFT), shift_out = key(SDLK_o, KMOD_LSHIFT);
  EXPECT_TRUE(wick_takes_player_event(t, &in, 0, 0, false));
  EXPECT_NEAR(p.take->mark_in, 0.25f, 1e-3);
  EXPECT_NEAR(p.take->mark_out, 1.0f, 1e-6);
  wick_voice_seek(&p.voice.v, 0.5);
  EXPECT_TRUE(wick_takes_player_event(t, &out, 0, 0, false));
  EXPECT_NEAR(p.take->mark_out, 0.5f, 1e-3);
  EXPECT_TRUE(wick_takes_player_event(t, &shift_out, 0, 0, false));
  EXPECT_TRUE(p.take->has_marks);
  EXPECT_TRUE(wick_takes_player_event(t, &shift_in, 0, 0, false));
  EXPECT_FALSE(p.take->has_marks);
  // Space plays and pauses the current take; other keys are left alone.
  SDL_Event space = key(SDLK_SPACE), other = key(SDLK_q);
  EXPECT_TRUE(wick_takes_player_event(t, &space, 0, 0, false));
  EXPECT_TRUE(wick_voice_is_playing(&p.voice.v));
  EXPECT_TRUE(wick_takes_player_event(t, &space, 0, 0, false));
  EXPECT_FALSE(wick_voice_is_playing(&p.voice.v));
  EXPECT_FALSE(wick_takes_player_event(t, &other, 0, 0, true));
  // Without a voice the mark and seek keys are not taken.
  wick_takes_set_voice(t, nullptr);
  EXPECT_FALSE(wick_takes_player_event(t, &in, 0, 0, false));
  EXPECT_FALSE(wick_takes_player_event(t, &right, 0, 0, false));
}

TEST(wick_takes_player, info_line) {
  wick_take take{};
  take.kind = 1;
  char out[64];
  const double now = 1.7e12;
  struct row {
    double mtime;
    bool marks;
    const char *want;
  } rows[] = {
      {0, false, "0:38 / 1:15   80%"},
      {now - 5 * 60000, false, "5 M AGO     0:38 / 1:15   80%"},
      {0, true, "0:15 > 0:45 = 0:30     0:38 / 1:15   80%"},
      // Cut to 47 bytes.
      {now - 5 * 60000, true, "5 M AGO     0:15 > 0:45 = 0:30     0:38 / 1:15 "},
  };
  for (const row &r : rows) {
    take.mtime = r.mtime;
    take.has_marks = r.marks;
    take.mark_in = r.marks ? 0.2f : 0;
    take.mark_out = r.marks ? 0.6f : 1;
    wick_takes_player_info(out, sizeof out, &take, 0.5f, 75.4, 0.8f, now);
    EXPECT_STREQ(out, r.want);
  }
  // Older than 14 days: a month and a day, without " AGO".
  setenv("TZ", "UTC", 1);
  tzset();
  take.has_marks = false;
  take.mtime = 1.6e12;  // 2020-09-13
  wick_takes_player_info(out, sizeof out, &take, 0.5f, 75.4, 0.8f, now);
  EXPECT_STREQ(out, "SEP 13     0:38 / 1:15   80%");
  // Nothing known yet: empty times.
  take.mtime = 0;
  wick_takes_player_info(out, sizeof out, &take, 0, 0, 1, now);
  EXPECT_STREQ(out, " /    100%");
}

TEST(wick_takes_player, strip_draws_inside_its_rect_at_any_width) {
  strip_panel p(3);
  wick_takes *t = p.t;
  wick_takes_style st;
  wick_takes_style_default(&st);
  for (float w : {0.0f, 1.0f, 20.0f, 53.0f, 54.0f, 55.0f, 60.0f, 120.0f, 400.0f}) {
    soft_canvas c(440, 200);
    const uint32_t outside = 0xff000000u;
    wick_draw_begin(c.painter, 0, 0, 1);
    const wick_rect R{20, 6, w, 188};
    wick_takes_draw_player(c.painter, nullptr, t, &st, &R, p.now += 0.016);
    wick_draw_end(c.painter);
    EXPECT_GE(t->player.wave_rect.w, 0) << w;
    EXPECT_GE(t->player.nav_rect.w, 0) << w;
    // Nothing lands outside the strip's rect.
    for (int x : {10, 19}) EXPECT_EQ(c.at(x, 100), outside) << w;
    EXPECT_EQ(c.at(std::min((int)(20 + w + 2), 439), 100), outside) << w;
    EXPECT_EQ(c.at(30, 3), outside) << w;
    if (w >= 400) {
      // The body in the panel colour, the waveform's background inside it.
      EXPECT_EQ(c.at(21, 45), 0xff18181au);
      EXPECT_EQ(c.at(20 + 12 + 1, 6 + 46 + 1) >> 24, 0xffu);
    }
  }
}

TEST(wick_takes_player, drawing_follows_the_playhead_and_shows_the_loop_state) {
  strip_panel p(10);
  wick_takes *t = p.t;
  t->span = 0.2f;
  wick_voice_seek(&p.voice.v, 0.5);
  p.layout_strip(400);
  EXPECT_NEAR(t->player.view_start, 0.5f - 0.35f * 0.2f, 1e-5);
  wick_voice_seek(&p.voice.v, 0.02);
  p.layout_strip(400);
  EXPECT_EQ(t->player.view_start, 0);
  wick_voice_seek(&p.voice.v, 0.99);
  p.layout_strip(400);
  EXPECT_NEAR(t->player.view_start, 0.8f, 1e-5);
  // With follow off and paused the view stays put; playing past its edge brings follow back.
  t->player.follow = 0;
  t->player.view_start = 0.1f;
  wick_voice_seek(&p.voice.v, 0.5);
  p.layout_strip(400);
  EXPECT_NEAR(t->player.view_start, 0.1f, 1e-6);
  wick_voice_play(&p.voice.v);
  p.layout_strip(400);
  EXPECT_TRUE(t->player.follow);
  EXPECT_NEAR(t->player.view_start, 0.5f - 0.07f, 1e-3);
  wick_voice_pause(&p.voice.v);

  // The loop button filled with the take colour while region loop is on.
  const wick_rect L = t->player.loop_button_rect;
  auto button_pixel = [&] {
    soft_canvas c(400, 188);
    wick_draw_begin(c.painter, 0, 0, 1);
    const wick_rect R{0, 0, 400, 188};
    wick_takes_draw_player(c.painter, nullptr, t, nullptr, &R, p.now);
    wick_draw_end(c.painter);
    return c.at((int)L.x + 1, (int)L.y + 1);
  };
  const uint32_t off = button_pixel();
  t->bars.region_loop = 1;
  const uint32_t on = button_pixel();
  const uint32_t take = 0xff000000u | (uint32_t)(p.take->colour[0] * 255 + 0.5f) << 16 |
                        (uint32_t)(p.take->colour[1] * 255 + 0.5f) << 8 | (uint32_t)(p.take->colour[2] * 255 + 0.5f);
  EXPECT_NE(off, on);
  EXPECT_EQ(on, take);
}

TEST(wick_takes_player, player_only_shows_what_it_waits_for) {
  test_temp_dir dir;
  test_use_profile(dir);
  wick_takes *t = wick_takes_create();
  wick_takes_set_player_only(t, true);
  soft_canvas c(200, 100);
  const uint64_t blank = canvas_hash(c);
  wick_draw_begin(c.painter, 0, 0, 1);
  const wick_rect R{0, 0, 200, 100};
  wick_takes_draw_player_only(c.painter, nullptr, t, nullptr, &R, 1);
  wick_draw_end(c.painter);
  EXPECT_NE(canvas_hash(c), blank);  // "NO TAKE"
  soft_canvas d(200, 100);
  wick_draw_begin(d.painter, 0, 0, 1);
  wick_takes_draw_player(d.painter, nullptr, t, nullptr, &R, 1);  // no current take: nothing
  wick_draw_end(d.painter);
  EXPECT_EQ(canvas_hash(d), blank);
  wick_takes_destroy(t);
}

namespace {

struct hook_log {
  int fills = 0, acts = 0, last_id = -1;
  double start = 0, length = 0;
};

int fill_two(const wick_takes_bar_info *bar, wick_menu_item *items, int cap, void *user) {
  auto *log = static_cast<hook_log *>(user);
  log->fills++;
  log->start = bar->start;
  log->length = bar->length;
  EXPECT_EQ(cap, 23);
  std::snprintf(items[0].label, sizeof items[0].label, "EXPORT");
  items[0].id = 1;
  std::snprintf(items[1].label, sizeof items[1].label, "SEND");
  items[1].id = 2;
  return 99;  // more than it filled: clamped to the cap
}

void act(int id, const wick_takes_bar_info *, void *user) {
  auto *log = static_cast<hook_log *>(user);
  log->acts++;
  log->last_id = id;
}

}  // namespace

TEST(wick_takes_player, right_press_offers_the_marked_region_and_split_here) {
  strip_panel p(4);
  wick_takes *t = p.t;
  p.view(0, 1, false);
  hook_log log;
  wick_takes_on_bar_menu(t, fill_two, act, &log);
  wick_takes_set_marks(t, p.take, 0.25f, 0.5f);
  // Inside the marks: the hook's rows for the region, then SPLIT HERE for a WAV take.
  wick_takes_player_press(t, SDL_BUTTON_RIGHT, 1, p.x_of(0.375f), p.wave_y());
  ASSERT_TRUE(wick_menu_is_open(&t->menu));
  EXPECT_EQ(log.fills, 1);
  EXPECT_NEAR(log.start, 1.0, 1e-3);
  EXPECT_NEAR(log.length, 1.0, 1e-3);
  ASSERT_EQ(t->menu.count, 24);
  EXPECT_STREQ(t->menu.items[23].label, "SPLIT HERE");
  EXPECT_EQ(t->menu.items[23].id, 999);
  EXPECT_TRUE(t->menu.items[23].danger);
  EXPECT_TRUE(t->bars.bar_menu_open);
  EXPECT_EQ(t->bars.bar_menu_bar, -1);
  EXPECT_TRUE(t->player.split_marker);
  EXPECT_NEAR(t->player.menu_fraction, 0.375f, 1e-3);
  // A bar row goes to the act hook.
  EXPECT_TRUE(wick_takes_player_menu_choose(t, 2, p.now));
  EXPECT_EQ(log.acts, 1);
  EXPECT_EQ(log.last_id, 2);
  EXPECT_FALSE(t->bars.bar_menu_open);
  t->menu.open = false;

  // Outside the marks the hook is not asked: SPLIT HERE alone.
  wick_takes_player_press(t, SDL_BUTTON_RIGHT, 1, p.x_of(0.8f), p.wave_y());
  ASSERT_TRUE(wick_menu_is_open(&t->menu));
  EXPECT_EQ(log.fills, 1);
  EXPECT_EQ(t->menu.count, 1);
  EXPECT_FALSE(t->bars.bar_menu_open);
  t->menu.open = false;

  // Over the navigator: the hook's rows, never SPLIT HERE; without a hook the press is the navigator's.
  const wick_rect N = t->player.nav_rect;
  wick_takes_player_press(t, SDL_BUTTON_RIGHT, 1, N.x + N.w * 0.3f, N.y + 5);
  ASSERT_TRUE(wick_menu_is_open(&t->menu));
  EXPECT_EQ(t->menu.count, 23);
  EXPECT_FALSE(t->player.split_marker);
  t->menu.open = false;
  wick_takes_on_bar_menu(t, nullptr, nullptr, nullptr);
  wick_takes_player_press(t, SDL_BUTTON_RIGHT, 1, N.x + N.w * 0.3f, N.y + 5);
  EXPECT_FALSE(wick_menu_is_open(&t->menu));
  EXPECT_NE(t->player.range_drag.mode, WICK_RANGE_NONE);
  wick_takes_player_release(t, SDL_BUTTON_RIGHT, N.x + N.w * 0.3f, N.y + 5);
}

TEST(wick_takes_player, parts_lane_follows_the_playhead_and_marks_the_navigator) {
  strip_panel p(10);
  wick_takes *t = p.t;
  wick_takes_part parts[3] = {};
  parts[0] = {0, 3, "INTRO", "", nullptr};
  parts[1] = {3, 4, "VERSE", "V1", nullptr};
  parts[2] = {7, 3, "END", "", nullptr};
  char words[] = "one two three four";
  parts[1].words = words;
  wick_takes_set_parts(t, p.path.c_str(), parts, 3);
  ASSERT_EQ(wick_takes_parts_active(t), 3);
  wick_voice_seek(&p.voice.v, 0.4);  // 4 s: the verse
  p.layout_strip(400);
  EXPECT_EQ(t->bars.current_part, 1);
  // A part starting 3 ms after the playhead is already current.
  wick_voice_seek(&p.voice.v, (7 - 0.003) / 10);
  p.layout_strip(400);
  EXPECT_EQ(t->bars.current_part, 2);
  // The current part's tick on the navigator is 2 units wide in the take colour.
  soft_canvas c(400, 188);
  wick_draw_begin(c.painter, 0, 0, 1);
  const wick_rect R{0, 0, 400, 188};
  wick_takes_draw_player(c.painter, nullptr, t, nullptr, &R, p.now);
  wick_draw_end(c.painter);
  const wick_rect N = t->player.nav_rect;
  const int tick = (int)std::floor(0.7f * N.w + N.x);
  const uint32_t take = 0xff000000u | (uint32_t)(p.take->colour[0] * 255 + 0.5f) << 16 |
                        (uint32_t)(p.take->colour[1] * 255 + 0.5f) << 8 | (uint32_t)(p.take->colour[2] * 255 + 0.5f);
  EXPECT_EQ(c.at(tick, (int)N.y + 2), take);
  EXPECT_EQ(c.at(tick + 1, (int)N.y + 2), take);
  // Parts of another file draw nothing and current_part is left alone.
  wick_takes_set_parts(t, p.dir.file("other.wav").c_str(), parts, 3);
  p.layout_strip(400);
  EXPECT_EQ(t->bars.current_part, -1);
}

TEST(wick_takes_player, player_only_events_reach_the_open_menu_first) {
  strip_panel p(4);
  wick_takes *t = p.t;
  wick_takes_set_player_only(t, true);
  p.view(0, 1, false);
  hook_log log;
  wick_takes_on_bar_menu(t, fill_two, act, &log);
  wick_takes_set_marks(t, p.take, 0.25f, 0.5f);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.clicks = 1;
  const float x = p.x_of(0.4f), y = p.wave_y();
  ASSERT_TRUE(wick_takes_player_only_event(t, &press, x, y, p.now));
  ASSERT_TRUE(wick_menu_is_open(&t->menu));
  // The keys go to the menu while it is open: Down and Return choose its first row.
  SDL_Event down = key(SDLK_DOWN), ret = key(SDLK_RETURN), space = key(SDLK_SPACE);
  EXPECT_TRUE(wick_takes_player_only_event(t, &down, x, y, p.now));
  EXPECT_TRUE(wick_takes_player_only_event(t, &ret, x, y, p.now));
  EXPECT_EQ(log.acts, 1);
  EXPECT_EQ(log.last_id, 1);
  EXPECT_FALSE(wick_voice_is_playing(&p.voice.v));
  // Closed again: Space is the player's.
  p.now += 1;
  EXPECT_FALSE(wick_menu_is_open(&t->menu));
  EXPECT_TRUE(wick_takes_player_only_event(t, &space, x, y, p.now));
  EXPECT_TRUE(wick_voice_is_playing(&p.voice.v));
}
