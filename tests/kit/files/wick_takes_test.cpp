// The takes browser's core: the card store and order, the worker over real files made by ffmpeg and
// sox, marks.ini, the BROWSE previews, and the current take played through a disk audio device.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"
#include "platform/plat_file.h"
#include "test_audio.h"
#include "test_support.h"
#include "test_voice_host.h"

namespace {

// A panel with marks.ini in a profile of the test's own, ticked on a clock the test advances.
struct panel {
  test_temp_dir dir;
  wick_takes *t = nullptr;
  double now = 100;
  panel() {
    test_use_profile(dir);
    t = wick_takes_create();
  }
  ~panel() { wick_takes_destroy(t); }
  void tick(double dt = 0.01) {
    now += dt;
    wick_takes_tick(t, now, (float)dt);
  }
  // Ticks until cond holds (the worker reads real files; ctest's timeout bounds a hang).
  void until(const std::function<bool()> &cond) {
    while (!cond()) {
      SDL_Delay(1);
      tick();
    }
  }
  void settle() {
    until([&] { return t->jobs_queued == 0 && !t->loading; });
  }
  wick_take *take(const std::string &path) {
    int i = wick_takes_find(t, path.c_str());
    return i >= 0 ? &t->takes[i] : nullptr;
  }
};

std::string tone(const test_temp_dir &dir, const std::string &name, const std::string &codec, double seconds = 1) {
  std::string path = dir.file(name);
  bool ok = test_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) +
                            " -ac 2 -c:a " + codec,
                        path);
  EXPECT_TRUE(ok) << path;
  return path;
}

void set_mtime(const std::string &path, double seconds) {
  timeval tv[2] = {{(time_t)seconds, 0}, {(time_t)seconds, 0}};
  utimes(path.c_str(), tv);
}

}  // namespace

