/*
 * Tests the file list as the user meets it: drawn on a software canvas and driven by SDL key,
 * mouse and wheel events. The fixture builds a small tree, draws a first frame, and offers helpers
 * that turn a row number into a pointer position. Events change the selection, the open folders or
 * the scroll target, and a following frame applies scrolling and moves hover previews along.
 * Results are read from the rows, from the list's own fields, or from the brightness of drawn
 * pixels. Previews decode in the background, so those tests keep drawing frames until a result is
 * stored.
 */
#include "kit/files/wick_list.h"

#include "kit/draw/wick_hit.h"
#include "kit/files/wick_places.h"
#include "tests/kit/draw/soft_canvas.h"
#include "tests/kit/files/places_fixture.h"

#include "test_audio.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small tree under a family folder of its own, listed in a 300 x 260 list on a software canvas.
struct view_fixture {
  places_fixture places;
  std::string root;
  wick_list *list = wick_list_create();
  soft_canvas canvas{300, 260};
  wick_rect rect{0, 0, 300, 260};
  wick_list_style style{};
  view_fixture() {
    // The root sits one level inside the fixture's own directory, so going up from it still lands
    // in a folder the tests know.
    root = places.dir.file("root");
    // 48000 samples make the one-second tone the preview test expects. The values rise from -15000
    // to 14700 and start over, which stays inside 16 bits.
    std::vector<int> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (int)((i % 100) * 300) - 15000;
    test_write_file(root + "/Alpha/inner/deep.wav", "x");
    test_write_file(root + "/Alpha/one.txt", "hello");
    test_write_file(root + "/Beta/.keep", "");
    // Has the name of an audio file but no audio in it, so a preview of it must fail to decode.
    test_write_file(root + "/broken.wav", "not a wave file at all");
    test_write_file(root + "/loop.chain", "x");
    test_write_file(root + "/note.txt", "x");
    test_write_file(root + "/tone.wav", test_wav_build({}, test_pcm16(tone)));
    wick_list_set_root(list, root.c_str());
    wick_list_set_instant(list, true);
    // Black background, every text white: lit pixels are drawn items.
    for (wick_color &c : style.c) c = {1, 1, 1, 1};
    // These four slots have to be set after the loop that turns everything white. Left white, they
    // would count as lit and hide the items being measured.
    style.c[0] = {0, 0, 0, 1};
    style.c[1] = {0, 0, 0, 1};
    style.c[7] = {0, 0, 0, 1};
    style.c[9] = {0, 0, 0, 0};
    frame();
  }
  ~view_fixture() { wick_list_destroy(list); }
  void frame() {
    // Without clearing, pixels of the last frame would be counted again.
    canvas.clear(0, 0, 0);
    wick_hit_begin(300, 260, 0, true);
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_list_draw(canvas.painter, nullptr, list, &rect, &style, 0, 1.0f / 60);
    wick_draw_end(canvas.painter);
    wick_hit_end();
  }
  int row_of(const std::string &name) const {
    for (int i = 0; i < wick_list_count(list); ++i)
      if (wick_list_row_at(list, i)->name == name) return i;
    return -1;
  }
  // Ignores the scroll offset, so it is right only at scroll 0. The six rows and the parent row
  // take 7 x 26 = 182 of the 260 units, so the basic tree needs no scrolling.
  float row_y(int i) const { return 26.0f * (float)(i + 1) + 13; }  // below the ".." row
  bool send(const SDL_Event &e, float x, float y) { return wick_list_handle_event(list, &e, x, y); }
  // Only reports the pointer; a preview starts or stops in a later frame.
  void hover(int i) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    send(e, 100, row_y(i));
  }
  bool key(SDL_Keycode k, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return send(e, 0, 0);
  }
  bool press(float x, float y, int clicks = 1, int button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = (Uint8)button;
    e.button.clicks = (Uint8)clicks;
    return send(e, x, y);
  }
  std::string selected() const {
    const wick_list_row *r = wick_list_row_at(list, wick_list_selected(list));
    return r ? r->name : "";
  }
  // Lit pixels along the row's centre line right of x.
  int lit_right_of(int i, int x) {
    int n = 0, y = (int)row_y(i);
    for (int dy = -3; dy <= 3; ++dy)
      for (int cx = x; cx < 284; ++cx) n += canvas.red(cx, y + dy) > 128;
    return n;
  }
};

}  // namespace

