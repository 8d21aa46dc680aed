// The player strip in a window of its own on the X display, driven by xdotool as a person would:
// a single-file player (player-only mode with the bars strip) over a voice that a real SDL audio
// device plays. WICK_PLAYER_HOLD=seconds keeps the window up that long afterwards for a look.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/draw/wick_text.h"
#include "kit/draw/wick_window.h"
#include "kit/files/wick_takes_internal.h"
#include "kit/files/wick_takes_style.h"
#include "test_audio.h"
#include "test_support.h"
#include "test_voice_host.h"

namespace {

std::string xdo(const std::string &args) { return test_run_command("xdotool " + args + " 2>&1"); }

struct player_window {
  test_temp_dir dir;
  test_voice_host host;
  wick_window w{};
  wick_painter *painter = nullptr;
  wick_text *text = nullptr;
  wick_takes *t = nullptr;
  bool ready = false;

  player_window() : host(dir.file("out.raw")) {
    test_use_profile(dir);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) return;
    wick_placement place = {100, 100, 760, 300, false, true};
    if (!wick_win_create(&w, "player", &place, 200, 150, false)) return;
    wick_text_set_base_dir(WICK_SOURCE_DIR "/resources");
    painter = wick_draw_create(w.renderer);
    text = wick_text_create(w.renderer);
    t = wick_takes_create();
    wick_takes_set_voice(t, &host.voice);
    wick_takes_set_player_only(t, true);
    wick_takes_show_bars(t, true);
    wick_win_show_first(&w);
    ready = painter && t && host.open;
  }
  ~player_window() {
    wick_takes_destroy(t);
    wick_text_destroy(text);
    wick_draw_destroy(painter);
    if (w.sdl_window) wick_win_destroy(&w);
  }

  void frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      wick_win_handle_event(&w, &e);
      float x = t->mouse_x, y = t->mouse_y;
      wick_event_point(&e, 1, &x, &y);
      wick_takes_player_only_event(t, &e, x, y, wick_seconds());
    }
    const double now = wick_seconds();
    wick_takes_tick(t, now, 1 / 60.0f);
    wick_win_refresh(&w);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    wick_draw_begin(painter, 0, 0, w.dpi_scale);
    const wick_rect r{0, 0, w.width, w.height};
    wick_takes_draw_player_only(painter, text, t, nullptr, &r, now);
    wick_draw_end(painter);
    wick_text_tick(text);
    SDL_RenderPresent(w.renderer);
    SDL_Delay(8);
  }
  bool until(const std::function<bool()> &cond, double seconds = 10) {
    const double end = wick_seconds() + seconds;
    while (wick_seconds() < end) {
      frame();
      if (cond()) return true;
    }
    return false;
  }
  void run(double seconds) { until([] { return false; }, seconds); }
  // Moves the pointer to a point of the window (logical units are pixels here) and lets it arrive.
  void point(float x, float y) {
    int wx, wy;
    SDL_GetWindowPosition(w.sdl_window, &wx, &wy);
    xdo("mousemove " + std::to_string(wx + (int)x) + " " + std::to_string(wy + (int)y));
    run(0.15);
  }
};

}  // namespace

TEST(wick_takes_player_x11, a_person_plays_zooms_marks_and_sets_the_gain) {
  if (!getenv("DISPLAY") || test_run_command("command -v xdotool").empty()) GTEST_SKIP() << "needs xdotool";
  if (!test_run_command("command -v ffmpeg").size()) GTEST_SKIP() << "needs ffmpeg";
  player_window pw;
  if (!pw.w.sdl_window) GTEST_SKIP() << "needs the x11 video driver";
  ASSERT_TRUE(pw.ready);
  wick_takes *t = pw.t;
  const std::string song = pw.dir.file("Take 7.wav");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i \"sine=frequency=220:duration=12,volume='0.2+0.8*lt(mod(t,1),0.15)':eval=frame\" -ac 2 -ar 48000",
                          song));
  ASSERT_TRUE(wick_takes_add_file(t, song.c_str(), false));
  ASSERT_TRUE(pw.until([&] { return !t->loading && t->envelope_ready; }));
  pw.run(0.3);
  const wick_rect play = t->player.play_button_rect, W = t->player.wave_rect, G = t->player.gain_rect;
  ASSERT_GT(W.w, 100);

  // The play button.
  pw.point(play.x + 14, play.y + 14);
  xdo("click 1");
  ASSERT_TRUE(pw.until([&] { return wick_voice_is_playing(t->voice); }));
  ASSERT_TRUE(pw.until([&] { return wick_voice_progress(t->voice) > 0.05f; }));
  xdo("key space");
  ASSERT_TRUE(pw.until([&] { return !wick_voice_is_playing(t->voice); }));

  // Ctrl + wheel over the waveform zooms in about the pointer.
  const float span = t->span;
  pw.point(W.x + W.w / 2, W.y + W.h / 2);
  xdo("keydown ctrl");  // held across frames, as a hand holds it
  pw.run(0.15);
  xdo("click 4");
  const bool zoomed = pw.until([&] { return t->span < span; });
  xdo("keyup ctrl");
  ASSERT_TRUE(zoomed);
  EXPECT_FALSE(t->player.follow);

  // The in handle at the view's left edge dragged right makes a marked region.
  t->player.view_start = 0;
  t->span = 1;
  pw.run(0.1);
  pw.point(W.x + 2, W.y + 10);
  xdo("mousedown 1");
  pw.run(0.1);
  pw.point(W.x + W.w * 0.25f, W.y + 10);
  xdo("mouseup 1");
  ASSERT_TRUE(pw.until([&] { return wick_takes_current(t)->has_marks; }));
  EXPECT_NEAR(wick_takes_current(t)->mark_in, 0.25f, 0.02f);
  EXPECT_NE(test_read_file(t->marks_path).find("Take 7.wav"), std::string::npos);

  // The wheel over the gain meter.
  const float gain = t->gain;
  pw.point(G.x + G.w / 2, G.y + G.h / 2);
  xdo("click 5");
  ASSERT_TRUE(pw.until([&] { return t->gain < gain; }));
  EXPECT_NEAR(t->gain, gain - 0.05f, 1e-5);

  // A parts list with words: the lane shows the part under the playhead.
  char words[] = "the quick brown fox jumps over the lazy dog again and again until the end";
  wick_takes_part parts[3] = {{0, 4, "INTRO", "A", nullptr}, {4, 5, "VERSE", "B", words}, {9, 3, "OUTRO", "", nullptr}};
  wick_takes_set_parts(t, song.c_str(), parts, 3);
  wick_voice_seek(t->voice, 0.5);
  ASSERT_TRUE(pw.until([&] { return t->bars.current_part == 1; }));

  xdo("key space");
  ASSERT_TRUE(pw.until([&] { return wick_voice_is_playing(t->voice); }));
  if (const char *hold = getenv("WICK_PLAYER_HOLD")) pw.run(atof(hold));
}
