// The takes browser's card list: layout at a few sizes, the FILTER box, keys, pointer, wheel, the
// card menu kept on its take while the cards move, swipe and delete, over real files and the real
// record (the trash lives in the test's own data folder).
#include "kit/audio/wick_voice.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_key.h"
#include "kit/files/wick_cloud.h"
#include "kit/files/wick_takes_files.h"
#include "kit/files/wick_takes_internal.h"
#include "tests/kit/draw/soft_canvas.h"
#include "tests/kit/files/places_fixture.h"

#include "test_audio.h"
#include "test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// A card list of takes a, b, c, ... (newest first, so in that order) drawn into a 640 x 480 rect.
struct cards {
  places_fixture places;
  std::string root, data;
  wick_takes *t = nullptr;
  soft_canvas canvas{640, 480};
  wick_rect rect{0, 0, 640, 480};
  double now = 100;
  strings opened;
  int added = 0;

  explicit cards(int n = 4) {
    data = places.dir.file("data");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    root = places.dir.file("takes");
    t = wick_takes_create();
    wick_takes_set_no_animation(t, true);
    wick_takes_on_open_file(
        t,
        [](const char *path, void *u) {
          static_cast<cards *>(u)->opened.push_back(path);
          return true;
        },
        this);
    for (int i = 0; i < n; i++) add(std::string(1, (char)('a' + i)), 1000000 - 100 * i);
    wick_takes_set_selected(t, -1);
    frame();
  }
  ~cards() { wick_takes_destroy(t); }

  std::string add(const std::string &name, long mtime) {
    std::string path = root + "/" + name + ".wav";
    test_write_file(path, test_wav_build({}, test_pcm16({0, 1000, -1000, 0})));
    utimbuf times{mtime, mtime};
    utime(path.c_str(), &times);
    EXPECT_TRUE(wick_takes_add_file(t, path.c_str(), false));
    return path;
  }
  std::string path(const std::string &name) const { return root + "/" + name + ".wav"; }

  void frame(float dt = 0.02f) {
    now += dt;
    wick_takes_tick(t, now, dt);
    wick_hit_begin(rect.w, rect.h, 0, true);
    wick_draw_begin(canvas.painter, 0, 0, 1);
    wick_takes_draw(canvas.painter, nullptr, t, &rect, nullptr, nullptr, now);
    wick_draw_end(canvas.painter);
    wick_hit_end();
  }
  // Frames until the swipe spring has settled.
  void settle() {
    for (int i = 0; i < 60; i++) frame(0.033f);
  }

  bool send(SDL_Event &e, float x = 320, float y = 240) { return wick_takes_handle_event(t, &e, x, y, nullptr, now); }
  bool key(SDL_Keycode k, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    return send(e);
  }
  bool type(const std::string &s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    snprintf(e.text.text, sizeof e.text.text, "%s", s.c_str());
    return send(e);
  }
  bool press(float x, float y, int button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = (Uint8)button;
    e.button.clicks = 1;
    bool used = send(e, x, y);
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = (Uint8)button;
    send(up, x, y);
    return used;
  }
  bool wheel(int dy, float x = 320, float y = 240) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = dy;
    return send(e, x, y);
  }
  wick_takes_card_layout card(int visible) {
    wick_takes_card_layout L;
    wick_takes_card_layout_at(t, visible, &L);
    return L;
  }
  static float cx(const wick_rect &r) { return r.x + r.w / 2; }
  static float cy(const wick_rect &r) { return r.y + r.h / 2; }
  void press_in(const wick_rect &r, int button = SDL_BUTTON_LEFT) { press(cx(r), cy(r), button); }
  // A body point of a card, away from its buttons.
  void press_body(int visible, int button = SDL_BUTTON_LEFT) {
    wick_takes_card_layout L = card(visible);
    press(L.wave.x + 40, L.base.y + 76, button);
  }

  strings order() const {
    strings out;
    for (int i = 0; i < t->order_count; i++) out.push_back(t->takes[t->order[i]].name);
    return out;
  }
  std::string selected() const {
    const wick_take *k = wick_takes_selected_item(t);
    return k ? k->name : "";
  }
  std::string swiped() const {
    int i = wick_takes_swipe_take(t);
    return i >= 0 ? t->takes[i].name : "";
  }
  strings menu() const {
    strings out;
    if (!wick_menu_is_open(&t->menu)) return out;
    for (int i = 0; i < t->menu.count; i++)
      out.push_back(std::string(t->menu.items[i].label) + (t->menu.items[i].disabled ? " (off)" : ""));
    return out;
  }
  // Chooses a row of the open menu from the keyboard, as a person would with the arrows.
  void choose(const std::string &label) {
    for (int i = 0; i < t->menu.count + 1; i++) {
      int h = t->menu.hover;
      if (h >= 0 && label == t->menu.items[h].label) break;
      key(SDLK_DOWN);
    }
    key(SDLK_RETURN);
  }
  bool exists(const std::string &p) const {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }
};

}  // namespace