TEST(wick_list_view, right_hand_items_folders_none_files_size_chains_badge_tags_everywhere) {
  view_fixture f;
  int beta = f.row_of("Beta"), note = f.row_of("note.txt"), chain = f.row_of("loop.chain");
  ASSERT_GE(beta, 0);
  EXPECT_EQ(f.lit_right_of(beta, 200), 0);  // a folder shows no size
  // note.txt and loop.chain are both one byte long and show the same size text, so this count is
  // the baseline and whatever the chain row has beyond it is its badge.
  int size_only = f.lit_right_of(note, 150);
  EXPECT_GT(size_only, 0);
  EXPECT_GT(f.lit_right_of(chain, 150), size_only + 10);  // "CHAIN" left of the same size
  ASSERT_TRUE(wick_places_set_tag((f.root + "/Beta").c_str(), 3));
  f.frame();
  EXPECT_GT(f.lit_right_of(beta, 200), 0);  // the tag digit shows on folders too
}

TEST(wick_list_view, keys_walk_open_close_and_tag) {
  view_fixture f;
  // The steps run on one list, so each starts from the selection and open folders left by the step
  // before.
  struct step {
    SDL_Keycode key;
    Uint16 mod;
    const char *selected;  // afterwards
    bool consumed;
  };
  const step steps[] = {
      {SDLK_END, 0, "tone.wav", true},
      {SDLK_HOME, 0, "Alpha", true},
      {SDLK_RIGHT, 0, "Alpha", true},   // opens
      {SDLK_RIGHT, 0, "inner", true},   // into its first child
      {SDLK_LEFT, 0, "Alpha", true},    // a closed child goes to its parent
      {SDLK_LEFT, 0, "Alpha", true},    // closes
      {SDLK_DOWN, 0, "Beta", true},
      {SDLK_UP, 0, "Alpha", true},
      {SDLK_UP, 0, "Alpha", true},      // clamped at the top
      {SDLK_PAGEDOWN, 0, "tone.wav", true},
      {SDLK_PAGEUP, 0, "Alpha", true},
      {SDLK_a, 0, "Alpha", false},
      {SDLK_5, KMOD_LCTRL, "Alpha", false},
  };
  for (const step &s : steps) {
    // A letter without a command and a digit with Ctrl must return false, which leaves them free
    // for other handlers.
    EXPECT_EQ(f.key(s.key, s.mod), s.consumed) << SDL_GetKeyName(s.key);
    EXPECT_EQ(f.selected(), s.selected) << SDL_GetKeyName(s.key);
  }
  EXPECT_TRUE(f.key(SDLK_7));
  EXPECT_EQ(wick_places_tag((f.root + "/Alpha").c_str()), 7);
  // Zero takes the tag away again, and the store then reports 0.
  EXPECT_TRUE(f.key(SDLK_0));
  EXPECT_EQ(wick_places_tag((f.root + "/Alpha").c_str()), 0);

  // Ctrl+Down roots the list at the selected folder, Ctrl+Up and Backspace go back up.
  EXPECT_TRUE(f.key(SDLK_DOWN, KMOD_RCTRL));
  // Ctrl changes the meaning of the arrow: instead of moving the selection, it makes the selected
  // folder the root.
  EXPECT_EQ(std::string(wick_list_root(f.list)), f.root + "/Alpha");
  EXPECT_TRUE(f.key(SDLK_UP, KMOD_LCTRL));
  EXPECT_EQ(std::string(wick_list_root(f.list)), f.root);
  EXPECT_EQ(f.selected(), "Alpha");
  EXPECT_TRUE(f.key(SDLK_BACKSPACE));
  EXPECT_EQ(std::string(wick_list_root(f.list)), f.places.dir.path);

  // h shows hidden entries.
  wick_list_set_root(f.list, (f.root + "/Beta").c_str());
  // Beta holds nothing but .keep, so the count goes from 0 to 1 when hidden entries appear.
  EXPECT_EQ(wick_list_count(f.list), 0);
  EXPECT_TRUE(f.key(SDLK_h));
  EXPECT_EQ(wick_list_count(f.list), 1);
}

