// The bars strip inside a takes browser with a voice: the analysis of the loaded clip, cells
// clicked, looped and dragged out, the bar menu, beat shifts kept in bars.ini, and the split
// finishing on its thread while a card menu is open.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"
#include "test_audio.h"
#include "test_support.h"
#include "tests/kit/draw/soft_canvas.h"

namespace {

constexpr float kWidth = 812;  // cells area 800 units wide

// 120 BPM clicks from 0.25 s for the given length, stereo 48 kHz WAV.
std::string click_track(const std::string &path, double seconds) {
  bool ok = test_ffmpeg("-f lavfi -i \"aevalsrc='if(lt(mod(t-0.25+100,0.5),0.005),0.8*sin(2*PI*2000*t),0)'"
                        ":s=48000:d=" + std::to_string(seconds) + "\" -ac 2 -c:a pcm_s16le",
                        path);
  EXPECT_TRUE(ok) << path;
  return path;
}

// A takes browser in a profile (and home) of the test's own, with a voice no device renders: the
// strip reads its pending clip, and seeks move its playhead at once.
struct strip {
  test_temp_dir dir;
  wick_voice voice;
  wick_takes *t = nullptr;
  soft_canvas canvas{900, 78};
  double now = 100;
  std::vector<std::string> dragged;
  int drag_answer = 0;

  strip() {
    setenv("HOME", dir.path.c_str(), 1);
    test_use_profile(dir);
    wick_voice_init(&voice);
    t = wick_takes_create();
    wick_takes_set_voice(t, &voice);
    wick_takes_show_bars(t, true);
    wick_takes_on_drag_out(
        t,
        [](wick_takes *, const char *path, void *user) {
          strip *s = (strip *)user;
          s->dragged.push_back(path);
          return s->drag_answer;
        },
        this);
  }
  ~strip() {
    wick_takes_destroy(t);
    wick_clip *current = nullptr, *retired = nullptr;
    wick_voice_detach(&voice, &current, &retired);
    wick_voice_clip_destroy(current);
    wick_voice_clip_destroy(retired);
  }
  void tick() {
    now += 0.016;
    wick_takes_tick(t, now, 0.016f);
  }
  void until(const std::function<bool()> &cond) {
    while (!cond()) {
      SDL_Delay(1);
      tick();
    }
  }
  void draw() {
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_color take = {0.3f, 0.6f, 0.9f, 1};
    wick_rect r = {0, 0, kWidth, 78};
    wick_takes_draw_bars(canvas.painter, t, &take, nullptr, &r, now);
    wick_draw_end(canvas.painter);
  }
  // A loaded clip with its analysis done and the strip drawn once (its rects known).
  void load(const std::string &path, bool autoplay = false) {
    ASSERT_TRUE(wick_takes_add_file(t, path.c_str(), autoplay));
    until([&] { return !t->loading && t->bars.beat.done; });
    draw();
  }
  bool mouse(Uint32 type, float x, float y, int button = SDL_BUTTON_LEFT) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = (int)x;
      e.motion.y = (int)y;
    } else {
      e.button.button = (Uint8)button;
      e.button.x = (int)x;
      e.button.y = (int)y;
    }
    t->mouse_x = x;
    t->mouse_y = y;
    return wick_takes_bars_event(t, &e, x, y, now);
  }
  // The x of a time in the cells area at the current scroll.
  float x_of(double seconds) {
    wick_takes_grid g;
    EXPECT_TRUE(wick_takes_bar_grid(t, &g));
    return t->bars.cells.x + (float)(seconds * g.px_per_s) - t->bars.bar_scroll;
  }
  double region_start_s() const { return (double)voice.region_start.load() / 48000; }
  double region_end_s() const { return (double)voice.region_end.load() / 48000; }
};

}  // namespace