TEST(wick_takes_cards, layout_follows_the_panel_width_and_hits_keep_to_the_pitch) {
  cards c(3);
  struct size_case {
    float w, list_x, list_w;
  };
  // Content width min(w - 28, 760), at least 120, centred.
  for (const size_case &s : {size_case{1000, 120, 760}, size_case{400, 14, 372}, size_case{200, 14, 172},
                             size_case{100, -10, 120}}) {
    c.rect = {0, 0, s.w, 480};
    c.frame();
    const wick_rect &L = c.t->cards.list_rect;
    EXPECT_FLOAT_EQ(L.x, s.list_x) << s.w;
    EXPECT_FLOAT_EQ(L.w, s.list_w) << s.w;
    EXPECT_FLOAT_EQ(L.y, 38) << s.w;
    wick_takes_card_layout K = c.card(1);
    EXPECT_FLOAT_EQ(K.base.y, 38 + 96) << s.w;
    EXPECT_FLOAT_EQ(K.open.x, L.x + L.w - 34) << s.w;
    EXPECT_FLOAT_EQ(K.del.x + K.del.w, L.x + L.w) << s.w;
  }
  c.rect = {0, 0, 640, 480};
  c.frame();
  const wick_rect &L = c.t->cards.list_rect;
  float x = L.x + 100;
  struct hit_case {
    float y;
    int card;
  };
  for (const hit_case &h : {hit_case{38, 0}, hit_case{38 + 82, 0}, hit_case{38 + 83, -1}, hit_case{38 + 95, -1},
                            hit_case{38 + 96, 1}, hit_case{38 + 3 * 96, -1}, hit_case{30, -1}})
    EXPECT_EQ(wick_takes_card_at(c.t, x, h.y), h.card) << h.y;
  EXPECT_EQ(wick_takes_card_at(c.t, L.x - 1, 50), -1);

  wick_takes_card_layout K = c.card(0);
  EXPECT_EQ(wick_takes_card_zone(c.t, 0, cards::cx(K.play), cards::cy(K.play)), WICK_ZONE_PLAY);
  EXPECT_EQ(wick_takes_card_zone(c.t, 0, cards::cx(K.open), cards::cy(K.open)), WICK_ZONE_OPEN);
  EXPECT_EQ(wick_takes_card_zone(c.t, 0, cards::cx(K.bin), cards::cy(K.bin)), WICK_ZONE_BIN);
  EXPECT_EQ(wick_takes_card_zone(c.t, 0, K.wave.x + 40, K.base.y + 76), WICK_ZONE_BODY);

  // Tabs and the FILTER box come from the last draw; the BROWSE tab has no box.
  EXPECT_EQ(c.t->cards.tab_count, 3);
  EXPECT_GT(c.t->cards.filter_rect.w, 0);
  EXPECT_FLOAT_EQ(c.t->cards.filter_rect.x, c.t->cards.tab_rects[2].x + c.t->cards.tab_rects[2].w + 12);
}

