// Caption glyphs, hover fills and the window chrome, drawn on SDL's software renderer.
#include "kit/draw/wick_caption.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_window.h"

namespace {

// A black surface with a software renderer and a painter on it. Tests draw through the painter and
// then read the surface's memory directly, so colours can be compared exactly.
struct canvas {
  SDL_Surface *surface;
  SDL_Renderer *renderer;
  wick_painter *p;
  canvas(int w, int h) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    p = wick_draw_create(renderer);
  }
  // Reverse order of creation: the painter uses the renderer, and the renderer draws into the
  // surface.
  ~canvas() {
    wick_draw_destroy(p);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // The pitch is in bytes and may include padding, so it is divided by 4 to step in whole pixels.
  // Coordinates are not checked.
  Uint32 at(int x, int y) const { return ((const Uint32 *)surface->pixels)[y * (surface->pitch / 4) + x]; }
  // Exact match, alpha included: a blended edge pixel does not count, so a blurred glyph fails the
  // totals.
  int count(Uint32 argb) const {
    int n = 0;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x) n += at(x, y) == argb;
    return n;
  }
};

}  // namespace

TEST(WickCaptionDraw, GlyphShapesAtSizeEleven) {
  struct row {
    int glyph;
    bool restore;
    // Areas worked out by hand: the 11 x 9 frame is 99 less a 7 x 5 hole, 64. The 8 x 7 front
    // frame is 56 less 4 x 3, 44, which leaves 26 for the back bars.
    int pixels;
    const char *why;
  } rows[] = {
      {WICK_CAPTION_MINIMIZE, false, 22, "an 11 x 2 bar"},
      {WICK_CAPTION_MAXIMIZE, false, 64, "an 11 x 9 frame two thick"},
      {WICK_CAPTION_MAXIMIZE, true, 70, "back frame bars (sharing one 2 x 2 corner) and an 8 x 7 front frame"},
      {WICK_CAPTION_CLOSE, false, 44, "eleven 2 x 2 squares"},
  };
  wick_color white = {1, 1, 1, 1};
  for (const row &r : rows) {
    // A new canvas for each row, or the counts would add up.
    canvas c(40, 40);
    wick_draw_begin(c.p, 0, 0, 1);
    wick_caption_glyph(c.p, r.glyph, 20, 20, 11, &white, r.restore);
    wick_draw_end(c.p);
    EXPECT_EQ(c.count(0xffffffffu), r.pixels) << r.why;
  }
  // Size 22 doubles every length.
  canvas c(60, 60);
  wick_draw_begin(c.p, 0, 0, 1);
  wick_caption_glyph(c.p, WICK_CAPTION_CLOSE, 30, 30, 22, &white, false);
  wick_draw_end(c.p);
  // Twice the length in both directions is four times the area, 176 pixels.
  EXPECT_EQ(c.count(0xffffffffu), 44 * 4);
}

TEST(WickCaptionDraw, HoverFillsAndRegistersClickableRegions) {
  canvas c(200, 60);
  wick_caption cap;
  wick_caption_reset(&cap);
  wick_caption_layout(&cap, 200, 11);
  cap.hover[2] = 1;  // close fully hovered
  wick_caption_style st;
  wick_caption_style_default(&st);
  wick_hit_select_window(nullptr);
  // Drawing registers the regions, so it has to happen between begin and end; the queries below
  // come after the end.
  wick_hit_begin(200, 60, 0, true);
  wick_draw_begin(c.p, 0, 0, 1);
  wick_caption_draw(c.p, &cap, &st);
  wick_draw_end(c.p);
  wick_hit_end();

  // The close fill is the base blended 80% toward the close colour.
  auto byte = [](float v) { return (Uint32)(v * 255 + 0.5f); };
  // With a base of 0.1 and a close colour of 0.9, 80% of the way is 0.74, which rounds to byte
  // 189.
  wick_color f = st.fill, h = st.hover_close;
  Uint32 want = 0xff000000u | byte(f.r + (h.r - f.r) * 0.8f) << 16 | byte(f.g + (h.g - f.g) * 0.8f) << 8 |
                byte(f.b + (h.b - f.b) * 0.8f);
  Uint32 got = c.at((int)cap.rects[2].x + 1, (int)cap.rects[2].y + 1);
  // Channels are compared one by one, with a tolerance of 1 for rounding in the blend.
  for (int sh : {0, 8, 16}) EXPECT_NEAR((int)((got >> sh) & 255), (int)((want >> sh) & 255), 1);
  EXPECT_EQ(c.at((int)cap.rects[0].x + 1, (int)cap.rects[0].y + 1), 0xff000000u) << "unhovered: no fill";

  // Registered this frame, answered from the published list.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(wick_hit_kind_at(cap.rects[i].x + 15, cap.rects[i].y + 11, nullptr), WICK_HIT_CLICK);
  }
  EXPECT_EQ(wick_hit_kind_at(10, 10, nullptr), WICK_HIT_DEFAULT);
}

TEST(WickCaptionDraw, ChromeOutlinesAndTakesCaptionClicks) {
  SDL_Init(SDL_INIT_VIDEO);
  SDL_GL_LoadLibrary(nullptr);  // kept loaded for the leak check, as in the other window tests
  wick_window w;
  ASSERT_TRUE(wick_win_create(&w, "chrome", nullptr, 100, 100, false));
  SDL_SetWindowSize(w.sdl_window, 300, 200);
  // Brings the window's stored sizes up to date after the resize; the outline checks below rely on
  // 300 x 200.
  wick_win_refresh(&w);
  ASSERT_EQ(w.pixel_w, 300);
  EXPECT_FALSE(w.has_chrome);
  w.focused = true;
  w.reduce_motion = true;  // jump to the focused outline colour

  canvas c(300, 200);
  wick_draw_begin(c.p, 0, 0, w.dpi_scale);
  // The chrome takes its geometry from the window but is painted on the canvas, where its pixels
  // can be read. The pointer is 20 in from the right edge, over the close button.
  wick_win_draw_chrome(c.p, &w, nullptr, w.width - 20, 20, 1.0f / 60);
  wick_draw_end(c.p);
  EXPECT_TRUE(w.has_chrome);
  EXPECT_FLOAT_EQ(w.outline_focus, 1);
  EXPECT_EQ(w.caption_hover, WICK_CAPTION_CLOSE);
  EXPECT_NE(c.at(150, 0), 0xff000000u) << "outline on the top edge";
  EXPECT_NE(c.at(0, 100), 0xff000000u) << "outline on the left edge";
  EXPECT_EQ(c.at(150, 100), 0xff000000u) << "nothing inside";

  // Maximised: no outline.
  canvas m(300, 200);
  w.maximized = true;
  wick_draw_begin(m.p, 0, 0, w.dpi_scale);
  wick_win_draw_chrome(m.p, &w, nullptr, -1, -1, 1.0f / 60);
  wick_draw_end(m.p);
  EXPECT_EQ(m.at(150, 0), 0xff000000u);
  // The hover left by the previous draw has to be cleared, not kept.
  EXPECT_EQ(w.caption_hover, 0) << "pointer outside";
  wick_win_destroy(&w);
}