TEST(TakesBars, AnalysisOfTheVoicesClip) {
  strip s;
  std::string path = click_track(s.dir.file("clicks.wav"), 34);
  s.load(path);
  EXPECT_NEAR(s.t->bars.beat.bpm, 120, 0.25);
  EXPECT_GT(s.canvas.lit_count_row(50, 40), 300);  // level columns across the cells' middle
  wick_takes_grid g;
  ASSERT_TRUE(wick_takes_bar_grid(s.t, &g));
  EXPECT_EQ(g.pickup, 1);  // a quarter second before the first four-bar loop
  EXPECT_EQ(g.count, 6);
  // Levels in sixteenth notes: the click at 8.25 s is loud, the middle of a beat is silent.
  ASSERT_GT(s.t->bars.level_count, 0);
  EXPECT_NEAR(s.t->bars.level_seconds, 0.125, 0.001);
  EXPECT_GT(s.t->bars.levels[(int)(8.26 / s.t->bars.level_seconds)], 0.5f);
  EXPECT_EQ(s.t->bars.levels[(int)(8.5 / s.t->bars.level_seconds)], 0.0f);
  wick_takes_bar_info bar;
  ASSERT_TRUE(wick_takes_bar_cell_info(s.t, 1, &bar));
  EXPECT_STREQ(bar.take->path, path.c_str());
  EXPECT_NEAR(bar.start, 0.25, 0.015);
  char label[32];
  wick_takes_bar_label(s.t, &bar, label, sizeof label);
  EXPECT_STREQ(label, "4 BARS");
  EXPECT_FALSE(wick_takes_bar_cell_info(s.t, 6, &bar));

  // The same clip loaded again starts over; so does a clip that came while the strip was hidden,
  // once the strip shows.
  wick_takes_show_bars(s.t, false);
  wick_clip *copy = wick_voice_clip_new();
  const wick_clip *held = wick_takes_bars_clip(s.t);
  copy->channels = held->channels;
  copy->rate = held->rate;
  copy->frames = held->frames;
  copy->samples = (float *)malloc(sizeof(float) * (size_t)(held->frames * held->channels));
  memcpy(copy->samples, held->samples, sizeof(float) * (size_t)(held->frames * held->channels));
  wick_voice_load(&s.voice, copy, false);
  s.tick();
  EXPECT_FALSE(s.t->bars.beat.done);
  EXPECT_EQ(s.t->bars.level_count, 0);
  wick_takes_show_bars(s.t, true);
  s.until([&] { return s.t->bars.beat.done != 0; });
  EXPECT_NEAR(s.t->bars.beat.bpm, 120, 0.25);

  // A host that takes its voice away and frees the clip: the strip never reads it again.
  wick_takes_set_voice(s.t, nullptr);
  wick_clip *current = nullptr, *retired = nullptr;
  wick_voice_detach(&s.voice, &current, &retired);
  wick_voice_clip_destroy(current);
  wick_voice_clip_destroy(retired);
  EXPECT_FALSE(wick_takes_bar_grid(s.t, &g));
  s.canvas.clear(0, 0, 0);
  s.draw();
  EXPECT_EQ(s.canvas.lit_count_row(50, 40), 0);  // no level columns across the cells' middle
}

TEST(TakesBars, ClicksPlayAndLoopCells) {
  strip s;
  s.load(click_track(s.dir.file("clicks.wav"), 34));
  wick_takes_grid g;
  ASSERT_TRUE(wick_takes_bar_grid(s.t, &g));
  double c2s, c2e;
  ASSERT_TRUE(wick_bar_cell_times(&g, 2, &c2s, &c2e));

  // Repeat off: the click seeks just inside the cell and plays, without a loop.
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, s.x_of(c2s + 1), 50));
  EXPECT_EQ(s.t->bars.bar_press, 1);
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONUP, s.x_of(c2s + 1), 50));
  EXPECT_TRUE(wick_voice_is_playing(&s.voice));
  EXPECT_NEAR(wick_voice_progress(&s.voice) * g.duration, c2s + 0.003, 0.001);
  EXPECT_FALSE(s.voice.region_set.load());
  EXPECT_FALSE(s.mouse(SDL_MOUSEBUTTONUP, 10, 50));  // a release without a press is not the strip's

  // LOOP on, then a click loops the cell.
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, s.t->bars.loop_button.x + 4, s.t->bars.loop_button.y + 4));
  EXPECT_TRUE(s.voice.repeat.load());
  s.draw();
  double c1s, c1e;
  ASSERT_TRUE(wick_bar_cell_times(&g, 1, &c1s, &c1e));
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, s.x_of(c1s + 1), 50));
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONUP, s.x_of(c1s + 1), 50));
  EXPECT_EQ(s.t->bars.loop_follow, 1);
  EXPECT_NEAR(s.region_start_s(), c1s, 0.001);
  EXPECT_NEAR(s.region_end_s(), c1e, 0.001);
  // The loop follows the playhead into the next cell.
  wick_voice_seek(&s.voice, (c2s + 0.5) / g.duration);
  s.tick();
  EXPECT_NEAR(s.region_start_s(), c2s, 0.001);
  // LOOP off gives the region back (no marks: none).
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, s.t->bars.loop_button.x + 4, s.t->bars.loop_button.y + 4));
  s.tick();
  EXPECT_EQ(s.t->bars.loop_follow, 0);
  EXPECT_FALSE(s.voice.region_set.load());

  // The bars-per-loop buttons: 1 bar a loop.
  const wick_rect &one = s.t->bars.group_buttons[3];
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, one.x + 2, one.y + 2));
  EXPECT_EQ(wick_takes_bar_group(s.t), 1);
}