TEST(wick_list_view, presses_toggle_folders_open_files_on_the_second_click_and_go_up) {
  view_fixture f;
  std::vector<std::string> opened;
  wick_list_on_activate(
      f.list, [](const wick_list_row *r, void *u) { static_cast<std::vector<std::string> *>(u)->push_back(r->name); },
      &opened);
  int alpha = f.row_of("Alpha");
  EXPECT_TRUE(f.press(100, f.row_y(alpha)));
  EXPECT_TRUE(wick_list_row_at(f.list, alpha)->expanded);
  // Folders toggle on every press whatever its click count, while files are opened only by the
  // press that carries a count of 2.
  EXPECT_TRUE(f.press(100, f.row_y(alpha), 2));  // the double click's second press closes it again
  EXPECT_FALSE(wick_list_row_at(f.list, alpha)->expanded);
  // Looked up after Alpha has closed again, since its children would have shifted the rows below.
  int note = f.row_of("note.txt");
  EXPECT_TRUE(f.press(100, f.row_y(note)));
  EXPECT_EQ(f.selected(), "note.txt");
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(f.press(100, f.row_y(note), 2));
  EXPECT_EQ(opened, std::vector<std::string>{"note.txt"});
  // Other buttons and presses outside the 300 wide list are not consumed.
  EXPECT_FALSE(f.press(100, f.row_y(note), 1, SDL_BUTTON_RIGHT));
  EXPECT_FALSE(f.press(400, f.row_y(note)));
  EXPECT_TRUE(f.press(100, 13));  // the ".." row
  EXPECT_EQ(std::string(wick_list_root(f.list)), f.places.dir.path);
}

TEST(wick_list_view, a_wheel_notch_is_three_rows_and_the_scroll_is_clamped_at_the_next_draw) {
  view_fixture f;
  // Thirty more files make the list taller than its view. Starting at 100 keeps the numbers at
  // three digits.
  for (int i = 0; i < 30; ++i) test_write_file(f.root + "/z" + std::to_string(100 + i) + ".txt", "x");
  wick_list_refresh(f.list);
  f.frame();
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  e.wheel.preciseY = -1;
  EXPECT_TRUE(f.send(e, 50, 50));
  // Three rows of 26 make 78 units per notch.
  EXPECT_FLOAT_EQ(f.list->scroll_target, 78);
  f.frame();
  EXPECT_FLOAT_EQ(f.list->scroll, 78);  // instant: there in the same frame
  EXPECT_FALSE(f.send(e, 350, 50));     // outside
  for (int i = 0; i < 40; ++i) f.send(e, 50, 50);
  f.frame();
  float rows = (float)wick_list_count(f.list) + 1;
  // 36 rows and the parent row give 37 x 26 + 12 - 260 = 714. Forty notches ask for more than
  // 3000, so the draw has to cut the offset back to that limit.
  EXPECT_FLOAT_EQ(f.list->scroll, rows * 26 + 12 - 260);
  e.wheel.y = 1;
  e.wheel.preciseY = 1;
  // Sixty notches up exceed all those sent down, so the top is reached in any case and the lower
  // limit of 0 is tested.
  for (int i = 0; i < 60; ++i) f.send(e, 50, 50);
  f.frame();
  EXPECT_FLOAT_EQ(f.list->scroll, 0);

  // Without instant the list eases in.
  wick_list_set_instant(f.list, false);
  e.wheel.y = -1;
  e.wheel.preciseY = -1;
  // With easing, one frame of 1/60 s covers only part of the 78 units, so the scroll must lie
  // strictly between the ends.
  f.send(e, 50, 50);
  f.frame();
  EXPECT_GT(f.list->scroll, 0);
  EXPECT_LT(f.list->scroll, 78);
}