TEST(wick_takes_cards, filter_box_holds_the_keys_and_keeps_whole_characters) {
  cards c;
  const wick_rect box = c.t->cards.filter_rect;
  c.press_in(box);
  ASSERT_TRUE(c.t->cards.filter_focus);
  EXPECT_TRUE(wick_takes_is_editing(c.t));
  EXPECT_EQ(wick_key_owner(), (void *)c.t);

  // Every key down is the box's: the list keys do nothing.
  for (SDL_Keycode k : {SDLK_SPACE, SDLK_DELETE, SDLK_DOWN, SDLK_UP, SDLK_a}) EXPECT_TRUE(c.key(k)) << k;
  EXPECT_EQ(c.selected(), "");
  EXPECT_EQ(c.swiped(), "");
  EXPECT_TRUE(c.key(SDLK_BACKSPACE));  // on an empty filter: consumed, nothing changes
  EXPECT_STREQ(c.t->view.filter, "");

  struct typing {
    std::string typed, filter;
  };
  EXPECT_TRUE(c.type("b"));
  c.frame();
  EXPECT_EQ(c.order(), strings{"b"});
  for (const typing &s : {
           typing{"\x01\n\t", "b"},                         // control bytes are dropped
           typing{"\xC3", "b"},                             // a character cut short is dropped
           typing{"\xC3\xA9\xC3\xA9", "b\xC3\xA9\xC3\xA9"},  // whole characters are kept
       }) {
    EXPECT_TRUE(c.type(s.typed));
    EXPECT_EQ(std::string(c.t->view.filter), s.filter) << s.typed;
  }
  EXPECT_TRUE(c.key(SDLK_BACKSPACE));  // a two-byte character goes whole
  EXPECT_EQ(std::string(c.t->view.filter), "b\xC3\xA9");

  // The cap of 31 bytes never splits a character: 1 + 2 + 14 x 2 = 31, then nothing more fits.
  for (int i = 0; i < 20; i++) c.type("\xC3\xA9");
  EXPECT_EQ(std::strlen(c.t->view.filter), 31u);
  c.type("x");
  EXPECT_EQ(std::strlen(c.t->view.filter), 31u);
  c.key(SDLK_BACKSPACE);
  c.type("\xE2\x82\xAC");  // three bytes do not fit in the two left
  EXPECT_EQ(std::strlen(c.t->view.filter), 29u);
  c.frame();
  EXPECT_EQ(c.order(), strings{});  // nothing matches

  // Return drops the focus and the keyboard; the list keys work again.
  EXPECT_TRUE(c.key(SDLK_RETURN));
  EXPECT_FALSE(c.t->cards.filter_focus);
  EXPECT_NE(wick_key_owner(), (void *)c.t);
  EXPECT_FALSE(c.type("z"));
  // A press outside the box (here on a tab) drops it too.
  c.press_in(box);
  c.press_in(c.t->cards.tab_rects[2]);
  EXPECT_FALSE(c.t->cards.filter_focus);
  EXPECT_EQ(c.t->view.tab, WICK_TAKES_LOCAL);
}