TEST(TakesBars, DraggingACellOutExportsIt) {
  strip s;
  std::string path = click_track(s.dir.file("take.mix.wav"), 34);
  s.load(path);
  wick_takes_grid g;
  ASSERT_TRUE(wick_takes_bar_grid(s.t, &g));
  float x = s.x_of(g.first + 1);
  // 3 + 3 units is still a press; 4 + 3 drags the cell out.
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, x, 50));
  ASSERT_TRUE(s.mouse(SDL_MOUSEMOTION, x + 3, 53));
  EXPECT_TRUE(s.dragged.empty());
  ASSERT_TRUE(s.mouse(SDL_MOUSEMOTION, x + 4, 53));
  ASSERT_EQ(s.dragged.size(), 1u);
  EXPECT_EQ(s.dragged[0], s.dir.file("Music/Quillmar/Loops/take  bar 1  4 bars  120 bpm.wav"));
  EXPECT_STREQ(s.t->bars.notice, "SAVED  Music/Quillmar/Loops");
  EXPECT_EQ(s.t->bars.bar_press, 0);
  SF_INFO info = {};
  SNDFILE *f = sf_open(s.dragged[0].c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.channels, 2);
  EXPECT_NEAR((double)info.frames, 8 * 48000, 48000 * 0.03);

  // The same cell again: a second file beside the first; a refused drag says so and keeps the file.
  s.drag_answer = -1;
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, x, 50));
  ASSERT_TRUE(s.mouse(SDL_MOUSEMOTION, x + 10, 50));
  ASSERT_EQ(s.dragged.size(), 2u);
  EXPECT_EQ(s.dragged[1], s.dir.file("Music/Quillmar/Loops/take  bar 1  4 bars  120 bpm (2).wav"));
  EXPECT_STREQ(s.t->bars.notice, "CAN'T DRAG OUT");
  EXPECT_TRUE(test_read_file(s.dragged[1]).size() > 44);
}