TEST(TakesText, Formatters) {
  char out[64];
  double now = 1.7e12;
  struct {
    double then;
    const char *age, *ago;
  } ages[] = {{0, "", ""},
              {now + 5000, "NOW", "NOW"},
              {now - 59000, "NOW", "NOW"},
              {now - 5 * 60000, "5 M", "5 M AGO"},
              {now - 3 * 3600000.0, "3 H", "3 H AGO"},
              {now - 13 * 86400000.0, "13 D", "13 D AGO"}};
  for (auto &c : ages) {
    wick_fmt_age(c.then, now, out, sizeof out);
    EXPECT_STREQ(out, c.age);
    wick_fmt_age_ago(c.then, now, out, sizeof out);
    EXPECT_STREQ(out, c.ago);
  }
  setenv("TZ", "UTC", 1);
  tzset();
  wick_fmt_age_ago(1704326400000.0, 1704326400000.0 + 30 * 86400000.0, out, sizeof out);  // 2024-01-04
  EXPECT_STREQ(out, "JAN 4");
  char small[6];
  wick_fmt_age_ago(now - 5 * 60000, now, small, sizeof small);
  EXPECT_STREQ(small, "5 M");  // no room for " AGO"

  struct {
    int64_t bytes;
    const char *text;
  } sizes[] = {{0, ""}, {-5, ""}, {1023, "1023 B"}, {1536, "1 KB"}, {3 << 20, "3.0 MB"}, {(int64_t)1 << 30, "1.00 GB"}};
  for (auto &c : sizes) {
    wick_fmt_size(c.bytes, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.bytes;
  }
  struct {
    double s;
    const char *text;
  } durations[] = {{0, ""}, {59.6, "1:00"}, {75.2, "1:15"}, {3725, "62:05"}};
  for (auto &c : durations) {
    wick_fmt_duration(c.s, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.s;
  }
}

TEST(TakesText, PathRules) {
  for (const char *p : {"/m/Take.WAV", "/m/a.Opus", "/a.aif", "x.AIFF", "/m/b.flac", "c.mp3", "d.m4a", "e.aac",
                        "f.ogg", "g.wma"})
    EXPECT_TRUE(wick_takes_is_audio_path(p)) << p;
  for (const char *p : {"/m/wav", "/m/a.mp4", "/m/a.mid", "/m.wav/readme", ""}) EXPECT_FALSE(wick_takes_is_audio_path(p)) << p;

  struct {
    const char *path, *from, *to, *after;
    bool moved;
  } reroots[] = {{"/m/Drums/kick.wav", "/m/Drums", "/m/Perc", "/m/Perc/kick.wav", true},
                 {"/m/Drums", "/m/Drums", "/x", "/x", true},
                 {"/m/Drumsets/a.wav", "/m/Drums", "/x", "/m/Drumsets/a.wav", false},
                 {"/m/drums/a.wav", "/m/Drums", "/x", "/m/drums/a.wav", false},  // names are exact here
                 {"/m/a.wav", "", "/x", "/m/a.wav", false}};
  for (auto &c : reroots) {
    char buf[wick_takes_path_max];
    snprintf(buf, sizeof buf, "%s", c.path);
    EXPECT_EQ(wick_takes_reroot_path(buf, sizeof buf, c.from, c.to), c.moved) << c.path;
    EXPECT_STREQ(buf, c.after);
  }
  std::string deep(590, 'a');
  char buf[wick_takes_path_max];
  snprintf(buf, sizeof buf, "/m/%s", deep.c_str());
  EXPECT_FALSE(wick_takes_reroot_path(buf, sizeof buf, "/m", "/much/longer/root"));  // would not fit
}

TEST(TakesStore, AddingNamesSortingAndFilter) {
  panel p;
  wick_takes *t = p.t;
  test_temp_dir files;
  std::string a = tone(files, "Bass.wav", "pcm_s16le"), b = tone(files, "alto.flac", "flac"),
              c = tone(files, ".hidden.mp3", "libmp3lame");
  set_mtime(a, 1000);
  set_mtime(b, 1000);
  set_mtime(c, 2000);
  for (auto &f : {a, b, c}) ASSERT_TRUE(wick_takes_add_file(t, f.c_str(), true));
  EXPECT_TRUE(wick_takes_add_file(t, a.c_str(), true));  // found again, not added
  EXPECT_EQ(t->take_count, 3);
  EXPECT_EQ(t->local_count, 3);
  EXPECT_EQ(wick_takes_current_item(t), nullptr);  // no voice: nothing loads
  for (const char *bad : {"", "/nowhere/x.wav"}) EXPECT_FALSE(wick_takes_add_file(t, bad, true)) << bad;
  std::string text = files.file("notes.txt");
  test_write_file(text, "x");
  EXPECT_FALSE(wick_takes_add_file(t, text.c_str(), true));
  EXPECT_FALSE(wick_takes_add_file(t, (std::string(700, 'a') + ".wav").c_str(), true));

  wick_take *k = p.take(c);
  std::string folder = files.path.substr(files.path.rfind('/') + 1);
  EXPECT_STREQ(k->name, ".hidden");  // a leading dot is part of the name
  EXPECT_STREQ(k->ext, "MP3");
  EXPECT_STREQ(k->folder, folder.substr(0, 39).c_str());
  EXPECT_EQ(k->mtime, 2000000.0);
  EXPECT_GT(k->size, 0);
  EXPECT_STREQ(p.take(a)->ext, "WAV");
  EXPECT_STREQ(p.take(a)->name, "Bass");

  wick_takes_refilter(t);
  ASSERT_EQ(t->order_count, 3);
  // Newest first; equal times by name ignoring case.
  EXPECT_STREQ(t->takes[t->order[0]].path, c.c_str());
  EXPECT_STREQ(t->takes[t->order[1]].path, b.c_str());
  EXPECT_STREQ(t->takes[t->order[2]].path, a.c_str());
  EXPECT_STREQ(wick_takes_selected_item(t)->path, a.c_str());  // added again last: selected, and kept so

  wick_takes_view v;
  wick_takes_save_view(&v, t);
  snprintf(v.filter, sizeof v.filter, "flac");
  wick_takes_restore_view(t, &v);
  wick_takes_refilter(t);
  ASSERT_EQ(t->order_count, 1);  // matched by the extension
  EXPECT_STREQ(t->takes[t->order[0]].path, b.c_str());
  EXPECT_EQ(t->selected, -1);  // the selected take is filtered out
  EXPECT_STREQ(t->view.selected_path, "");

  v.filter[0] = 0;
  v.tab = WICK_TAKES_BROWSE;
  wick_takes_restore_view(t, &v);
  wick_takes_refilter(t);
  EXPECT_EQ(t->order_count, 0);
  v.tab = WICK_TAKES_CLOUD;
  wick_takes_restore_view(t, &v);
  wick_takes_refilter(t);
  EXPECT_EQ(t->order_count, 0);

  // The card menu's take is kept by path while sorting moves the takes.
  int bass = wick_takes_find(t, a.c_str());
  wick_takes_set_menu_take(t, bass);
  std::string d = tone(files, "zz.wav", "pcm_s16le");
  ASSERT_TRUE(wick_takes_add_file(t, d.c_str(), true));
  wick_takes_refilter(t);
  ASSERT_NE(wick_takes_menu_item(t), nullptr);
  EXPECT_STREQ(wick_takes_menu_item(t)->path, a.c_str());
  EXPECT_NE(wick_takes_menu_take(t), bass);
}

TEST(TakesWorker, OverviewsOfRealFiles) {
  panel p;
  test_temp_dir files;
  struct {
    std::string path;
    bool ok;
    double seconds;
  } cases[] = {{tone(files, "a.wav", "pcm_s16le", 2), true, 2},
               {tone(files, "b.flac", "flac", 1.5), true, 1.5},
               {tone(files, "c.mp3", "libmp3lame", 1), true, 1},
               {tone(files, "d.ogg", "libvorbis", 1), true, 1},
               {files.file("broken.flac"), false, 0},
               {files.file("empty.wav"), false, 0}};
  test_write_file(cases[4].path, "fLaC this is not a stream");
  test_write_file(cases[5].path, "");
  std::string sox_wav = files.file("sox.wav");
  ASSERT_EQ(system(("sox -n -r 8000 -c 1 '" + sox_wav + "' synth 3 sine 300 2>/dev/null").c_str()), 0);
  for (auto &c : cases) ASSERT_TRUE(wick_takes_add_file(p.t, c.path.c_str(), true)) << c.path;
  ASSERT_TRUE(wick_takes_add_file(p.t, sox_wav.c_str(), true));
  EXPECT_EQ(p.t->jobs_queued, 7);
  p.settle();
  for (auto &c : cases) {
    wick_take *k = p.take(c.path);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->overview_ready, c.ok) << c.path;
    EXPECT_EQ(k->unplayable, !c.ok) << c.path;
    if (!c.ok) continue;
    EXPECT_NEAR(k->duration, c.seconds, 0.06) << c.path;  // mp3 and vorbis pad a little
    float top = 0, low = 1;
    for (int i = 2; i < 78; i++) top = fmaxf(top, k->overview[i]), low = fminf(low, k->overview[i]);
    EXPECT_GT(top, 0.95f) << c.path;  // a steady tone is flat near the normalised top
    EXPECT_GT(low, 0.9f) << c.path;
  }
  EXPECT_NEAR(p.take(sox_wav)->duration, 3, 1e-6);
}

TEST(TakesWorker, LongCompressedOverviewIsStreamed) {
  test_temp_dir files;
  std::string path = files.file("long.flac");
  // Two hours, with a loud stretch in the last tenth: decoded whole this would be 230 MB of floats.
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i sine=frequency=100:sample_rate=4000:duration=7200 "
                          "-af \"volume='if(gt(t,6500),1,0.25)':eval=frame\" -ac 1 -c:a flac -compression_level 0",
                          path));
  float v[80];
  double duration = 0;
  int64_t held = 0;
  ASSERT_EQ(wick_takes_overview_file(path.c_str(), v, 80, &duration, nullptr, &held), 0);
  EXPECT_NEAR(duration, 7200, 0.01);
  EXPECT_GT(held, 0);
  EXPECT_LT(held, 1 << 20);
  EXPECT_NEAR(v[10], 0.25f, 0.02f);
  EXPECT_NEAR(v[71], 0.25f, 0.02f);
  EXPECT_FLOAT_EQ(v[73], 1.0f);
}