TEST(wick_list_view, the_hover_preview_decodes_once_caches_failures_and_stops_off_audio_rows) {
  view_fixture f;
  std::string broken = f.root + "/broken.wav", tone = f.root + "/tone.wav";
  f.hover(f.row_of("tone.wav"));
  f.frame();  // publishes the rows' regions
  f.frame();
  // A short file may be decoded before this line runs, so either a running job or a stored result
  // is accepted.
  ASSERT_TRUE(f.list->preview_job || wick_list_preview_find(f.list, tone.c_str()) >= 0);
  // Drawing is what collects a finished job, so the loop draws as it waits, for at most about 500
  // x 5 ms.
  for (int i = 0; i < 500 && wick_list_preview_find(f.list, tone.c_str()) < 0; ++i) {
    SDL_Delay(5);
    f.frame();
  }
  int k = wick_list_preview_find(f.list, tone.c_str());
  // The index is asserted before use, as -1 would turn into a huge one in the cast below.
  ASSERT_GE(k, 0);
  EXPECT_TRUE(f.list->previews[(size_t)k].ok);
  EXPECT_NEAR(f.list->previews[(size_t)k].duration, 1.0, 0.01);
  EXPECT_EQ(f.list->preview_job, nullptr);

  // A file that does not decode is stored as failed and not tried again.
  f.hover(f.row_of("broken.wav"));
  for (int i = 0; i < 500 && wick_list_preview_find(f.list, broken.c_str()) < 0; ++i) {
    SDL_Delay(5);
    f.frame();
  }
  k = wick_list_preview_find(f.list, broken.c_str());
  ASSERT_GE(k, 0);
  EXPECT_FALSE(f.list->previews[(size_t)k].ok);
  // The pointer still rests on the broken file, so a list that forgot failures would start a new
  // job in this frame.
  f.frame();
  EXPECT_EQ(f.list->preview_job, nullptr);

  // A running decode stops in the frame the pointer reaches a folder.
  std::vector<int> minute(48000 * 60, 1000);
  test_write_file(f.root + "/long.wav", test_wav_build({}, test_pcm16(minute)));
  wick_list_refresh(f.list);
  f.frame();
  f.hover(f.row_of("long.wav"));
  f.frame();
  ASSERT_NE(f.list->preview_job, nullptr);
  f.hover(f.row_of("Alpha"));
  f.frame();
  EXPECT_EQ(f.list->preview_job, nullptr);
}

TEST(wick_list_view, the_preview_ring_keeps_the_last_48) {
  wick_list *l = wick_list_create();
  // Entries 48 and 49 wrap around and overwrite slots 0 and 1, which held /p0 and /p1. So /p49 is
  // found at slot 1, while /p2 has not moved from slot 2.
  for (int i = 0; i < 50; ++i) wick_list_preview_store(l, ("/p" + std::to_string(i)).c_str(), nullptr, i, true);
  EXPECT_EQ(l->previews.size(), 48u);
  EXPECT_EQ(wick_list_preview_find(l, "/p0"), -1);
  EXPECT_EQ(wick_list_preview_find(l, "/p1"), -1);
  EXPECT_EQ(wick_list_preview_find(l, "/p2"), 2);
  EXPECT_EQ(wick_list_preview_find(l, "/p49"), 1);
  wick_list_destroy(l);
}
