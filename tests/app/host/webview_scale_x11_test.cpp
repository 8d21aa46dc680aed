// The page at the window's scale and zoomed, against real headless Chromium on the X display: the
// drawn page fills the view, presses land on what is drawn under them, and the zoom changes the
// page's layout per site.
#include "app/host/webview.h"
#include "platform/plat_display.h"
#include "platform/plat_engine.h"
#include "test_http_server.h"
#include "test_support.h"
#include "test_webview.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kViewW = 400, kViewH = 300;

// Red 40 x 40 at the top-left, blue 40 x 40 at the bottom-right, white between; the last press and
// the keys the page saw, for script to read.
const char kPage[] =
    "<!doctype html><title>S</title><style>html,body{margin:0;height:100%;background:#fff}"
    "div{position:absolute;width:40px;height:40px}#a{left:0;top:0;background:#f00}"
    "#b{right:0;bottom:0;background:#00f}input{position:absolute;left:0;bottom:0}</style>"
    "<div id=a></div><div id=b></div><input id=i>"
    "<script>window.press='';addEventListener('mousedown',e=>press=e.clientX+','+e.clientY);"
    "window.keys=[];addEventListener('keydown',e=>keys.push(e.key))</script>";

struct scale_fixture : ::testing::Test {
  test_temp_dir dir;
  test_http_server http;
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) GTEST_SKIP() << "needs the x11 video driver";
    window = SDL_CreateWindow("scale", 0, 0, kViewW, kViewH, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    plat_display_started();  // the display's drivers stay loaded, so the leak check can name their memory
    http.route_html("/", kPage);
    http.route_html("/other", kPage);
  }
  void TearDown() override {
    webview_shutdown();
    int id;
    char *text;
    while (webview_pop_result(&id, &text)) free(text);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }

  // engine_scale: the scale the engine draws at (0: the view's); view_scale: the window's.
  void start(float engine_scale, float view_scale) {
    plat_engine_config cfg;
    cfg.use_broker = false;
    cfg.device_scale = engine_scale;
    cfg.extra_args = {"--mute-audio", "--host-resolver-rules=MAP *.test 127.0.0.1"};
    webview_set_engine_config(&cfg);
    webview_set_scale(view_scale);
    webview_set_bounds(0, 0, kViewW, kViewH);
    ASSERT_TRUE(webview_start(window, dir.file("profile").c_str(), nullptr, true, true, false));
    ASSERT_TRUE(test_webview_pump_until([] { return webview_get_state()->ready || webview_get_state()->failed; }));
    ASSERT_TRUE(webview_get_state()->ready) << webview_get_state()->message;
  }

  void load(const std::string &url) {
    int before = webview_completed_navigations();
    webview_navigate(url.c_str());
    ASSERT_TRUE(test_webview_pump_until([&] {
      return webview_completed_navigations() > before && !webview_get_state()->loading && url == webview_get_state()->url;
    })) << url;
  }

  std::string eval(const char *script) {
    static int next = 1;
    int id = next++;
    webview_execute_script(id, script);
    std::string out = "<no answer>";
    test_webview_pump_until([&] {
      int rid;
      char *text;
      bool got = false;
      while (webview_pop_result(&rid, &text)) {
        if (rid == id) {
          out = text;
          got = true;
        }
        free(text);
      }
      return got;
    });
    return out;
  }

  // The colour drawn at a device pixel of the view, as 0xRRGGBB.
  uint32_t drawn_at(int x, int y) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    webview_draw(renderer);
    SDL_Rect px{x, y, 1, 1};
    uint32_t argb = 0;
    SDL_RenderReadPixels(renderer, &px, SDL_PIXELFORMAT_ARGB8888, &argb, 4);
    return argb & 0xFFFFFF;
  }

  // Close enough to a pure colour (the frames are JPEG).
  static bool near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
      int a = (int)((got >> shift) & 0xFF), b = (int)((want >> shift) & 0xFF);
      if (std::abs(a - b) > 40) return false;
    }
    return true;
  }

  // Waits until the frame drawn shows the page's corners at the edges of the view: red inside the
  // top-left, blue inside the bottom-right, white just outside each square.
  bool fills_view(float scale) {
    int edge = (int)(40 * scale);
    return test_webview_pump_until([&] {
      return near(drawn_at(2, 2), 0xFF0000) && near(drawn_at(kViewW - 3, kViewH - 3), 0x0000FF) &&
             near(drawn_at(edge + 4, edge + 4), 0xFFFFFF) &&
             near(drawn_at(kViewW - edge - 5, kViewH - edge - 5), 0xFFFFFF);
    }, 20);
  }

  // A press at a device pixel of the view, as SDL delivers it; answers where the page saw it.
  std::string press_at(int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = SDL_GetWindowID(window);
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    EXPECT_TRUE(webview_page_input(&ev));
    ev.type = SDL_MOUSEBUTTONUP;
    webview_page_input(&ev);
    std::string got;
    test_webview_pump_until([&] { return (got = eval("press")) != "\"\""; }, 10);
    eval("press=''");
    return got;
  }

  std::string inner_width_after(const std::string &want) {
    std::string got;
    test_webview_pump_until([&] { return (got = eval("innerWidth")) == want; }, 10);
    return got;
  }
};