TEST(TakesBars, BarMenuAndShifts) {
  strip s;
  std::string path = click_track(s.dir.file("clicks.wav"), 34);
  s.load(path);
  float x = s.x_of(2);
  // No fill hook: a right click is not the strip's.
  EXPECT_FALSE(s.mouse(SDL_MOUSEBUTTONDOWN, x, 50, SDL_BUTTON_RIGHT));
  static wick_takes_bar_info acted;
  static int acted_id;
  wick_takes_on_bar_menu(
      s.t,
      [](const wick_takes_bar_info *, wick_menu_item *items, int cap, void *) {
        EXPECT_EQ(cap, 24);
        snprintf(items[0].label, sizeof items[0].label, "EDIT");
        items[0].id = 1000;
        return 1;
      },
      [](int id, const wick_takes_bar_info *bar, void *) {
        acted_id = id;
        acted = *bar;
      },
      nullptr);
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, x, 50, SDL_BUTTON_RIGHT));
  EXPECT_TRUE(wick_menu_is_open(&s.t->menu));
  EXPECT_EQ(s.t->bars.bar_menu_bar, 1);
  EXPECT_EQ(wick_takes_menu_item(s.t), nullptr);
  ASSERT_TRUE(wick_takes_bar_menu_choose(s.t, 1000));
  EXPECT_EQ(acted_id, 1000);
  EXPECT_STREQ(acted.take->path, path.c_str());
  EXPECT_NEAR(acted.length, 8, 0.02);
  EXPECT_EQ(acted.bars, 4);

  // The right arrow shifts the grid a beat and bars.ini keeps it for the file.
  wick_takes_grid before, after;
  ASSERT_TRUE(wick_takes_bar_grid(s.t, &before));
  const wick_rect &right = s.t->bars.shift_buttons[1];
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, right.x + 2, right.y + 2));
  ASSERT_TRUE(wick_takes_bar_grid(s.t, &after));
  EXPECT_NEAR(after.first - before.first, after.beat_len, 1e-9);  // a beat later
  EXPECT_EQ(test_read_file(s.dir.file("config/Quillmar/bars.ini")), "1\t" + path + "\n");
  wick_takes *again = wick_takes_create();
  EXPECT_EQ(wick_bar_shifts_get(&again->bars.shifts, path.c_str()), 1);
  wick_takes_destroy(again);
}

TEST(TakesBars, SplitKeepsTheMenusTakeByPath) {
  strip s;
  std::string a = s.dir.file("a.WAV"), b = s.dir.file("b.wav"), mp3 = s.dir.file("c.mp3");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 -c:a pcm_s16le", a));
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=220:sample_rate=48000:duration=2 -ac 2 -c:a pcm_s16le", b));
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=220:sample_rate=48000:duration=2 -ac 2", mp3));
  ASSERT_TRUE(wick_takes_add_file(s.t, mp3.c_str(), false));
  s.until([&] { return !s.t->loading; });
  EXPECT_FALSE(wick_takes_split_at(s.t, 1, s.now));  // not a WAV
  ASSERT_TRUE(wick_takes_add_file(s.t, b.c_str(), false));
  s.until([&] { return !s.t->loading; });
  ASSERT_TRUE(wick_takes_add_file(s.t, a.c_str(), true));
  EXPECT_FALSE(wick_takes_split_at(s.t, 1, s.now));  // still loading
  s.until([&] { return !s.t->loading && s.t->jobs_queued == 0; });
  EXPECT_TRUE(wick_takes_can_split(s.t, wick_takes_current(s.t)));  // upper-case .WAV

  std::string original = test_read_file(a);
  // The card menu is open on b while a is split.
  wick_takes_refilter(s.t);
  wick_takes_set_menu_take(s.t, wick_takes_find(s.t, b.c_str()));
  ASSERT_TRUE(wick_takes_split_at(s.t, 1, s.now));
  EXPECT_STREQ(s.t->bars.notice, "SPLITTING...");
  EXPECT_EQ(wick_takes_current(s.t), nullptr);
  EXPECT_FALSE(wick_takes_split_at(s.t, 0.5, s.now));  // one split at a time
  s.until([&] { return s.t->bars.split_state.load() == WICK_SPLIT_IDLE; });
  wick_takes_refilter(s.t);
  ASSERT_NE(wick_takes_menu_item(s.t), nullptr);
  EXPECT_STREQ(wick_takes_menu_item(s.t)->path, b.c_str());

  std::string second = s.dir.file("a-2.WAV");
  EXPECT_STREQ(s.t->bars.notice, "SPLIT  a-2.WAV");
  EXPECT_STREQ(s.t->current_path, second.c_str());  // the second part is current and plays
  s.until([&] { return !s.t->loading; });
  EXPECT_TRUE(wick_voice_is_playing(&s.voice));
  SF_INFO one = {}, two = {};
  SNDFILE *f = sf_open(a.c_str(), SFM_READ, &one);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  ASSERT_NE(f = sf_open(second.c_str(), SFM_READ, &two), nullptr);
  sf_close(f);
  EXPECT_EQ(one.frames + two.frames, 96000);
  EXPECT_NEAR((double)one.frames, 48000, 480);
  EXPECT_EQ(test_read_file(s.dir.file("data/Trash/files/a before split.WAV")), original);
  // Too near the end: refused, and the take it was is played again.
  s.until([&] { return s.t->jobs_queued == 0; });
  ASSERT_TRUE(wick_takes_split_at(s.t, two.frames / 48000.0 - 0.001, s.now));
  s.until([&] { return s.t->bars.split_state.load() == WICK_SPLIT_IDLE && !s.t->loading; });
  EXPECT_STREQ(s.t->bars.notice, "TOO NEAR THE END");
  EXPECT_STREQ(s.t->current_path, second.c_str());
}

