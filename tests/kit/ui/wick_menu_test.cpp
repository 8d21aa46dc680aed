/*
 * Drives a menu with synthetic SDL events and reads back its fields, the chosen id, the hit
 * regions and the pixels of a software canvas. The menu fixture owns the clock, so a pause or fade
 * passes when a test adds to now and draws again. Lists are placed while drawing, against the
 * bounds given there, so pointer tests draw after opening the menu and again after a submenu
 * opens. Hover fields hold indexes into the flat item list, whereas row_y counts top-level rows.
 */
#include "kit/ui/wick_menu.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/draw/wick_hit.h"
#include "tests/kit/draw/soft_canvas.h"

namespace {

wick_menu_item row(const char *label, int id, bool child = false, bool disabled = false) {
  wick_menu_item it{};
  // Cuts a label longer than the field and still ends it with a zero.
  std::snprintf(it.label, sizeof it.label, "%s", label);
  it.id = id;
  it.child = child;
  it.disabled = disabled;
  return it;
}

SDL_Event key(SDL_Keycode sym, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.repeat = repeat;
  return e;
}

// The event carries no position; send passes the pointer's coordinates beside it.
SDL_Event mouse(Uint32 type, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

struct menu {
  wick_menu m;
  soft_canvas c{640, 480};
  const wick_rect bounds = {0, 0, 640, 480};
  // Seconds on a clock that moves only when a test changes it, so timing does not depend on the
  // machine's speed.
  double now = 100.0;
  menu() { wick_menu_init(&m); }
  ~menu() { wick_menu_free(&m); }
  void open(const std::vector<wick_menu_item> &items, float x = 20, float y = 20) {
    // The vector is often a temporary that is gone after this statement, so the menu has to work
    // from its own copy of the rows.
    wick_menu_open(&m, x, y, items.data(), static_cast<int>(items.size()), now);
  }
  // Runs one complete frame, collecting hit regions that tests can query afterwards. With instant
  // the menu appears at full strength at once; tests of fades pass false.
  void draw(bool instant = true) {
    wick_hit_select_window(nullptr);
    wick_hit_begin(640, 480, 0, true);
    wick_draw_begin(c.painter, 0, 0, 1);
    wick_menu_draw(c.painter, nullptr, &m, &bounds, now, 0.016f, instant);
    wick_draw_end(c.painter);
    wick_hit_end();
  }
  bool send(const SDL_Event &e, float x = 0, float y = 0) {
    return wick_menu_handle_event(&m, &e, x, y, now);
  }
  bool press(SDL_Keycode k, Uint8 repeat = 0) { return send(key(k, repeat)); }
  // The centre of the r-th top-level row (or the r-th row of the open submenu).
  float row_y(int r) const { return m.list_y + 4 + 28 * r + 14; }
  // 4 of margin, 28 for each row above and 14 to the centre: sub_y(1) lies 46 below the submenu's
  // top.
  float sub_y(int r) const { return m.sub_y + 4 + 28 * r + 14; }
  // A choice needs both halves, a press on a row and a release on the same row.
  void click(float x, float y) {
    send(mouse(SDL_MOUSEBUTTONDOWN), x, y);
    send(mouse(SDL_MOUSEBUTTONUP), x, y);
  }
  void move(float x, float y) {
    // Built here because mouse fills the button part of the event union, which a motion event does
    // not use.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    send(e, x, y);
  }
};

// File (Open, Close), a disabled Print, Quit.
std::vector<wick_menu_item> sample() {
  // Children follow their parent in the flat list: File 0, Open 1, Close 2, Print 3, Quit 4. Quit
  // is thus item 4 but top-level row 2.
  return {row("File", 1), row("Open", 11, true), row("Close", 12, true), row("Print", 2, false, true),
          row("Quit", 3)};
}

}  // namespace

TEST(WickMenu, RowsBeyondTheLimitsAreDroppedWithAWarning) {
  std::vector<wick_menu_item> items;
  for (int i = 1; i <= 30; i++) items.push_back(row(("row " + std::to_string(i)).c_str(), i));
  menu a;
  // The warning is printed during open, so the capture has to start before it.
  testing::internal::CaptureStderr();
  a.open(items);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.m.top_count, 24);
  EXPECT_EQ(a.m.count, 24);
  EXPECT_EQ(err,
            "WICKFRAME: a menu opened with 30 rows, a list holds 24 and a menu 72 in all: 6 DROPPED "
            "from \"row 25\" on (WICK_MENU_FITS)\n");