TEST(TakesWorker, DestroyWhileReading) {
  // Destroy cancels the read in progress and waits for the worker; the sanitizers see the rest.
  test_temp_dir files;
  std::string path = tone(files, "a.flac", "flac", 600);
  for (int round = 0; round < 3; round++) {
    panel p;
    ASSERT_TRUE(wick_takes_add_file(p.t, path.c_str(), true));
    SDL_Delay(round * 20);
  }
}

TEST(TakesMarks, FileReadMergedSavedAndCleared) {
  test_temp_dir dir;
  test_use_profile(dir);
  wick_takes *probe = wick_takes_create();
  std::string marks = probe->marks_path;
  wick_takes_destroy(probe);
  ASSERT_FALSE(marks.empty());
  test_write_file(marks,
                  "0.25 0.75\t/m/a.wav\r\n"
                  "no tab here /m/b.wav\n"
                  "0.5\t/m/c.wav\n"
                  "0.1 0.2\t\n"
                  "0.3 0.9\t/m/a.wav\n"  // a duplicate: the first entry stays
                  "0.125 0.5\t/m/with space.wav");
  wick_takes *t = wick_takes_create();
  ASSERT_EQ(t->mark_count, 2);
  int a = wick_takes_find_mark(t, "/m/a.wav");
  ASSERT_GE(a, 0);
  EXPECT_FLOAT_EQ(t->marks[a].in, 0.25f);
  EXPECT_FLOAT_EQ(t->marks[a].out, 0.75f);
  EXPECT_GE(wick_takes_find_mark(t, "/m/with space.wav"), 0);
  for (const char *gone : {"/m/b.wav", "/m/c.wav", ""}) EXPECT_EQ(wick_takes_find_mark(t, gone), -1) << gone;

  // A take added later picks its marks up; clearing removes them from the store and the file.
  test_temp_dir files;
  std::string take_path = tone(files, "x.wav", "pcm_s16le");
  ASSERT_TRUE(wick_takes_put_mark(t, take_path.c_str(), 0.2f, 0.6f));
  ASSERT_TRUE(wick_takes_add_file(t, take_path.c_str(), true));
  wick_take *k = &t->takes[wick_takes_find(t, take_path.c_str())];
  EXPECT_TRUE(k->has_marks);
  EXPECT_FLOAT_EQ(k->mark_in, 0.2f);
  EXPECT_NE(test_read_file(marks).find("0.200000 0.600000\t" + take_path + "\n"), std::string::npos);
  ASSERT_TRUE(wick_takes_put_mark(t, "/m/a.wav", 0.3f, 0.4f));  // replaces, never appends a second
  wick_takes_destroy(t);

  t = wick_takes_create();
  EXPECT_EQ(t->mark_count, 3);
  ASSERT_TRUE(wick_takes_add_file(t, take_path.c_str(), true));
  k = &t->takes[wick_takes_find(t, take_path.c_str())];
  EXPECT_FLOAT_EQ(k->mark_out, 0.6f);
  EXPECT_FLOAT_EQ(t->marks[wick_takes_find_mark(t, "/m/a.wav")].in, 0.3f);
  wick_takes_clear_marks(t, k);
  EXPECT_FALSE(k->has_marks);
  EXPECT_EQ(k->mark_in, 0);
  EXPECT_EQ(k->mark_out, 1);
  // A path with a line break cannot be stored as one line; it stays out of the file.
  EXPECT_TRUE(wick_takes_put_mark(t, "/m/evil\n0 1\t/etc/x.wav", 0.1f, 0.2f));
  wick_takes_destroy(t);
  std::string text = test_read_file(marks);
  EXPECT_EQ(text.find(take_path), std::string::npos);
  EXPECT_EQ(text.find("evil"), std::string::npos);
  t = wick_takes_create();
  EXPECT_EQ(t->mark_count, 2);
  wick_takes_destroy(t);
}

