// Page host round trips and screencast rate against real headless Chromium.
//   BM_execute_script_host: webview_execute_script -> engine -> wake event -> ring, through the
//                           SDL event drain as the main loop runs it
//   BM_evaluate_raw:        Runtime.evaluate over the same pipe, waited for on the link directly
//   BM_screencast_fps:      frames decoded into the page texture per second while a page animates
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "platform/plat_engine.h"
#include "bench_pump.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char *kPage =
    "data:text/html,<title>bench</title><style>@keyframes s{from{transform:rotate(0)}to{transform:rotate(360deg)}}"
    "div{width:300px;height:300px;background:linear-gradient(red,blue);animation:s 1s linear infinite}</style><div></div>";

bool pump_until(bool (*cond)(void *), void *user, double limit = 60) {
  return bench_pump_until([&] { return cond(user); }, limit);
}

// One host for the whole run.
bool host_up() {
  static const std::string profile = (std::filesystem::temp_directory_path() / "wick-bench-profile").string();
  return bench_host_start(profile.c_str(), kPage);
}

void BM_execute_script_host(benchmark::State &st) {
  if (!host_up()) return st.SkipWithError("no engine");
  int id = 1;
  for (auto _ : st) {
    webview_execute_script(id, "1+1");
    struct ctx {
      int id;
      bool got;
    } c{id, false};
    pump_until(
        [](void *u) {
          auto *c = (ctx *)u;
          int rid;
          char *text;
          while (webview_pop_result(&rid, &text)) {
            c->got |= rid == c->id;
            free(text);
          }
          return c->got;
        },
        &c);
    ++id;
  }
}
BENCHMARK(BM_execute_script_host)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

struct raw_ctx {
  bool got;
};

void BM_evaluate_raw(benchmark::State &st) {
  if (!host_up()) return st.SkipWithError("no engine");
  // A second engine client on its own pipe would measure another pipe; this one shares the host's:
  // the raw call goes out on the agent session and is waited for on the link without SDL.
  plat_engine *e = webview_engine();
  int id = 100000;
  for (auto _ : st) {
    webview_call_cdp(id, "Runtime.evaluate", "{\"expression\":\"1+1\",\"returnByValue\":true}");
    bool got = false;
    while (!got) {
      plat_engine_wait(e, 0.05);
      plat_engine_pump(e);
      int rid;
      char *text;
      while (webview_pop_result(&rid, &text)) {
        got |= rid == id;
        free(text);
      }
    }
    ++id;
  }
}
// The engine answers on its own threads: the time to count is wall time (CPU time alone never
// reaches MinTime).
BENCHMARK(BM_evaluate_raw)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_screencast_fps(benchmark::State &st) {
  if (!host_up()) return st.SkipWithError("no engine");
  SDL_Window *w = SDL_CreateWindow("bench", 0, 0, 1280, 800, SDL_WINDOW_HIDDEN);
  SDL_Renderer *r = SDL_CreateRenderer(w, -1, 0);
  uint64_t frames = 0;
  double seconds = 0;
  for (auto _ : st) {
    uint64_t start = webview_frames_seen();
    uint32_t t0 = SDL_GetTicks();
    while (SDL_GetTicks() - t0 < 2000) {
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, 5)) {
        do webview_handle_event(&ev);
        while (SDL_PollEvent(&ev));
      }
      webview_tick();
      webview_draw(r);
      SDL_RenderPresent(r);
    }
    frames += webview_frames_seen() - start;
    seconds += (SDL_GetTicks() - t0) / 1000.0;
  }
  st.counters["fps"] = seconds > 0 ? frames / seconds : 0;
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
}
BENCHMARK(BM_screencast_fps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