TEST(wick_takes_cards, list_keys_select_swipe_delete_and_open) {
  cards c(8);
  EXPECT_EQ(c.order(), (strings{"a", "b", "c", "d", "e", "f", "g", "h"}));
  // Up with nothing selected selects the first card, like Down.
  EXPECT_TRUE(c.key(SDLK_UP));
  EXPECT_EQ(c.selected(), "a");
  EXPECT_TRUE(c.key(SDLK_UP));
  EXPECT_EQ(c.selected(), "a");
  for (int i = 0; i < 10; i++) c.key(SDLK_DOWN);
  EXPECT_EQ(c.selected(), "h");
  // Scrolled into view: the last card's bottom at the list's bottom.
  EXPECT_FLOAT_EQ(c.t->scroll_target, 96 * 7 + 82 - c.t->cards.list_rect.h);
  for (int i = 0; i < 7; i++) c.key(SDLK_UP);
  EXPECT_FLOAT_EQ(c.t->scroll_target, 0);

  // Delete swipes the selected card open, Delete on another card moves the swipe, Esc closes it.
  c.key(SDLK_DOWN);  // b
  EXPECT_TRUE(c.key(SDLK_DELETE));
  EXPECT_EQ(c.swiped(), "b");
  c.key(SDLK_DOWN);
  c.key(SDLK_DELETE);
  EXPECT_EQ(c.swiped(), "c");
  EXPECT_TRUE(c.key(SDLK_ESCAPE));
  EXPECT_EQ(c.swiped(), "");
  EXPECT_FALSE(c.key(SDLK_ESCAPE));  // nothing open: not the list's
  // Delete twice deletes: the file goes to the trash and its card goes.
  c.key(SDLK_DELETE);
  c.key(SDLK_DELETE);
  EXPECT_FALSE(c.exists(c.path("c")));
  EXPECT_LT(wick_takes_find(c.t, c.path("c").c_str()), 0);
  EXPECT_EQ(c.swiped(), "");
  // A refused delete keeps the card and says why.
  c.key(SDLK_DOWN);
  c.key(SDLK_DOWN);
  ASSERT_EQ(c.selected(), "b");
  std::remove(c.path("b").c_str());
  c.key(SDLK_DELETE);
  c.key(SDLK_DELETE);
  EXPECT_GE(wick_takes_find(c.t, c.path("b").c_str()), 0);
  EXPECT_NE(c.t->panel.toast[0], 0);

  // Return opens the selected take: without a voice the host's opener gets it.
  c.key(SDLK_UP);
  EXPECT_TRUE(c.key(SDLK_RETURN));
  EXPECT_EQ(c.opened, strings{c.path("a")});
  // Outside the panel, Return is not the list's; Space is consumed even with nothing selected.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_RETURN;
  EXPECT_FALSE(c.send(e, 900, 900));
  wick_takes_set_selected(c.t, -1);
  EXPECT_TRUE(c.key(SDLK_SPACE));
  EXPECT_FALSE(c.key(SDLK_a));
}

TEST(wick_takes_cards, with_a_voice_opening_plays_and_space_toggles_the_selected_take) {
  cards c(2);
  wick_voice v;
  wick_voice_init(&v);
  wick_takes_set_voice(c.t, &v);
  c.key(SDLK_DOWN);
  c.key(SDLK_DOWN);
  EXPECT_TRUE(c.key(SDLK_RETURN));
  EXPECT_STREQ(c.t->current_path, c.path("b").c_str());
  EXPECT_TRUE(c.opened.empty());
  c.key(SDLK_UP);
  EXPECT_TRUE(c.key(SDLK_SPACE));
  EXPECT_STREQ(c.t->current_path, c.path("a").c_str());
  wick_takes_set_voice(c.t, nullptr);
  wick_takes_destroy(c.t);
  c.t = nullptr;
  wick_clip *current = nullptr, *retired = nullptr;
  wick_voice_detach(&v, &current, &retired);
  wick_voice_clip_destroy(current);
  wick_voice_clip_destroy(retired);
}

