// Kit window on SDL's offscreen driver: placement rules, hit zones, caption block, events.
#include "kit/draw/wick_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/plat_display.h"

namespace {

// Checks the kit window on two levels: plain tests fill records by hand and call the placement,
// hit-test and caption functions directly, while WickWindow tests create real SDL windows. The
// fixture starts SDL video once for its whole suite, and each test destroys the windows it
// creates. Events are either built by the helpers below and passed straight to
// wick_win_handle_event, or polled from SDL's queue. Mouse events and hit-test points are in
// pixels but the window's layout is in logical units, so dpi_scale links the two throughout.
struct sdl_video {
  // The GL driver stays loaded (no SDL_Quit, one extra load): once unloaded, its leaks would
  // show under unknown modules instead of the libraries the leak check suppresses.
  sdl_video() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);
  }
};

// The tests of the suite share one video object. Deleting it frees only the object: sdl_video has
// no destructor, so SDL and its GL driver stay up afterwards.
class WickWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { video = new sdl_video(); }
  static void TearDownTestSuite() { delete video; }
  static sdl_video *video;
};
sdl_video *WickWindow::video;

// Takes logical coordinates and converts them to whole pixels by truncation: at a scale of 1.5, y
// = 39.5 becomes 59, which is 39.33 units. The window ID has to match, since events for other
// windows are ignored.
SDL_Event button(const wick_window &w, Uint32 type, float lx, float ly, int clicks = 1) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.button.windowID = SDL_GetWindowID(w.sdl_window);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = (Uint8)clicks;
  e.button.x = (int)(lx * w.dpi_scale);
  e.button.y = (int)(ly * w.dpi_scale);
  return e;
}

// Takes an ID rather than a window, so that a test can also send an event meant for some other
// window.
SDL_Event window_event(Uint32 id, Uint8 kind) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = kind;
  return e;
}

}  // namespace

TEST(WickPlacement, FitRuleAgainstOneDisplay) {
  // Usable bounds 0, 0, 1920 x 1040; the five conditions of the fit rule at their edges.
  struct row {
    // More than 100 px must stay on screen sideways. With x = -705 and w = 800 the right edge is
    // at 95 and fails; x = -699 puts it at 101 and passes. At the right, x = 1820 leaves exactly
    // 100 and fails.
    int x, y, w, h;
    bool fits;
    const char *why;
  } rows[] = {
      {100, 100, 800, 600, true, "plainly inside"},
      {-800 + 95, 100, 800, 600, false, "only 95 px left on screen at the left"},
      {-800 + 101, 100, 800, 600, true, "101 px left on screen"},
      {1920 - 100, 100, 800, 600, false, "100 px on screen at the right"},
      {1920 - 101, 100, 800, 600, true, "101 px on screen at the right"},
      {100, -9, 800, 600, true, "9 px above the usable top"},
      {100, -10, 800, 600, false, "10 px above the usable top"},
      {100, 1040 - 100, 800, 600, false, "top 100 px from the bottom"},
      {100, -9, 800, 59, false, "bottom edge not 50 px below the top"},
      {100, -9, 800, 60, true, "bottom edge 51 px below the top"},
      {2000000000, 2000000000, 16384, 16384, false, "huge values do not overflow"},
  };
  for (const row &r : rows) {
    // Vertically the limits are strict too. A top of -9 passes and -10 fails, a top of 940 is
    // exactly 100 px above the bottom and fails, and a bottom edge of -9 + 59 = 50 fails where 51
    // passes.
    wick_placement p = {r.x, r.y, r.w, r.h, false, true};
    EXPECT_EQ(wick_win_placement_fits(&p, 0, 0, 1920, 1040), r.fits) << r.why;
  }
}

TEST_F(WickWindow, PlacementVisibleRejectsBadSizes) {
  plat_rect_i b;
  ASSERT_TRUE(plat_display_usable(0, &b));
  // Placed relative to the usable area's own origin, which need not be 0, 0 when a panel or
  // another display takes up space.
  wick_placement ok = {b.x + 10, b.y + 10, 300, 200, false, true};
  EXPECT_TRUE(wick_win_placement_visible(&ok));
  EXPECT_FALSE(wick_win_placement_visible(nullptr));
  wick_placement zero = ok, big = ok;
  zero.w = 0;
  // One past the largest accepted side, 16384.
  big.h = 16385;
  EXPECT_FALSE(wick_win_placement_visible(&zero));
  EXPECT_FALSE(wick_win_placement_visible(&big));
}