  // Three parents of 24, 24 and 20 children fill 71 rows; a fourth parent fits but none of its
  // children do, so it goes with them.
  std::vector<wick_menu_item> deep;
  // 25 + 25 + 21 rows make 71 of the 72. The last parent and its three children are the 4 dropped
  // rows in the warning.
  const int kids[4] = {24, 24, 20, 3};
  for (int p = 0; p < 4; p++) {
    deep.push_back(row(("parent " + std::to_string(p)).c_str(), p));
    for (int k = 0; k < kids[p]; k++) deep.push_back(row("kid", 100 * p + k, true));
  }
  menu b;
  testing::internal::CaptureStderr();
  b.open(deep);
  const std::string err2 = testing::internal::GetCapturedStderr();
  EXPECT_EQ(b.m.count, 71);
  EXPECT_EQ(b.m.top_count, 3);
  EXPECT_NE(err2.find("4 DROPPED from \"parent 3\""), std::string::npos) << err2;

  menu quiet;
  testing::internal::CaptureStderr();
  quiet.open(sample());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WickMenu, ParentsLeadingChildrenAndDisabledSubmenus) {
  menu a;
  a.open({row("orphan", 1, true), row("Tools", 2), row("off", 21, true, true), row("off", 22, true, true),
          row("End", 3)});
  EXPECT_EQ(a.m.top_count, 3);
  EXPECT_FALSE(a.m.items[0].child);  // a leading child is a plain row
  EXPECT_TRUE(a.m.items[1].disabled);  // every child disabled: so is the parent
  a.press(SDLK_DOWN);
  a.press(SDLK_DOWN);
  EXPECT_EQ(a.m.hover, 4);  // Tools is skipped
  // The keys skip Tools, so the hover is set by hand to try opening it.
  a.m.hover = 1;
  a.press(SDLK_RIGHT);
  a.press(SDLK_RETURN);
  EXPECT_EQ(a.m.sub_parent, -1);  // it cannot open
}

TEST(WickMenu, KeyboardNavigationSkipsDisabledRowsAndWraps) {
  menu a;
  a.open(sample());  // top rows: File 0, Print 3 (disabled), Quit 4
  struct step {
    SDL_Keycode k;
    int hover;
  } steps[] = {{SDLK_DOWN, 0}, {SDLK_DOWN, 4}, {SDLK_DOWN, 0}, {SDLK_UP, 4}, {SDLK_UP, 0}};
  for (const step &s : steps) {
    EXPECT_TRUE(a.press(s.k));
    EXPECT_EQ(a.m.hover, s.hover);
  }
  // Far beyond the clock's 100, so keyboard focus leaves no start time from which a hover pause
  // could run out.
  EXPECT_EQ(a.m.hover_time, 1e18);
  menu b;
  b.open(sample());
  b.press(SDLK_UP);
  EXPECT_EQ(b.m.hover, 4);  // Up from nothing: the last

  menu c;
  c.open({row("a", 1, false, true), row("b", 2, false, true)});
  c.press(SDLK_DOWN);
  // With no enabled row the search must still end, leaving nothing hovered.
  EXPECT_EQ(c.m.hover, -1);
}

TEST(WickMenu, KeyboardIntoTheSubmenuAndOut) {
  menu a;
  a.open(sample());
  a.press(SDLK_DOWN);    // File
  a.press(SDLK_RETURN);  // opens it, focus on Open
  EXPECT_EQ(a.m.sub_parent, 0);
  EXPECT_TRUE(a.m.in_sub);
  EXPECT_EQ(a.m.sub_hover, 1);
  a.press(SDLK_DOWN);
  EXPECT_EQ(a.m.sub_hover, 2);
  a.press(SDLK_DOWN);
  EXPECT_EQ(a.m.sub_hover, 1);  // wraps
  a.press(SDLK_ESCAPE);         // closes the submenu only
  EXPECT_EQ(a.m.sub_parent, -1);
  // The parent's index stays here while the closed submenu fades; focus is back on File.
  EXPECT_EQ(a.m.sub_leaving, 0);
  EXPECT_EQ(a.m.hover, 0);
  EXPECT_TRUE(wick_menu_is_open(&a.m));
  // Right opens the submenu with Open focused, and Down moves to Close, whose id is 12.
  a.press(SDLK_RIGHT);
  a.press(SDLK_DOWN);
  a.press(SDLK_RETURN, 1);  // a held Return chooses nothing
  EXPECT_TRUE(wick_menu_is_open(&a.m));
  a.press(SDLK_SPACE);
  EXPECT_FALSE(wick_menu_is_open(&a.m));
  EXPECT_EQ(wick_menu_take_choice(&a.m), 12);
  // Taking the choice clears it, so it is reported once.
  EXPECT_EQ(wick_menu_take_choice(&a.m), -1);

  menu b;
  b.open(sample());
  b.press(SDLK_ESCAPE);
  EXPECT_FALSE(wick_menu_is_open(&b.m));
  EXPECT_FALSE(b.press(SDLK_DOWN));  // closed: nothing consumed
}