TEST(wick_takes_cards, pointer_selects_double_click_opens_and_the_swipe_buttons_work) {
  cards c(3);
  // A click in the gap between two cards hits no card: it closes an open swipe, selects nothing.
  wick_takes_swipe_open(c.t, wick_takes_find(c.t, c.path("a").c_str()));
  float gap = c.card(0).base.y + 89;
  EXPECT_TRUE(c.press(c.t->cards.list_rect.x + 100, gap));
  EXPECT_EQ(c.swiped(), "");
  EXPECT_EQ(c.selected(), "");

  // Two presses on one body within 0.4 s open the take; a third quick press starts a new pair.
  c.press_body(1);
  EXPECT_EQ(c.selected(), "b");
  EXPECT_TRUE(c.opened.empty());
  c.now += 0.3;
  c.press_body(1);
  EXPECT_EQ(c.opened, strings{c.path("b")});
  c.now += 0.1;
  c.press_body(1);
  EXPECT_EQ(c.opened.size(), 1u);
  c.now += 0.5;  // too slow: a new first press
  c.press_body(1);
  EXPECT_EQ(c.opened.size(), 1u);
  c.now += 0.2;
  c.press_body(2);  // another card: a new pair
  EXPECT_EQ(c.opened.size(), 1u);

  // The open button opens at once.
  c.press_in(c.card(2).open);
  EXPECT_EQ(c.opened, (strings{c.path("b"), c.path("c")}));

  // The bin handle swipes the card open; once it has slid, cancel closes and delete deletes.
  c.press_in(c.card(0).bin);
  EXPECT_EQ(c.swiped(), "a");
  c.settle();
  EXPECT_LT(c.t->swipe_pos, -100);
  c.press_in(c.card(0).cancel);
  EXPECT_EQ(c.swiped(), "");
  c.press_in(c.card(0).bin);
  c.settle();
  // A press on another card closes the swipe.
  c.press_body(1);
  EXPECT_EQ(c.swiped(), "");
  c.press_in(c.card(0).bin);
  c.settle();
  c.press_in(c.card(0).del);
  EXPECT_FALSE(c.exists(c.path("a")));
  EXPECT_EQ(c.order(), (strings{"b", "c"}));  // the release after the press saw the order rebuilt

  // A left press on a body arms a drag-out of that file; the release ends it.
  c.t->drag.state = 0;
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  wick_takes_card_layout K = c.card(0);
  c.send(down, K.wave.x + 40, K.base.y + 76);
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_ARMED);
  EXPECT_STREQ(c.t->drag.path, c.path("b").c_str());
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.button = SDL_BUTTON_LEFT;
  c.send(up, K.wave.x + 40, K.base.y + 76);
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_NONE);
  EXPECT_FALSE(c.t->cards.card_press);
}

TEST(wick_takes_cards, wheel_scrolls_inside_and_tabs_pick_the_source) {
  cards c(9);
  float max = 96 * 9 - 14 + 16 - c.t->cards.list_rect.h;
  EXPECT_TRUE(c.wheel(-1));
  EXPECT_FLOAT_EQ(c.t->scroll_target, 48);
  for (int i = 0; i < 40; i++) c.wheel(-1);
  EXPECT_FLOAT_EQ(c.t->scroll_target, max);
  EXPECT_FALSE(c.wheel(1, 900, 900));  // outside the panel
  EXPECT_FLOAT_EQ(c.t->scroll_target, max);
  c.settle();
  // Scrolled: hit tests follow the scroll.
  int first = (int)(c.t->view.scroll / 96) + 1;
  EXPECT_EQ(wick_takes_card_at(c.t, c.t->cards.list_rect.x + 100, c.card(first).base.y + 10), first);

  // A press low on the scroll bar's track jumps there; one high up goes back to the top.
  const wick_scrollbar &b = c.t->cards.scrollbar;
  ASSERT_TRUE(wick_scrollbar_visible(&b));
  c.press(b.x + b.w / 2, b.y + 2);
  EXPECT_FLOAT_EQ(c.t->view.scroll, 0);
  EXPECT_FLOAT_EQ(c.t->scroll_target, 0);
  c.press(b.x + b.w / 2, b.y + b.h - 2);
  EXPECT_FLOAT_EQ(c.t->view.scroll, max);

  c.press_in(c.t->cards.tab_rects[WICK_TAKES_CLOUD]);
  EXPECT_EQ(c.t->view.tab, WICK_TAKES_CLOUD);
  EXPECT_FLOAT_EQ(c.t->scroll_target, 0);
  c.frame();
  EXPECT_EQ(c.order(), strings{});
  c.press_in(c.t->cards.tab_rects[WICK_TAKES_LOCAL]);
  c.frame();
  EXPECT_EQ(c.order().size(), 9u);
}