TEST_F(WickWindow, CreationTakesFitsKeepsSizeOrFallsBack) {
  plat_rect_i b;
  ASSERT_TRUE(plat_display_usable(0, &b));
  // The parts of a saved placement are judged separately. Off screen, only the position is lost.
  // With a side over 16384 the whole size is replaced, the good height of 400 included, but the
  // maximised flag survives. With a zero side the flag is dropped as well.
  struct row {
    wick_placement in;
    int want_w, want_h;
    bool valid, maximized;
    const char *why;
  } rows[] = {
      {{b.x + 20, b.y + 30, 500, 400, true, true}, 500, 400, true, true, "fits: taken whole"},
      {{b.x - 500 + 95, b.y + 30, 500, 400, true, true}, 500, 400, false, true, "off screen: size and flag kept"},
      {{b.x + 20, b.y + 30, 20000, 400, true, true}, 1120, 720, false, true, "a side over 16384: default size"},
      {{b.x + 20, b.y + 30, 0, 400, true, true}, 1120, 720, false, false, "no size: nothing taken"},
  };
  for (const row &r : rows) {
    wick_window w;
    ASSERT_TRUE(wick_win_create(&w, "t", &r.in, 100, 100, false)) << r.why;
    int ww = 0, hh = 0;
    SDL_GetWindowSize(w.sdl_window, &ww, &hh);
    EXPECT_EQ(ww, r.want_w) << r.why;
    EXPECT_EQ(hh, r.want_h) << r.why;
    EXPECT_EQ(w.placement.valid, r.valid) << r.why;
    EXPECT_EQ(w.placement.maximized, r.maximized) << r.why;
    // The position is compared only when the saved one was accepted; otherwise the test makes no
    // claim about where the window ends up.
    if (r.valid) {
      int x = 0, y = 0;
      SDL_GetWindowPosition(w.sdl_window, &x, &y);
      EXPECT_EQ(x, r.in.x);
      EXPECT_EQ(y, r.in.y);
    }
    wick_win_destroy(&w);
    EXPECT_EQ(w.sdl_window, nullptr);
  }
}