TEST(WickMenu, PointerChoosesOnlyOnTheRowItWasPressedOn) {
  menu a;
  a.open(sample());
  a.draw();
  const float x = a.m.list_x + 30;
  a.send(mouse(SDL_MOUSEBUTTONDOWN), x, a.row_y(2));  // Quit
  a.send(mouse(SDL_MOUSEBUTTONUP), x, a.row_y(1));    // released on Print
  EXPECT_TRUE(wick_menu_is_open(&a.m));
  EXPECT_EQ(wick_menu_take_choice(&a.m), -1);
  a.click(x, a.row_y(2));
  EXPECT_FALSE(wick_menu_is_open(&a.m));
  EXPECT_EQ(wick_menu_take_choice(&a.m), 3);

  // A press on File opens its submenu at once; a release over the submenu chooses nothing.
  menu b;
  b.open(sample());
  b.draw();
  b.send(mouse(SDL_MOUSEBUTTONDOWN), b.m.list_x + 30, b.row_y(0));
  EXPECT_EQ(b.m.sub_parent, 0);
  // The submenu opened by the press gets its position in this frame; the checks below need it.
  b.draw();
  ASSERT_GT(b.m.sub_w, 0);
  EXPECT_FLOAT_EQ(b.m.sub_x, b.m.list_x + b.m.list_w - 1);
  EXPECT_FLOAT_EQ(b.m.sub_y, b.m.list_y);
  b.send(mouse(SDL_MOUSEBUTTONUP), b.m.sub_x + 20, b.sub_y(0));
  EXPECT_TRUE(wick_menu_is_open(&b.m));
  b.click(b.m.sub_x + 20, b.sub_y(1));
  EXPECT_EQ(wick_menu_take_choice(&b.m), 12);

  // An x of 0 means inside the list, and y is then a row number. 3 stands for the bottom margin,
  // since sample has only rows 0 to 2.
  struct row_case {
    const char *what;
    float x, y;
    Uint8 button;
  } closers[] = {{"outside", 600, 400, SDL_BUTTON_LEFT},
                 {"disabled row", 0, 1, SDL_BUTTON_LEFT},
                 {"bottom margin", 0, 3, SDL_BUTTON_LEFT},
                 {"right button", 0, 2, SDL_BUTTON_RIGHT}};
  for (const row_case &r : closers) {
    menu c;
    c.open(sample());
    c.draw();
    const float px = r.x ? r.x : c.m.list_x + 30;
    const float py = r.x ? r.y : (r.y == 3 ? c.m.list_y + c.m.list_h - 2 : c.row_y(static_cast<int>(r.y)));
    // The closing press counts as consumed, so the caller can keep it from whatever lies under the
    // menu.
    EXPECT_TRUE(c.send(mouse(SDL_MOUSEBUTTONDOWN, r.button), px, py));
    EXPECT_FALSE(wick_menu_is_open(&c.m)) << r.what;
    EXPECT_EQ(wick_menu_take_choice(&c.m), -1) << r.what;
  }
}

TEST(WickMenu, HoverIntentOpensTheSubmenuAfterAPause) {
  menu a;
  a.open(sample());
  a.draw();
  a.move(a.m.list_x + 30, a.row_y(0));
  // 0.1 s is too short and 0.25 s in total is enough, so the required pause lies between them.
  a.now += 0.1;
  a.draw();
  EXPECT_EQ(a.m.sub_parent, -1);
  a.now += 0.15;
  a.draw();
  EXPECT_EQ(a.m.sub_parent, 0);
  a.move(a.m.sub_x + 20, a.sub_y(1));
  EXPECT_TRUE(a.m.in_sub);
  EXPECT_EQ(a.m.sub_hover, 2);
  // File stays hovered as the parent while the pointer is in its submenu.
  EXPECT_EQ(a.m.hover, 0);
  a.move(a.m.list_x + 30, a.row_y(2));  // over Quit
  a.now += 0.3;
  a.draw(false);
  EXPECT_EQ(a.m.sub_parent, -1);
  EXPECT_EQ(a.m.sub_leaving, 0);
  a.now += 0.3;
  a.draw(false);
  EXPECT_EQ(a.m.sub_leaving, -1);  // faded out

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // Losing focus closes the menu but is not consumed, so the caller can still pass the event on.
  EXPECT_FALSE(a.send(focus));
  EXPECT_FALSE(wick_menu_is_open(&a.m));
}