TEST(TakesMarks, SavedOnceAfterADrag) {
  panel p;
  wick_takes *t = p.t;
  std::string marks = t->marks_path;
  t->player.range_drag.mode = 1;
  ASSERT_TRUE(wick_takes_put_mark(t, "/m/a.wav", 0.1f, 0.5f));
  ASSERT_TRUE(wick_takes_put_mark(t, "/m/a.wav", 0.2f, 0.5f));
  p.tick();
  EXPECT_FALSE(plat_file_exists(marks));
  t->player.range_drag.mode = 0;
  t->player.mark_drag = 2;
  p.tick();
  EXPECT_FALSE(plat_file_exists(marks));
  t->player.mark_drag = 0;
  p.tick();
  EXPECT_EQ(test_read_file(marks), "0.200000 0.500000\t/m/a.wav\n");
  EXPECT_FALSE(t->marks_dirty);
  remove(marks.c_str());
  p.tick();
  EXPECT_FALSE(plat_file_exists(marks));  // one save, not one per tick
}

TEST(TakesBrowse, PicksPreviewOnlyTheLastAndDropThePrevious) {
  panel p;
  wick_takes *t = p.t;
  EXPECT_EQ(wick_takes_folder_list(t), nullptr);
  EXPECT_FALSE(wick_takes_open_path(t, "/m/a.wav"));  // no BROWSE yet
  test_temp_dir files;
  std::string a = tone(files, "a.wav", "pcm_s16le"), b = tone(files, "b.wav", "pcm_s16le"),
              c = tone(files, "c.wav", "pcm_s16le"), kept = tone(files, "kept.wav", "pcm_s16le");
  ASSERT_TRUE(wick_takes_add_file(t, kept.c_str(), true));
  wick_takes_enable_browse(t, true);
  ASSERT_NE(wick_takes_folder_list(t), nullptr);
  EXPECT_TRUE(wick_takes_favorites_shown(t));
  auto pick = [&](const std::string &path) {
    wick_list_row row{};
    row.path = path;
    wick_takes_list_selected(&row, t);
  };
  pick(a);
  p.tick(0.05);
  pick(b);
  p.tick(0.05);
  pick(c);
  p.tick(0.05);
  p.tick(0.05);
  EXPECT_EQ(t->take_count, 1);  // nothing previewed while the picks come fast
  p.tick(0.2);
  EXPECT_EQ(t->take_count, 2);
  EXPECT_NE(p.take(c), nullptr);
  EXPECT_EQ(p.take(a), nullptr);
  EXPECT_STREQ(t->preview_path, c.c_str());

  // The next preview replaces c, but a take that existed before its preview stays.
  EXPECT_TRUE(wick_takes_open_path(t, a.c_str()));
  EXPECT_EQ(p.take(c), nullptr);
  EXPECT_TRUE(wick_takes_open_path(t, kept.c_str()));
  EXPECT_NE(p.take(a), nullptr);
  EXPECT_TRUE(wick_takes_open_path(t, b.c_str()));
  EXPECT_EQ(p.take(a), nullptr);
  EXPECT_NE(p.take(kept), nullptr);
  EXPECT_STREQ(wick_takes_selected_item(t)->path, b.c_str());
  p.settle();  // results for the removed takes change nothing

  // The card menu of a preview take forgets it once the take is dropped.
  wick_takes_set_menu_take(t, wick_takes_find(t, b.c_str()));
  EXPECT_TRUE(wick_takes_open_path(t, c.c_str()));
  EXPECT_EQ(wick_takes_menu_item(t), nullptr);

  wick_takes_enable_browse(t, false);
  EXPECT_EQ(t->view.tab, WICK_TAKES_ALL);
  EXPECT_FALSE(wick_takes_open_path(t, a.c_str()));
}