TEST_F(WickWindow, FullscreenPlacementKeepsTheLastNormalRect) {
  wick_window w;
  ASSERT_TRUE(wick_win_create(&w, "t", nullptr, 100, 100, false));
  wick_win_show_first(&w);
  SDL_SetWindowSize(w.sdl_window, 640, 480);
  SDL_SetWindowPosition(w.sdl_window, 40, 50);
  // Sizes and positions reach the window record through events, so the queue is drained before the
  // placement is read.
  SDL_Event e;
  while (SDL_PollEvent(&e)) wick_win_handle_event(&w, &e);
  // Kept as the reference for the fullscreen check below, which compares against this position
  // rather than against the 40, 50 requested.
  wick_placement normal = wick_win_get_placement(&w);
  EXPECT_TRUE(normal.valid);
  EXPECT_EQ(normal.w, 640);
  EXPECT_EQ(normal.h, 480);

  SDL_SetWindowFullscreen(w.sdl_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  while (SDL_PollEvent(&e)) wick_win_handle_event(&w, &e);
  // If the driver had ignored the request, the checks below would pass without testing anything.
  ASSERT_TRUE(SDL_GetWindowFlags(w.sdl_window) & SDL_WINDOW_FULLSCREEN);
  int fw = 0, fh = 0;
  SDL_GetWindowSize(w.sdl_window, &fw, &fh);
  ASSERT_NE(fw, 640) << "the fullscreen size differs, so the test can tell the rects apart";
  wick_placement p = wick_win_get_placement(&w);
  EXPECT_TRUE(p.valid);
  EXPECT_EQ(p.x, normal.x);
  EXPECT_EQ(p.y, normal.y);
  EXPECT_EQ(p.w, 640);  // not the 1120 x 720 it was created with
  EXPECT_EQ(p.h, 480);
  wick_win_destroy(&w);
}

TEST(WickHitTest, ZonesTitleStripAndExclusions) {
  wick_window w;
  // No SDL window exists here. The hit test gets null for it and works from this record alone, so
  // each field it reads is set by hand.
  std::memset(&w, 0, sizeof w);
  // The border is 6 units, and 6 x 1.5 = 9 px. That makes pixels 0 to 8 and 1191 to 1199 the
  // resize zones across the 1200 px width.
  w.dpi_scale = 1.5f;  // DPI 144: border 9 px
  w.pixel_w = 1200;
  w.pixel_h = 900;
  w.width = 800;
  w.height = 600;
  w.title_height = 40;
  wick_caption_layout(&w.caption, w.width, 11);
  // The button rectangles are held in the window record as well as in the caption, and no window
  // code runs here to copy them over.
  std::memcpy(w.caption_rects, w.caption.rects, sizeof w.caption_rects);
  w.has_chrome = true;
  w.nodrag[0] = {100, 0, 50, 40};
  w.nodrag[1] = {200, 0, 0, 40};  // no width: ignored by the hit test
  w.nodrag_count = 2;
  // Vetoes a logical range, 300 up to but not including 310. A lambda without captures converts to
  // the plain function pointer that the field holds.
  w.veto_fn = [](float x, float, void *) { return x >= 300 && x < 310; };

  // Points are pixels, divided by 1.5 before they meet the strip, buttons and no-drag rects. Row
  // 59 is 39.33 units and inside the 40-unit strip, while row 60 is exactly 40 and outside. The
  // close button row tests x = 770 x 1.5 = 1155, well clear of the resize border at 1191.
  struct row {
    int px, py;
    SDL_HitTestResult want;
    const char *why;
  } rows[] = {
      {0, 0, SDL_HITTEST_RESIZE_TOPLEFT, "corner"},
      {8, 8, SDL_HITTEST_RESIZE_TOPLEFT, "corner, last border pixel"},
      {1191, 0, SDL_HITTEST_RESIZE_TOPRIGHT, "top right"},
      {0, 891, SDL_HITTEST_RESIZE_BOTTOMLEFT, "bottom left"},
      {1199, 899, SDL_HITTEST_RESIZE_BOTTOMRIGHT, "bottom right"},
      {600, 8, SDL_HITTEST_RESIZE_TOP, "top edge"},
      {600, 891, SDL_HITTEST_RESIZE_BOTTOM, "bottom edge"},
      {8, 450, SDL_HITTEST_RESIZE_LEFT, "left edge"},
      {1191, 450, SDL_HITTEST_RESIZE_RIGHT, "right edge"},
      {9, 450, SDL_HITTEST_NORMAL, "just inside the border, below the strip"},
      {600, 9, SDL_HITTEST_DRAGGABLE, "title strip"},
      {600, 59, SDL_HITTEST_DRAGGABLE, "last strip row (39.33 units)"},
      {600, 60, SDL_HITTEST_NORMAL, "y = 40 units: below the strip"},
      {(int)(110 * 1.5), 30, SDL_HITTEST_NORMAL, "no-drag rect"},
      {(int)(200 * 1.5), 30, SDL_HITTEST_DRAGGABLE, "zero-width no-drag rect"},
      {(int)(305 * 1.5), 30, SDL_HITTEST_NORMAL, "vetoed"},
      {(int)((800 - 35 + 5) * 1.5), (int)(15 * 1.5), SDL_HITTEST_NORMAL, "close button"},
      {(int)((800 - 105 + 5) * 1.5), (int)(15 * 1.5), SDL_HITTEST_NORMAL, "minimise button"},
  };
  SDL_Point pt;
  for (const row &r : rows) {
    pt = {r.px, r.py};
    EXPECT_EQ(wick_win_hit_test(nullptr, &pt, &w), r.want) << r.why;
  }

  // A window that never draws chrome has no caption buttons: that corner drags.
  w.has_chrome = false;
  // The same point as the close button row above, which gave a normal hit while chrome was on.
  pt = {(int)((800 - 35 + 5) * 1.5), (int)(15 * 1.5)};
  EXPECT_EQ(wick_win_hit_test(nullptr, &pt, &w), SDL_HITTEST_DRAGGABLE);

  w.maximized = true;  // no resize zones
  // With the borders gone, the corner falls through to the title strip and drags. The next point,
  // at y = 450 px or 300 units, is below the strip and so is normal.
  pt = {0, 0};
  EXPECT_EQ(wick_win_hit_test(nullptr, &pt, &w), SDL_HITTEST_DRAGGABLE);
  pt = {4, 450};
  EXPECT_EQ(wick_win_hit_test(nullptr, &pt, &w), SDL_HITTEST_NORMAL);

  w.maximized = false;
  w.fullscreen = true;  // normal everywhere
  // The second point lies in the title strip and would drag in a normal window, so fullscreen has
  // to be tested before the strip.
  for (SDL_Point q : {SDL_Point{0, 0}, SDL_Point{600, 20}, SDL_Point{1199, 450}}) {
    EXPECT_EQ(wick_win_hit_test(nullptr, &q, &w), SDL_HITTEST_NORMAL);
  }

  w.fullscreen = false;
  w.title_height = 0;  // nothing drags
  pt = {600, 20};
  EXPECT_EQ(wick_win_hit_test(nullptr, &pt, &w), SDL_HITTEST_NORMAL);
}

TEST(WickCaption, LayoutHitAndHover) {
  wick_caption c;
  // The record starts uninitialised, and the hover values must be zero before the easing below can
  // build on them.
  wick_caption_reset(&c);
  wick_caption_layout(&c, 500, 11);
  // Buttons are 30 wide and start 35 apart, with 5 units left at the right edge: 500 - 35 = 465
  // for the last, then 430 and 395.
  EXPECT_FLOAT_EQ(c.rects[0].x, 395);
  EXPECT_FLOAT_EQ(c.rects[1].x, 430);
  EXPECT_FLOAT_EQ(c.rects[2].x, 465);
  EXPECT_FLOAT_EQ(c.rects[2].w, 30);
  EXPECT_FLOAT_EQ(c.rects[2].h, 22);

  // A hit is the button's index plus one, and 0 means none. Rectangles include their left and top
  // edges but not their right and bottom ones: 395 hits the first button, 425 falls in the gap and
  // 430 hits the second. Vertically, 11 is in and 33 is out.
  struct row {
    float x, y;
    int hit;
  } rows[] = {{395, 11, 1}, {424.9f, 32.9f, 1}, {425, 20, 0}, {430, 20, 2}, {494.9f, 20, 3},
              {495, 20, 0}, {470, 10.9f, 0},    {470, 33, 0}};
  for (const row &r : rows) EXPECT_EQ(wick_caption_hit(&c, r.x, r.y), r.hit) << r.x << "," << r.y;

  // Hover eases by min(1, 14 dt) of the gap, only while the pointer is inside.
  wick_caption_hover(&c, 470, 20, true, 0.05f, false);
  // 14 x 0.05 = 0.7 of the gap from 0 to 1.
  EXPECT_NEAR(c.hover[2], 0.7f, 1e-6);
  EXPECT_FLOAT_EQ(c.hover[0], 0);
  // A one-second step would give a factor of 14. The cap at 1 makes the value land on its target
  // instead of overshooting.
  wick_caption_hover(&c, 470, 20, true, 1.0f, false);
  EXPECT_FLOAT_EQ(c.hover[2], 1);
  wick_caption_hover(&c, 470, 20, false, 0.05f, false);
  // Once the pointer is outside, the target is 0, so the same 0.7 share is taken off and 1 becomes
  // 0.3.
  EXPECT_NEAR(c.hover[2], 0.3f, 1e-6);
  // A step of 0.001 s would barely move the values by easing. Here the old button drops from 0.3
  // to 0 and the new one goes to 1 at once.
  wick_caption_hover(&c, 400, 20, true, 0.001f, true);  // reduce motion: jump
  EXPECT_FLOAT_EQ(c.hover[2], 0);
  EXPECT_FLOAT_EQ(c.hover[0], 1);
}

TEST_F(WickWindow, EventsConsumeOnlyWhatTheWindowActsOn) {
  wick_window w;
  ASSERT_TRUE(wick_win_create(&w, "t", nullptr, 100, 100, false));
  wick_win_set_title_height(&w, 40);
  // The close button spans width - 35 to width - 5 across and 11 to 33 down, so this point is
  // inside it.
  float close_x = w.width - 20, close_y = 20;

  // The browser's main window draws no chrome: its top-right corner is page content.
  SDL_Event down = button(w, SDL_MOUSEBUTTONDOWN, close_x, close_y);
  EXPECT_FALSE(wick_win_handle_event(&w, &down));
  EXPECT_FALSE(w.quit_requested);
  SDL_Event up = button(w, SDL_MOUSEBUTTONUP, close_x, close_y);
  EXPECT_FALSE(wick_win_handle_event(&w, &up));

  w.has_chrome = true;
  // No press was consumed before this release, so being over a button is enough.
  SDL_Event elsewhere_up = button(w, SDL_MOUSEBUTTONUP, close_x, close_y);
  EXPECT_TRUE(wick_win_handle_event(&w, &elsewhere_up)) << "a release over a caption button is consumed";
  SDL_Event other_up = button(w, SDL_MOUSEBUTTONUP, 200, 200);
  EXPECT_FALSE(wick_win_handle_event(&w, &other_up));
  SDL_Event right = button(w, SDL_MOUSEBUTTONDOWN, close_x, close_y);
  right.button.button = SDL_BUTTON_RIGHT;
  EXPECT_FALSE(wick_win_handle_event(&w, &right));
  SDL_Event foreign = button(w, SDL_MOUSEBUTTONDOWN, close_x, close_y);
  // An ID that belongs to no window of this test, to show that the same press elsewhere is left
  // alone.
  foreign.button.windowID += 100;
  EXPECT_FALSE(wick_win_handle_event(&w, &foreign));
  EXPECT_FALSE(w.quit_requested);
  // The event built before chrome was turned on is reused, so has_chrome is the only thing that
  // changed. Closing is requested on the press, without waiting for the release.
  EXPECT_TRUE(wick_win_handle_event(&w, &down));
  EXPECT_TRUE(w.quit_requested);

  // Double clicks in the strip: not at y <= 6, not on a no-drag rect, never without a strip.
  wick_rect nd = {50, 0, 40, 40};
  wick_win_set_nodrag(&w, &nd, 1);
  // Each row sets its own strip height and sends a press with a click count of 2. The top 6 units
  // are refused although they lie in the strip, as that is the height of the resize border. The
  // point at 60, 20 lies within the 50 to 90 span of the rect set above.
  struct row {
    float x, y, title;
    bool consumed;
    const char *why;
  } rows[] = {
      {200, 6, 40, false, "y = 6 units"},
      {200, 7, 40, true, "y = 7 units"},
      {60, 20, 40, false, "on a no-drag rect"},
      {200, 39.5f, 40, true, "inside the strip"},
      {200, 41, 40, false, "below the strip"},
      {200, 20, 0, false, "no strip"},
  };
  for (const row &r : rows) {
    w.title_height = r.title;
    SDL_Event dbl = button(w, SDL_MOUSEBUTTONDOWN, r.x, r.y, 2);
    EXPECT_EQ(wick_win_handle_event(&w, &dbl), r.consumed) << r.why;
  }
  wick_win_destroy(&w);
}

TEST_F(WickWindow, WindowEventsSetStateWithoutConsuming) {
  wick_window w;
  ASSERT_TRUE(wick_win_create(&w, "t", nullptr, 100, 100, false));
  Uint32 id = SDL_GetWindowID(w.sdl_window);
  // The event is made up and nothing is really minimised, so these checks cover only how the
  // record follows events.
  SDL_Event e = window_event(id, SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_FALSE(wick_win_handle_event(&w, &e));
  EXPECT_TRUE(w.minimized);
  e = window_event(id, SDL_WINDOWEVENT_MAXIMIZED);
  EXPECT_FALSE(wick_win_handle_event(&w, &e));
  // A maximise event also clears the minimised state, with no restore event in between.
  EXPECT_FALSE(w.minimized);
  EXPECT_TRUE(w.maximized);
  e = window_event(id, SDL_WINDOWEVENT_RESTORED);
  wick_win_handle_event(&w, &e);
  EXPECT_FALSE(w.maximized);
  // Set by hand to a non-zero value, so that the reset on leave can be seen.
  w.caption_hover = 3;
  e = window_event(id, SDL_WINDOWEVENT_LEAVE);
  wick_win_handle_event(&w, &e);
  EXPECT_EQ(w.caption_hover, 0);
  e = window_event(id + 100, SDL_WINDOWEVENT_CLOSE);  // another window's close
  wick_win_handle_event(&w, &e);
  EXPECT_FALSE(w.quit_requested);
  e = window_event(id, SDL_WINDOWEVENT_CLOSE);
  // Closing sets the flag and still returns false, so the caller sees the event too.
  EXPECT_FALSE(wick_win_handle_event(&w, &e));
  EXPECT_TRUE(w.quit_requested);

  // A fresh window is needed because w already has its quit flag set. SDL_QUIT carries no window
  // ID, so it has to be accepted without the ID match that other events need.
  wick_window q;
  ASSERT_TRUE(wick_win_create(&q, "q", nullptr, 100, 100, false));
  SDL_Event quit;
  std::memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  EXPECT_FALSE(wick_win_handle_event(&q, &quit));
  EXPECT_TRUE(q.quit_requested);
  wick_win_destroy(&q);
  wick_win_destroy(&w);
}

TEST_F(WickWindow, NodragKeepsTwentyFourAndDeadRecordsDoNothing) {
  wick_window w;
  ASSERT_TRUE(wick_win_create(&w, "t", nullptr, 100, 100, false));
  wick_rect rects[30];
  // Each rect stores its index as x, so the check below can tell that the first 24 were kept and
  // the last 6 dropped.
  for (int i = 0; i < 30; ++i) rects[i] = {(float)i, 0, 1, 1};
  wick_win_set_nodrag(&w, rects, 30);
  EXPECT_EQ(w.nodrag_count, 24);
  EXPECT_FLOAT_EQ(w.nodrag[23].x, 23);
  wick_win_destroy(&w);

  // A destroyed record: every call is a no-op.
  wick_win_set_nodrag(&w, rects, 3);
  // Destroying the window leaves the count as it was. A call that still worked would have changed
  // it to 3.
  EXPECT_EQ(w.nodrag_count, 24);
  SDL_Event e = window_event(1, SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(wick_win_handle_event(&w, &e));
  wick_win_show(&w);
  EXPECT_FALSE(w.shown);
  // Starting from 0 shows that the failing call does write -1 to the output.
  float x = 0, y = 0;
  EXPECT_FALSE(wick_win_mouse(&w, &x, &y));
  EXPECT_EQ(x, -1);
  EXPECT_FALSE(wick_win_mouse(nullptr, &x, &y));
  wick_win_present(nullptr);
  // With no window the answer is true, so a loop that waits for this call isn't held up.
  EXPECT_TRUE(wick_win_frame_due(nullptr));
}

TEST_F(WickWindow, ShowFirstOnceThenHideAndShow) {
  wick_window w;
  ASSERT_TRUE(wick_win_create(&w, "t", nullptr, 480, 320, true));
  EXPECT_FALSE(w.shown);
  // Size, scale and caption layout are already filled in by creation, before the window is first
  // shown, so layout code can rely on them from the start.
  EXPECT_GT(w.pixel_w, 0);
  EXPECT_FLOAT_EQ(w.width, (float)w.pixel_w / w.dpi_scale);
  // The same 35-unit offset and top of 11 as in the caption test, measured from the logical width
  // rather than from pixel_w.
  EXPECT_FLOAT_EQ(w.caption_rects[2].x, w.width - 35);
  EXPECT_FLOAT_EQ(w.caption_rects[2].y, 11);
  wick_win_show_first(&w);
  EXPECT_TRUE(w.shown);
  wick_win_hide(&w);
  EXPECT_TRUE(w.hidden);
  // The record's own flag could be set without hiding anything, so SDL's flag is checked as well.
  EXPECT_TRUE(SDL_GetWindowFlags(w.sdl_window) & SDL_WINDOW_HIDDEN);
  wick_win_show(&w);
  EXPECT_FALSE(w.hidden);
  EXPECT_TRUE(w.shown);
  wick_win_destroy(&w);
}