TEST(WickMenu, PlacementHitRegionsAndFades) {
  menu a;
  a.open(sample(), 630, 470);  // bottom-right: flipped up and left
  a.draw();
  EXPECT_FLOAT_EQ(a.m.list_w, 150);
  EXPECT_FLOAT_EQ(a.m.list_h, 3 * 28 + 8);
  // From 630 a width of 150 would reach 780, past 640, so the list ends at the pointer instead: x
  // is 480 and y is 470 - 92 = 378.
  EXPECT_FLOAT_EQ(a.m.list_x, 630 - 150);
  EXPECT_FLOAT_EQ(a.m.list_y, 470 - 92);
  const int64_t base = (int64_t(wick_hit_current_slot()) + 1) << 48;
  // The id ends in the item index, 4 for Quit, although the pointer is over row 2.
  EXPECT_EQ(wick_hit_id_at(a.m.list_x + 30, a.row_y(2)), base + (int64_t(1) << 32) + WICK_MENU_HIT_TAG + 4);
  EXPECT_EQ(wick_hit_kind_at(a.m.list_x + 30, a.row_y(1), nullptr), WICK_HIT_ALERT);  // disabled
  const wick_color *pal = wick_theme_palette();
  // Palette 0 moved 0.6 of the way to palette 1, scaled to 255 and rounded. The sampled pixel is
  // in the margin, outside the rows.
  const int bg = static_cast<int>((pal[0].r + (pal[1].r - pal[0].r) * 0.6f) * 255 + 0.5f);
  EXPECT_NEAR(a.c.red(static_cast<int>(a.m.list_x) + 2, static_cast<int>(a.m.list_y) + 2), bg, 1);

  // The submenu of a row near the right edge opens to the left.
  a.press(SDLK_DOWN);
  a.press(SDLK_RETURN);
  a.draw();
  // On the right it would start at 480 + 150 - 1 = 629, only 11 short of the edge.
  EXPECT_FLOAT_EQ(a.m.sub_x, a.m.list_x - a.m.sub_w + 1);

  // Reopening while the close still fades starts the new open dissolve at once.
  menu b;
  b.open(sample());
  b.press(SDLK_ESCAPE);
  b.now += 0.05;
  b.open(sample());
  b.now += 0.01;
  b.c.clear(0, 0, 0);
  b.draw(false);
  EXPECT_EQ(b.c.total_red(), 0);  // level 0 of the new open, not level 9 of the old close
  b.now += 0.5;
  b.draw(false);
  EXPECT_GT(b.c.total_red(), 0);
}

// The menu's own hover state builds up across frames, and its shortcut texts are its own.
TEST(WickMenu, RowsAnimateAndShortcutsAreCopied) {
  menu a;
  char keys[16];
  std::snprintf(keys, sizeof keys, "Ctrl\tQ");
  std::vector<wick_menu_item> items = sample();
  items[4].shortcut = keys;
  a.open(items);
  // Overwrites the caller's buffer; a menu that had kept the pointer would now show this text.
  std::snprintf(keys, sizeof keys, "gone");
  EXPECT_STREQ(a.m.items[4].shortcut, "Ctrl\tQ");
  a.draw();
  a.move(a.m.list_x + 30, a.row_y(2));
  for (int i = 0; i < 30; i++) {
    a.now += 0.016;
    a.draw(false);
  }
  // One instant draw plus 30 in the loop, each advancing the animation by one frame.
  EXPECT_EQ(a.m.anim.frame, 31u);
  const wick_anim_slot *slot = nullptr;
  // The slot is keyed by the label and the item index plus 7000, so this must match what the menu
  // uses when drawing.
  const uint32_t id = wick_ui_id("Quit", 4 + 7000);
  for (const wick_anim_slot &s : a.m.anim.slots)
    if (s.id == id) slot = &s;
  ASSERT_NE(slot, nullptr);
  EXPECT_GT(slot->hover, 0.9f);
}