TEST(TakesPlayback, CurrentTakeThroughTheDiskDriver) {
  panel p;
  wick_takes *t = p.t;
  test_temp_dir files;
  test_voice_host host(files.file("out.raw"));
  ASSERT_TRUE(host.open) << SDL_GetError();
  std::string a = tone(files, "a.wav", "pcm_s16le", 2), b = tone(files, "b.mp3", "libmp3lame", 2),
              broken = files.file("broken.ogg");
  test_write_file(broken, "OggS but nothing else");
  wick_takes_set_voice(t, &host.voice);
  wick_takes_set_gain(t, 3);
  EXPECT_EQ(wick_takes_gain(t), 1);

  // Autoplay off: loaded, paused at the start.
  ASSERT_TRUE(wick_takes_add_file(t, a.c_str(), false));
  EXPECT_TRUE(t->loading);
  EXPECT_STREQ(t->current_path, a.c_str());
  p.settle();
  EXPECT_TRUE(wick_voice_has_clip(&host.voice));
  EXPECT_FALSE(wick_voice_is_playing(&host.voice));
  EXPECT_TRUE(t->envelope_ready);
  EXPECT_FLOAT_EQ(t->span, 0.54f);
  EXPECT_EQ(wick_takes_current_item(t), p.take(a));

  // Adding the current take again neither reloads nor toggles it.
  ASSERT_TRUE(wick_takes_add_file(t, a.c_str(), true));
  EXPECT_FALSE(t->loading);
  EXPECT_FALSE(wick_voice_is_playing(&host.voice));

  // Play, hear it advance, pause, seek.
  wick_takes_play_item(t, p.take(a));
  EXPECT_TRUE(wick_voice_is_playing(&host.voice));
  host.wait_callbacks(8);
  p.until([&] { return wick_voice_progress(&host.voice) > 0; });
  wick_takes_play_item(t, p.take(a));
  EXPECT_FALSE(wick_voice_is_playing(&host.voice));
  host.wait_callbacks(2);
  float paused = wick_voice_progress(&host.voice);
  host.wait_callbacks(8);
  EXPECT_EQ(wick_voice_progress(&host.voice), paused);
  wick_voice_seek(&host.voice, 0.5);
  host.wait_callbacks(4);
  EXPECT_NEAR(wick_voice_progress(&host.voice), 0.5, 0.01);

  // A broken file added without autoplay becomes unplayable and leaves no paused load behind.
  ASSERT_TRUE(wick_takes_add_file(t, broken.c_str(), false));
  p.settle();
  EXPECT_TRUE(p.take(broken)->unplayable);
  EXPECT_STREQ(t->current_path, "");
  EXPECT_FALSE(t->no_autoplay);
  wick_takes_play_item(t, p.take(broken));
  EXPECT_STREQ(t->current_path, "");  // never loaded again

  // Marks become the voice's loop region on load, and the next play by the user plays.
  ASSERT_TRUE(wick_takes_put_mark(t, b.c_str(), 0.25f, 0.75f));
  ASSERT_TRUE(wick_takes_add_file(t, b.c_str(), true));
  wick_takes_play_item(t, p.take(b));  // still loading: queued again, not toggled
  EXPECT_TRUE(t->loading);
  p.settle();
  EXPECT_TRUE(wick_voice_is_playing(&host.voice));
  EXPECT_TRUE(wick_voice_region_active(&host.voice));
  host.wait_callbacks(4);
  EXPECT_GE(wick_voice_progress(&host.voice), 0.24f);
  EXPECT_LE(wick_voice_progress(&host.voice), 0.76f);
  wick_takes_clear_marks(t, p.take(b));
  EXPECT_FALSE(wick_voice_region_active(&host.voice));

  // The old clip the voice retired comes back to the tick and is freed there.
  host.wait_callbacks(4);
  p.tick();
  EXPECT_EQ(host.voice.retired.load(), nullptr);

  wick_takes_stop_current(t);
  EXPECT_EQ(wick_takes_current_item(t), nullptr);
  EXPECT_FALSE(wick_voice_is_playing(&host.voice));
  wick_takes_set_voice(t, nullptr);
  wick_takes_play_item(t, p.take(a));  // no voice: nothing happens
  EXPECT_STREQ(t->current_path, "");
  // The sound reached the device file.
  host.close();
  std::string raw = test_read_file(host.file);
  bool sound = false;
  for (size_t i = 0; i + 4 <= raw.size() && !sound; i += 4) {
    float f;
    memcpy(&f, raw.data() + i, 4);
    sound = fabsf(f) > 0.05f;
  }
  EXPECT_TRUE(sound);
}