// The engine drawing at the window's scale, and one started by a window of another scale (a shared
// engine): the page fills the view either way, and a press lands on the CSS pixel drawn there.
TEST_F(scale_fixture, page_fills_the_view_and_presses_land_where_drawn) {
  struct {
    float engine, view;
  } cases[] = {{0, 2}, {1, 2}, {0, 1}};
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "engine " << c.engine << " view " << c.view);
    start(c.engine, c.view);
    if (HasFatalFailure()) return;
    load(http.url("/"));
    EXPECT_EQ(eval("innerWidth + 'x' + innerHeight + '@' + devicePixelRatio"),
              "\"" + std::to_string((int)(kViewW / c.view)) + "x" + std::to_string((int)(kViewH / c.view)) + "@" +
                  (c.view == 2 ? "2" : "1") + "\"");
    EXPECT_TRUE(fills_view(c.view));
    EXPECT_EQ(press_at(300, 200), "\"" + std::to_string((int)(300 / c.view)) + "," + std::to_string((int)(200 / c.view)) + "\"");
    webview_shutdown();
  }
}

// Ctrl+plus, Ctrl+wheel and Ctrl+0 zoom the page on top of the window's scale; the zoom stays with
// its site while another site keeps 100 %, and presses still land where drawn.
TEST_F(scale_fixture, zoom_changes_layout_per_site_and_keeps_presses_right) {
  start(0, 2);
  if (HasFatalFailure()) return;
  webview_focus();
  std::string a = http.url("/", "a.test"), b = http.url("/other", "b.test");
  load(a);
  EXPECT_EQ(inner_width_after("200"), "200");

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_EQUALS;
  key.key.keysym.sym = SDLK_EQUALS;
  key.key.keysym.mod = KMOD_LCTRL;
  EXPECT_TRUE(webview_page_input(&key));  // 110 %
  EXPECT_FLOAT_EQ(webview_zoom(), 1.1f);
  // The text SDL makes of Ctrl+= never reaches the page's field.
  eval("document.getElementById('i').focus(); 1");
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  snprintf(typed.text.text, sizeof typed.text.text, "%s", "=");
  SDL_SetModState(KMOD_LCTRL);
  EXPECT_TRUE(webview_page_input(&typed));
  SDL_SetModState(KMOD_NONE);
  EXPECT_EQ(eval("document.activeElement.id + '=' + document.getElementById('i').value"), "\"i=\"");
  EXPECT_EQ(inner_width_after("182"), "182");  // 400 / (2 x 1.1)
  EXPECT_TRUE(fills_view(2.2f));
  EXPECT_EQ(press_at(220, 110), "\"100,50\"");

  load(b);
  EXPECT_FLOAT_EQ(webview_zoom(), 1.f);
  EXPECT_EQ(inner_width_after("200"), "200");
  load(a);
  EXPECT_FLOAT_EQ(webview_zoom(), 1.1f);
  EXPECT_EQ(inner_width_after("182"), "182");

  // Ctrl+wheel: two notches down from 110 %, to 90 %.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = SDL_GetWindowID(window);
  wheel.wheel.preciseY = -1;
  wheel.wheel.y = -1;
  SDL_SetModState(KMOD_LCTRL);
  EXPECT_TRUE(webview_page_input(&wheel));
  EXPECT_TRUE(webview_page_input(&wheel));
  SDL_SetModState(KMOD_NONE);
  EXPECT_FLOAT_EQ(webview_zoom(), 0.9f);
  EXPECT_EQ(inner_width_after("222"), "222");  // 400 / 1.8

  key.key.keysym.scancode = SDL_SCANCODE_0;
  key.key.keysym.sym = SDLK_0;
  EXPECT_TRUE(webview_page_input(&key));
  EXPECT_FLOAT_EQ(webview_zoom(), 1.f);
  EXPECT_EQ(inner_width_after("200"), "200");
  EXPECT_EQ(eval("keys.length"), "0");  // the zoom keys are the browser's
}

}  // namespace
