/*
 * Follows the details pane from parsing details.txt, through drawing, to hit testing. Tests write
 * the file, load it at a given time and draw a path; details_draw returns the content height,
 * which the tests use as a sign of the state shown, and details_hit answers from the layout of the
 * latest draw. Drawing is not passive: an audio file without a record can be queued and its run
 * started. Records and runner are global, so both are reset around a test.
 */
#include "media/details.h"
#include "media/details_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "../kit/draw/text_test_env.h"
#include "test_support.h"

namespace {

struct pane : ::testing::Test {
  test_temp_dir dir;
  text_canvas canvas{360, 520};
  wick_rect area{0, 0, 328, 520};
  void SetUp() override {
    test_use_profile(dir);
    details_reset();
    details_runner_reset();
    unsetenv("SERELUNE_ANALYZE");
  }
  void TearDown() override {
    details_runner_reset();
    details_reset();
    unsetenv("SERELUNE_ANALYZE");
  }
  std::string details_txt() { return details_folder() + "/details.txt"; }
  // Fits the first load of a test. A later load within two seconds of the last check would leave
  // the old records in place.
  void write_details(const std::string &text, double now = 0) {
    ASSERT_TRUE(test_write_file(details_txt(), text));
    details_reload(now);
  }
  // The default pointer lies outside the area, so nothing is hovered. For an empty path rfind
  // gives npos, and npos + 1 wraps to 0, so the name is empty too.
  float draw(const std::string &path, float scroll = 0, float px = -1, float py = -1, double now = 1) {
    std::string name = path.substr(path.rfind('/') + 1);
    wick_draw_begin(canvas.painter, 0, 0, 1);
    float h = details_draw(canvas.painter, canvas.text, path.c_str(), name.c_str(), &area, scroll, px, py, true, false,
                           1 / 60.0f, true, now);
    wick_draw_end(canvas.painter);
    // SDL may hold draw commands back in a batch; red reads the surface memory directly, so they
    // have to be carried out first.
    SDL_RenderFlush(canvas.renderer);
    return h;
  }
  int red(int x, int y) {
    // The pitch counts bytes, not pixels, so rows are stepped through a byte pointer. Red is in
    // bits 16 to 23.
    const uint32_t *row = (const uint32_t *)((const uint8_t *)canvas.surface->pixels + (size_t)y * canvas.surface->pitch);
    return (row[x] >> 16) & 0xFF;
  }
  std::string file(const std::string &name, mode_t mode = 0644) {
    std::string p = dir.file(name);
    test_write_file(p, "x");
    chmod(p.c_str(), mode);
    return p;
  }
};

TEST_F(pane, records_and_rows_parse_as_the_file_says) {
  std::string long_value(5000, 'v');
  std::string accented;
  for (int i = 0; i < 3000; i++) accented += "\xC3\xA9";  // 6,000 bytes of two-byte characters
  std::string text = "@/m/One.wav\r\nLENGTH\t3:05\r\nno tab here\nKEY\tA minor\n"
                     "@/m/One.wav.bak\nBPM\t99\n"
                     "@/m/Many.wav\n";
  for (int i = 0; i < 17; i++) text += "K" + std::to_string(i) + "\tv" + std::to_string(i) + "\n";
  text += "@/m/Cut.wav\nAVERYLONGKEYNAME1234\t" + long_value + "\nWORDS\t" + accented + "\n";
  text += "@/m/One.wav\nLENGTH\t9:99\n";
  text += "@/m/Last.wav";
  write_details(text);

  details_row rows[DETAILS_ROWS_MAX];
  const char *one = details_lookup("/m/One.wav");
  ASSERT_NE(one, nullptr);  // the CRLF path line is found, and the first of two records wins
  ASSERT_EQ(details_parse_rows(one, rows, DETAILS_ROWS_MAX), 2);
  EXPECT_EQ(rows[0].key, "LENGTH");
  EXPECT_EQ(rows[0].value, "3:05");  // its CR dropped
  EXPECT_EQ(rows[1].value, "A minor");
  EXPECT_EQ(details_parse_rows(details_lookup("/m/One.wav.bak"), rows, DETAILS_ROWS_MAX), 1);
  EXPECT_EQ(details_lookup("/m/One"), nullptr);  // a prefix of a recorded path is not that path
  EXPECT_EQ(details_lookup(""), nullptr);
  EXPECT_NE(details_lookup("/m/Last.wav"), nullptr);

  EXPECT_EQ(details_parse_rows(details_lookup("/m/Many.wav"), rows, DETAILS_ROWS_MAX), 16);
  EXPECT_EQ(rows[15].key, "K15");

  ASSERT_EQ(details_parse_rows(details_lookup("/m/Cut.wav"), rows, DETAILS_ROWS_MAX), 2);
  // 20 characters are cut to 15.
  EXPECT_EQ(rows[0].key, "AVERYLONGKEYNAM");
  EXPECT_EQ(rows[0].value.size(), 4095u);
  // 4,095 bytes would split a two-byte character, so 2,047 whole ones remain.
  EXPECT_EQ(rows[1].value.size(), 4094u);  // cut on a character boundary

  std::string items[DETAILS_ITEMS_MAX];
  EXPECT_EQ(details_split_items("Mix | /a/b.wav | /c d/e.wav", items, DETAILS_ITEMS_MAX), 3);
  EXPECT_EQ(items[2], "/c d/e.wav");
  std::string many;
  for (int i = 0; i < 70; i++) many += (i ? " | " : "") + std::to_string(i);
  EXPECT_EQ(details_split_items(many, items, DETAILS_ITEMS_MAX), 64);
}

TEST_F(pane, rereads_only_after_a_change_and_at_most_every_two_seconds) {
  write_details("@/a.wav\nKEY\tC\n", 10.0);
  ASSERT_NE(details_lookup("/a.wav"), nullptr);
  // Same length as before, so the size alone would not reveal the change.
  ASSERT_TRUE(test_write_file(details_txt(), "@/b.wav\nKEY\tD\n"));
  details_reload(11.0);
  EXPECT_NE(details_lookup("/a.wav"), nullptr);
  details_reload(12.5);
  EXPECT_EQ(details_lookup("/a.wav"), nullptr);
  EXPECT_NE(details_lookup("/b.wav"), nullptr);
  // A missing file keeps what was loaded.
  unlink(details_txt().c_str());
  details_reload(20.0);
  EXPECT_NE(details_lookup("/b.wav"), nullptr);
}

TEST_F(pane, states_without_a_record) {
  write_details("@/other.wav\nKEY\tC\n");
  EXPECT_FLOAT_EQ(draw(""), 40);                           // NOTHING PICKED
  EXPECT_FLOAT_EQ(draw("https://h/a.mp3"), 60);            // LINK
  EXPECT_FLOAT_EQ(draw(dir.file("notes")), 64);            // NOTHING TO READ
  EXPECT_EQ(details_queue_state(dir.file("notes").c_str()), 0);
  // No script: the first audio file shows WAITING once, then everything is NO READER.
  std::string song = file("song.wav");
  EXPECT_FLOAT_EQ(draw(song), 84);
  // No tick stands between: the draw itself queued the file and ran into the missing script.
  EXPECT_TRUE(details_runner_no_reader());
  EXPECT_FLOAT_EQ(draw(song), 64);
  EXPECT_FLOAT_EQ(draw(song, 25), 64);  // the content height does not depend on the scroll
}

TEST_F(pane, an_analysed_file_is_read_again_only_after_it_changes) {
  std::string script = dir.file("analyze.py");
  ASSERT_TRUE(test_write_file(script, "import sys\n"));  // analyses nothing
  setenv("SERELUNE_ANALYZE", script.c_str(), 1);
  write_details("@/other.wav\nKEY\tC\n");
  std::string future = file("future.flac");
  struct timeval when[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100-01-01
  ASSERT_EQ(utimes(future.c_str(), when), 0);
  draw(future);
  ASSERT_EQ(details_queue_state(future.c_str()), 2);
  while (details_runner_running()) {
    details_runner_tick(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Dated in the future and unchanged: CAN'T READ, not queued again.
  EXPECT_FLOAT_EQ(draw(future), 64);
  EXPECT_EQ(details_queue_state(future.c_str()), 0);
  EXPECT_FALSE(details_runner_running());
  // Only the modification time moves; entry 0 is the access time. Both dates lie in the future, so
  // the file's time must be compared with the one noted for the earlier run, not with the clock.
  when[1].tv_sec += 60;
  ASSERT_EQ(utimes(future.c_str(), when), 0);
  draw(future);
  EXPECT_EQ(details_queue_state(future.c_str()), 2);
}

TEST_F(pane, a_finished_run_shows_its_record_at_once) {
  std::string script = dir.file("analyze.py");
  ASSERT_TRUE(test_write_file(script,
                              "import os, sys\n"
                              "p = os.path.join(os.environ['XDG_CONFIG_HOME'], 'Quillmar', 'details', 'details.txt')\n"
                              "open(p, 'a').write('@' + sys.argv[1] + '\\nKEY\\tE major\\n')\n"));
  setenv("SERELUNE_ANALYZE", script.c_str(), 1);
  write_details("@/other.wav\nKEY\tC\n", 1);
  std::string song = file("song.mp3");
  EXPECT_FLOAT_EQ(draw(song, 0, -1, -1, 1.1), 84);  // READING
  // No tick is called: details_reload has to notice the end of the run, or this would never
  // finish.
  while (details_runner_running()) {
    details_reload(1.2);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  details_reload(1.3);  // well within two seconds of the last check
  EXPECT_NE(details_lookup(song.c_str()), nullptr);
}

TEST_F(pane, rows_open_only_plain_absolute_files) {
  std::string good = file("good.wav"), script = file("run.wav", 0755), project = file("p.proj");
  mkdir(dir.file("folder.wav").c_str(), 0755);
  // One usable file, then a relative path, a link, an executable, a folder and a missing file; MIX
  // is the caption and gets no row.
  std::string list = "MIX | " + good + " | relative.wav | http://h/stream.mp3 | " + script + " | " + dir.file("folder.wav") +
                     " | " + dir.file("missing.wav");
  write_details("@/m/song.wav\nCOMBINES\t" + list + "\nPROJECT\t" + project + "\n");
  float h = draw("/m/song.wav", 40);
  // The unscrolled draw comes last because details_hit goes by the latest layout, and the
  // positions below assume scroll 0.
  EXPECT_FLOAT_EQ(draw("/m/song.wav"), h);
  char out[4096];
  // Title (30), caption (14), then rows of 24 from y = 58.
  int kinds[6];
  for (int i = 0; i < 6; i++) kinds[i] = details_hit(30, 58 + 12 + 24.0f * i, out, sizeof out);
  EXPECT_EQ(kinds[0], DETAILS_OPEN_HERE);
  for (int i = 1; i < 6; i++) EXPECT_EQ(kinds[i], 0) << i;
  ASSERT_EQ(details_hit(30, 70, out, sizeof out), DETAILS_OPEN_HERE);
  EXPECT_EQ(std::string(out), good);
  char tiny[8] = "keep";
  // The path does not fit in 8 bytes; a shortened one could name another file.
  EXPECT_EQ(details_hit(30, 70, tiny, sizeof tiny), 0);  // never cut
  // After the six rows (+4) and the gap (+10): the PROJECT label (14), then its row.
  float project_row = 58 + 24 * 6 + 4 + 10 + 14;
  // project_row is 58 + 144 + 4 + 10 + 14 = 230, so this hits the middle of the row at 242.
  EXPECT_EQ(details_hit(30, project_row + 12, out, sizeof out), DETAILS_OPEN_WITH_SHELL);
  EXPECT_EQ(std::string(out), project);
  EXPECT_EQ(details_hit(30, 5, out, sizeof out), 0);
}

TEST_F(pane, sections_lie_on_the_timeline_by_their_times) {
  // 120 s over 300 units is 2.5 units a second: A covers x 14 to 89, the gap 89 to 164, and B 164
  // to 314.
  write_details("@/m/s.wav\nLENGTH\t2:00\nSECTIONS\t0:00 A high | 0:30 - low | 1:00 B mid\n");
  canvas.clear();
  draw("/m/s.wav");
  // Top row 44 below the title, then the label (14): the timeline spans y 102..132 and x 14..314.
  auto near = [](int v, int want) { return std::abs(v - want) <= 3; };
  // The section colour at 0.6 over the background red 0x10: A gives 16 + 128 = 144, B gives 16 +
  // 46 = 62.
  int a = 0x10 + (int)((0xe6 - 0x10) * 0.6f), b = 0x10 + (int)((0x5d - 0x10) * 0.6f);
  EXPECT_PRED2(near, red(50, 104), a);     // A: 0:00..0:30, full height
  EXPECT_PRED2(near, red(120, 125), 0x10);  // the gap 0:30..1:00
  EXPECT_PRED2(near, red(200, 104), 0x10);  // B is mid height: its top is lower
  EXPECT_PRED2(near, red(200, 125), b);
  // x 305 is about 1:56. No section follows B, so LENGTH sets its end.
  EXPECT_PRED2(near, red(305, 125), b);     // B runs to the LENGTH
}

}  // namespace