TEST(wick_takes_cards, card_menu_rows_and_commands_stay_on_their_take_while_the_cards_move) {
  cards c(3);
  c.press_body(1, SDL_BUTTON_RIGHT);
  EXPECT_EQ(c.menu(), (strings{"OPEN", "PREVIEW", "SHOW IN SERELUNE (off)", "SHOW IN FOLDER", "COPY PATH", "RENAME",
                               "DELETE..."}));
  EXPECT_EQ(c.selected(), "b");

  // A newer file arrives while the menu is open: the cards sort again and b moves down a place.
  c.add("new", 2000000);
  c.frame();
  ASSERT_EQ(c.order(), (strings{"new", "a", "b", "c"}));
  c.choose("RENAME");
  EXPECT_FALSE(wick_menu_is_open(&c.t->menu));
  ASSERT_TRUE(c.t->rename.active);
  EXPECT_STREQ(c.t->rename.target, c.path("b").c_str());
  EXPECT_EQ(wick_key_owner(), (void *)c.t);
  // The field opens over b's title; typing and Return rename b on disk.
  c.frame();
  wick_takes_card_layout K = c.card(2);
  EXPECT_FLOAT_EQ(c.t->rename.rect.x, K.row_left - 5);
  c.type("bee");
  c.key(SDLK_RETURN);
  EXPECT_FALSE(c.t->rename.active);
  EXPECT_TRUE(c.exists(c.root + "/bee.wav"));
  EXPECT_TRUE(c.exists(c.path("a")));
  EXPECT_FALSE(wick_takes_is_editing(c.t));

  // DELETE... swipes the menu's take open after a card before it went away.
  c.frame();
  c.press_body(2, SDL_BUTTON_RIGHT);  // bee
  wick_takes_delete_take(c.t, wick_takes_find(c.t, c.path("a").c_str()));
  c.frame();
  c.choose("DELETE...");
  EXPECT_EQ(c.swiped(), "bee");

  // The menu's take is gone before the choice: the command does nothing.
  c.press_body(0, SDL_BUTTON_RIGHT);  // new
  wick_takes_delete_take(c.t, wick_takes_find(c.t, c.path("new").c_str()));
  c.frame();
  c.choose("RENAME");
  EXPECT_FALSE(c.t->rename.active);
}