TEST(TakesBars, PartsList) {
  strip s;
  std::string path = s.dir.file("song.wav");
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=30 -ac 1 -c:a pcm_s16le", path));
  wick_takes_part given[4] = {};
  given[0] = {10, 20, "Verse", "", nullptr};
  given[1] = {0, 10, "Intro", "A", (char *)"la la"};
  given[2] = {5, 0, "empty", "", nullptr};    // no length: dropped
  given[3] = {-1, 2, "before", "", nullptr};  // before the start: dropped
  wick_takes_set_parts(s.t, path.c_str(), given, 4);
  ASSERT_EQ(s.t->bars.part_count, 2);
  EXPECT_STREQ(s.t->bars.parts[0].label, "Intro");  // sorted by start
  EXPECT_STREQ(s.t->bars.parts[0].words, "la la");
  EXPECT_EQ(s.t->bars.parts[1].words, nullptr);
  EXPECT_EQ(wick_takes_parts_active(s.t), 0);  // not the current take yet

  ASSERT_TRUE(wick_takes_add_file(s.t, path.c_str(), false));
  s.until([&] { return !s.t->loading && s.t->bars.level_count > 0; });
  EXPECT_EQ(wick_takes_parts_active(s.t), 2);
  EXPECT_FALSE(s.t->bars.tempo.running);  // parts need no tempo
  EXPECT_DOUBLE_EQ(s.t->bars.level_seconds, 0.02);
  EXPECT_NEAR(s.t->bars.levels[100], 0.125, 0.01);  // the sine source peaks at an eighth
  s.draw();
  wick_takes_bar_info bar;
  ASSERT_TRUE(wick_takes_bar_cell_info(s.t, 1, &bar));
  EXPECT_DOUBLE_EQ(bar.start, 10);
  EXPECT_EQ(bar.bpm, 0);
  EXPECT_EQ(s.t->bars.group_buttons[0].w, 0);  // no bars-per-loop buttons for parts
  EXPECT_FALSE(wick_takes_parts_one_label(s.t));

  // Dragging the second part out names it by its label; a mono take exports mono.
  float x = s.t->bars.cells.x + (float)(15 * s.t->bars.cells.w / 30);
  ASSERT_TRUE(s.mouse(SDL_MOUSEBUTTONDOWN, x, 50));
  ASSERT_TRUE(s.mouse(SDL_MOUSEMOTION, x + 8, 50));
  ASSERT_EQ(s.dragged.size(), 1u);
  EXPECT_EQ(s.dragged[0], s.dir.file("Music/Quillmar/Loops/song  Verse.wav"));
  SF_INFO info = {};
  SNDFILE *f = sf_open(s.dragged[0].c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, 20 * 48000);

  // A rename of the folder carries the parts and the shifts along.
  wick_takes_set_shift(s.t, path.c_str(), 3);
  std::string moved = s.dir.path + "-moved";
  EXPECT_TRUE(wick_takes_bars_rename(s.t, s.dir.path.c_str(), moved.c_str()));
  EXPECT_STREQ(s.t->bars.parts_path, (moved + "/song.wav").c_str());
  EXPECT_EQ(wick_bar_shifts_get(&s.t->bars.shifts, (moved + "/song.wav").c_str()), 3);
  EXPECT_EQ(test_read_file(s.dir.file("config/Quillmar/bars.ini")), "3\t" + moved + "/song.wav\n");
  EXPECT_FALSE(wick_takes_bars_rename(s.t, "/elsewhere", "/other"));

  wick_takes_set_parts(s.t, nullptr, nullptr, 0);  // clears
  EXPECT_EQ(s.t->bars.part_count, 0);
  EXPECT_EQ(s.t->bars.current_part, -1);
}