TEST(wick_takes_cards, cloud_button_follows_the_cloud_state_and_the_empty_hint_with_it) {
  cards c(0);
  EXPECT_STREQ(wick_takes_empty_hint(c.t, nullptr), "Drop audio files here.");
  // The program passes no cloud: no button, no status.
  EXPECT_EQ(c.t->cards.cloud_sign_rect.w, 0);
  EXPECT_EQ(c.t->cards.cloud_refresh_rect.w, 0);

  wick_cloud *none = wick_cloud_create("iCloud.test", "development", "");
  wick_cloud *cloud = wick_cloud_create("iCloud.test", "development", "apikey");
  wick_cloud_set_service(cloud, "https://127.0.0.1:9", nullptr, 0);  // nothing answers there
  wick_cloud_set_opener(cloud, [](const char *, void *) { return true; }, nullptr);
  auto draw = [&](wick_cloud *k) {
    c.now += 0.02;
    wick_hit_begin(c.rect.w, c.rect.h, 0, true);
    wick_draw_begin(c.canvas.painter, 0, 0, 1);
    wick_takes_draw(c.canvas.painter, nullptr, c.t, &c.rect, nullptr, k, c.now);
    wick_draw_end(c.canvas.painter);
    wick_hit_end();
  };
  auto press = [&](const wick_rect &r, wick_cloud *k) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    return wick_takes_handle_event(c.t, &e, cards::cx(r), cards::cy(r), k, c.now);
  };

  draw(none);
  EXPECT_EQ(c.t->cards.cloud_sign_rect.w, 0);
  EXPECT_STREQ(wick_takes_empty_hint(c.t, none),
               "Drop audio files here, or paste a CloudKit API token to see the cloud.");

  draw(cloud);  // signed out: SIGN IN, right-aligned in the header
  wick_rect sign = c.t->cards.cloud_sign_rect;
  ASSERT_GT(sign.w, 0);
  EXPECT_FLOAT_EQ(sign.x + sign.w, c.rect.w - 6);
  EXPECT_STREQ(wick_takes_empty_hint(c.t, cloud), "Drop audio files here, or sign in to see the cloud.");
  EXPECT_TRUE(press(sign, cloud));
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNING_IN);
  draw(cloud);  // CANCEL in the same place ends the sign-in
  ASSERT_GT(c.t->cards.cloud_sign_rect.w, 0);
  EXPECT_TRUE(press(c.t->cards.cloud_sign_rect, cloud));
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNED_OUT);

  cloud->state = WICK_CLOUD_SIGNED_IN;  // as a finished sign-in publishes it
  draw(cloud);
  EXPECT_GT(c.t->cards.cloud_refresh_rect.w, 0);
  EXPECT_EQ(c.t->cards.cloud_sign_rect.w, 0);
  EXPECT_STREQ(wick_takes_empty_hint(c.t, cloud), "Drop audio files here.");
  c.add("a", 1000);
  EXPECT_STREQ(wick_takes_empty_hint(c.t, cloud), "Clear the filter, or pick another source.");
  wick_cloud_destroy(cloud);
  wick_cloud_destroy(none);
}

TEST(wick_takes_cards, drag_out_arms_on_file_rows_follows_the_pointer_and_ends_at_the_release) {
  cards c(0);
  test_write_file(c.root + "/Kit/kick.wav", "x");
  test_write_file(c.root + "/song.wav", "x");
  wick_takes_set_browse_only(c.t, true);
  wick_list_set_root(wick_takes_folder_list(c.t), c.root.c_str());
  c.frame();
  c.frame();
  wick_list *l = wick_takes_folder_list(c.t);
  auto row_y = [&](const std::string &name) {
    for (int i = 0; i < wick_list_count(l); i++)
      if (wick_list_row_at(l, i)->name == name) return c.t->panel.folder_list_rect.y + 26.0f * (float)(i + 1) + 13;
    return -1.0f;
  };
  float x = c.t->panel.folder_list_rect.x + 60;
  auto down = [&](float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    c.send(e, x, y);
  };
  auto move = [&](float dx, float dy, bool held) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    return c.send(e, x + dx, row_y("song.wav") + dy);
  };
  down(row_y("Kit"));  // a folder row: no drag
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_NONE);
  down(row_y("song.wav"));
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_ARMED);
  EXPECT_EQ(std::string(c.t->drag.path), c.root + "/song.wav");
  EXPECT_STREQ(c.t->drag.label, "song.wav");
  move(3, 3, true);  // 6 units of travel: still armed
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_ARMED);
  EXPECT_TRUE(move(4, 3, true));  // the ghost follows (no window here to leave)
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_MOVING);
  c.frame();
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.button = SDL_BUTTON_LEFT;
  EXPECT_TRUE(c.send(up, x, 100));  // dropped inside the window: nothing happens to the file
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_NONE);
  EXPECT_TRUE(c.exists(c.root + "/song.wav"));
  // Motion found without the button ends an armed drag.
  down(row_y("song.wav"));
  move(20, 0, false);
  EXPECT_EQ(c.t->drag.state, WICK_TAKES_DRAG_NONE);
}
