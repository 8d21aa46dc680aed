// The page host recovering from engine faults, against real headless Chromium: a renderer, the
// engine or the broker killed, the engine or the broker stopped, a page that spins, a page closed.
// After each, a navigation must show the page.
#include "app/host/webview.h"
#include "app/host/webview_dialogs.h"
#include "app/host/webview_recover.h"
#include "platform/plat_engine.h"
#include "platform/plat_engine_broker.h"
#include "test_http_server.h"
#include "test_procs.h"
#include "test_support.h"
#include "test_webview.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Breaks a running page host with signals or with a page that never returns, then checks that it
// shows a page again. SetUp serves small pages over local HTTP, and a test calls start() once any
// extra routes are added. The usual path is then a signal through signal_all(), a wait until
// faulted() sees the expected message, and a navigation confirmed by shows(). The bool parameter
// picks how the engine is run: true goes through the broker, false does without it.
struct recover_fixture : ::testing::TestWithParam<bool> {
  test_temp_dir dir;
  test_http_server http;
  std::string profile;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    profile = dir.file("profile");
    // p + 1 skips the slash, so "/a" gets "a" as both title and body text, the two things shows()
    // compares.
    for (const char *p : {"/a", "/b"})
      http.route_html(p, std::string("<!doctype html><title>") + (p + 1) + "</title><body>" + (p + 1) + "</body>");
    // Spins once loaded, so the navigation itself completes first.
    http.route_html("/spin", "<!doctype html><title>spin</title><script>onload=function(){setTimeout(function(){for(;;){}},200)}</script>");
  }
  void TearDown() override {
    // A test that fails midway can leave processes stopped, and a stopped process acts on nothing
    // but SIGKILL. They are woken before shutdown; SIGCONT does nothing to one already running.
    for (int pid : engine_pids()) kill(pid, SIGCONT);
    for (int pid : broker_pids()) kill(pid, SIGCONT);
    webview_shutdown();
    // Popped results belong to the caller, so those no test collected are freed here.
    int id;
    char *text;
    while (webview_pop_result(&id, &text)) free(text);
    SDL_Quit();
  }

  bool broker() const { return GetParam(); }

  void start() {
    plat_engine_config cfg;
    cfg.use_broker = broker();
    cfg.broker_exe = std::string(WICK_BIN_DIR) + "/" PLAT_ENGINE_BROKER_EXE;
    cfg.download_dir = dir.file("downloads");
    cfg.extra_args = {"--mute-audio"};
    webview_set_engine_config(&cfg);
    webview_set_bounds(0, 0, 400, 300);
    ASSERT_TRUE(webview_start(nullptr, profile.c_str(), http.url("/a").c_str(), true, true, false));
    ASSERT_TRUE(shows("a"));
  }

  // The trailing space makes the profile path end there, so a longer path that merely begins with
  // it does not match.
  std::vector<int> broker_pids() { return test_find_processes({"--engine-broker", profile + " "}); }
  // Chromium's child processes carry a --type= switch and its main process does not, so dropping
  // those leaves the main one.
  std::vector<int> engine_pids() {
    std::vector<int> out;
    for (int pid : test_find_processes({"--remote-debugging-pipe", "--user-data-dir=" + profile}))
      if (test_cmdline(pid).find("--type=") == std::string::npos) out.push_back(pid);
    return out;
  }
  std::vector<int> renderer_pids() {
    std::vector<int> out;
    for (int engine : engine_pids())
      for (int pid : test_descendants(engine))
        if (test_cmdline(pid).find("--type=renderer") != std::string::npos) out.push_back(pid);
    return out;
  }
  // An empty list fails here at once; otherwise nothing would be signalled and the later wait for
  // a fault would time out without saying why.
  void signal_all(const std::vector<int> &pids, int sig) {
    ASSERT_FALSE(pids.empty());
    for (int pid : pids) kill(pid, sig);
  }

  // What the host shows, for failure messages.
  static std::string message() {
    const webview_state *s = webview_get_state();
    return std::string(s->message) + " [" + webview_fault_hint() + "] url=" + s->url + " title=" + s->title +
           " ready=" + std::to_string(s->ready) + " loading=" + std::to_string(s->loading);
  }
  static bool faulted(const char *msg) { return webview_get_state()->failed && std::string(webview_get_state()->message) == msg; }

  static std::string result_of(int id) { return test_webview_result(id); }

  // The page with this title is on show: loaded, answering scripts, and drawing new frames.
  bool shows(const std::string &title) {
    // The title counts only together with the flags, so a matching title on a failed or still
    // loading page is not accepted.
    bool loaded = test_webview_pump_until([&] {
      const webview_state *s = webview_get_state();
      return s->ready && !s->failed && !s->loading && title == s->title;
    });
    if (!loaded) return false;
    // Static, so ids keep rising across tests and a late answer to an earlier call is not taken
    // for this one. Starting at 500 keeps clear of the fixed ids 41 to 43 used below.
    static int next = 500;
    int id = next++;
    webview_execute_script(id, "document.body.textContent");
    // Results come back as JSON, so the text a arrives with its quotes.
    if (result_of(id) != "\"" + title + "\"") return false;
    // Read before the repaint is asked for, so the frame it causes counts as new. Id 500 gives
    // rgb(0,244,0) and id 501 gives rgb(0,245,0).
    uint64_t frames = webview_frames_seen();
    // A colour this page has not had yet, so the engine must draw a new frame.
    std::string paint = "document.body.style.background='rgb(0," + std::to_string(id % 256) + ",0)'";
    webview_execute_script(-1, paint.c_str());
    return test_webview_pump_until([&] { return webview_frames_seen() > frames; });
  }
};

TEST_P(recover_fixture, a_killed_renderer_comes_back_on_navigation_reload_or_try_again) {
  start();
  struct { const char *how; } cases[] = {{"navigate"}, {"reload"}, {"try again"}};
  for (auto &c : cases) {
    // The first round crashes /a and navigates to /b. The other two crash /b and name no address,
    // so seeing "b" again shows the address outlived the renderer.
    signal_all(renderer_pids(), SIGKILL);
    ASSERT_TRUE(test_webview_pump_until([] { return faulted("PAGE CRASHED"); })) << c.how << ": " << message();
    EXPECT_STRNE(webview_fault_hint(), "");
    EXPECT_FALSE(webview_get_state()->ready);
    std::string how = c.how;
    if (how == "navigate") webview_navigate(http.url("/b").c_str());
    else if (how == "reload") webview_reload();
    else webview_try_again();
    ASSERT_TRUE(shows("b")) << c.how << ": " << message();
    EXPECT_STREQ(webview_fault_hint(), "");
  }
}

// A question the crashed page was asking goes with it: the next page's own is shown and answered.
TEST_P(recover_fixture, a_crashed_pages_question_never_blocks_the_next_pages) {
  http.route_html("/ask1", "<!doctype html><title>ask1</title><script>onload=function(){alert('one')}</script>");
  http.route_html("/ask2", "<!doctype html><title>ask2</title><script>onload=function(){document.title=confirm('two')?'yes':'no'}</script>");
  start();
  webview_navigate(http.url("/ask1").c_str());
  ASSERT_TRUE(test_webview_pump_until([] { return webview_prompt_shown()->kind != WEBVIEW_PROMPT_NONE; })) << message();
  EXPECT_STREQ(webview_prompt_shown()->message, "one");
  // alert() holds the page's script until it is answered, so the renderer dies with the question
  // still open.
  signal_all(renderer_pids(), SIGKILL);
  ASSERT_TRUE(test_webview_pump_until([] { return faulted("PAGE CRASHED"); })) << message();
  webview_navigate(http.url("/ask2").c_str());
  // Waits for the text "two", since a prompt of any kind could still be the first page's.
  ASSERT_TRUE(test_webview_pump_until([] {
    const webview_prompt *p = webview_prompt_shown();
    return p->kind != WEBVIEW_PROMPT_NONE && std::string(p->message) == "two";
  })) << message();
  // Accepting makes confirm() return true, which the page turns into the title "yes".
  webview_prompt_answer(true, "");
  EXPECT_TRUE(test_webview_pump_until([] { return std::string(webview_get_state()->title) == "yes"; })) << message();
}

TEST_P(recover_fixture, a_killed_engine_starts_again_at_its_address) {
  start();
  // Moves off the start page first, so coming back at /b cannot be mistaken for a plain restart at
  // /a.
  webview_navigate(http.url("/b").c_str());
  ASSERT_TRUE(shows("b"));
  signal_all(engine_pids(), SIGKILL);
  ASSERT_TRUE(test_webview_pump_until([] { return faulted("PAGE ENGINE LOST"); })) << message();
  // Back without being asked, at the address it had; then it navigates as ever.
  ASSERT_TRUE(shows("b")) << message();
  webview_navigate(http.url("/a").c_str());
  ASSERT_TRUE(shows("a")) << message();
}

TEST_P(recover_fixture, a_killed_broker_starts_again_at_its_address) {
  // Without a broker there is no process to find, and signal_all() would fail on the empty list.
  if (!broker()) GTEST_SKIP() << "no broker in this mode";
  start();
  signal_all(broker_pids(), SIGKILL);
  ASSERT_TRUE(test_webview_pump_until([] { return faulted("PAGE ENGINE LOST"); })) << message();
  ASSERT_TRUE(shows("a")) << message();
  webview_navigate(http.url("/b").c_str());
  ASSERT_TRUE(shows("b")) << message();
}

TEST_P(recover_fixture, a_stopped_engine_never_blocks_the_window_and_recovers) {
  start();
  for (const char *then : {"continue", "kill"}) {
    // Stops the process at the other end of the host's connection: the broker if there is one,
    // otherwise the engine.
    signal_all(broker() ? broker_pids() : engine_pids(), SIGSTOP);
    // Far more than the pipe or socket can hold: every call returns at once all the same.
    std::string big = "/*" + std::string(256 * 1024, 'x') + "*/0";
    // Each script is just over 256 KiB, so 64 of them come to about 16 MiB.
    for (int i = 0; i < 64; ++i) webview_execute_script(-1, big.c_str());
    // x runs from 0 to 399 five times with y at 100, inside the 400 by 300 bounds set in start().
    for (int i = 0; i < 2000; ++i) {
      SDL_Event ev{};
      ev.type = SDL_MOUSEMOTION;
      ev.motion.x = i % 400;
      ev.motion.y = 100;
      webview_page_input(&ev);
    }
    ASSERT_TRUE(test_webview_pump_until([] { return faulted("PAGE ENGINE NOT ANSWERING"); })) << then << ": " << message();
    if (std::string(then) == "continue") {
      signal_all(broker() ? broker_pids() : engine_pids(), SIGCONT);
      // Once the process runs again the fault must clear by itself, before any navigation.
      ASSERT_TRUE(test_webview_pump_until([] { return !webview_get_state()->failed; })) << message();
    } else {
      // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
      signal_all(broker() ? broker_pids() : engine_pids(), SIGKILL);
    }
    // Each round goes to the page not on show: from a to b after "continue", then from b to a
    // after "kill".
    webview_navigate(http.url(then[0] == 'c' ? "/b" : "/a").c_str());
    ASSERT_TRUE(shows(then[0] == 'c' ? "b" : "a")) << then << ": " << message();
  }
}

TEST_P(recover_fixture, a_spinning_page_is_replaced_by_the_next_navigation) {
  start();
  webview_navigate(http.url("/spin").c_str());
  ASSERT_TRUE(test_webview_pump_until([] { return faulted("PAGE NOT ANSWERING"); })) << message();
  // Page tools answer at once rather than wait on it.
  webview_execute_script(41, "1+1");
  // A working page would give 2; null shows that the script was not run.
  EXPECT_EQ(result_of(41), "null");
  webview_call_cdp(42, "Runtime.evaluate", "{\"expression\":\"1\"}");
  EXPECT_EQ(result_of(42), "{\"error\":\"no page\"}");
  webview_navigate(http.url("/b").c_str());
  ASSERT_TRUE(shows("b")) << message();
  // A navigation asked for while the page is freshly stuck is not lost either.
  webview_navigate(http.url("/spin").c_str());
  ASSERT_TRUE(test_webview_pump_until([] {
    return std::string(webview_get_state()->title) == "spin" && !webview_get_state()->loading;
  }));
  // The loop starts 200 ms after load, so after 600 ms the page is stuck. This blocks the thread
  // without waiting for a fault message, unlike the first half of the test.
  SDL_Delay(600);
  webview_navigate(http.url("/a").c_str());
  ASSERT_TRUE(shows("a")) << message();
}

TEST_P(recover_fixture, agents_cannot_close_or_crash_the_page) {
  start();
  for (const char *m : {"Page.close", "Page.crash", "Target.closeTarget"}) {
    webview_call_cdp(43, m, "{}");
    EXPECT_EQ(result_of(43), "{\"error\":\"refused\"}") << m;
  }
  // The refusals alone would not prove the page survived, so it must still answer and draw.
  ASSERT_TRUE(shows("a")) << message();
}

// The lambda names the two runs, so a failure reads as broker or own_engine instead of an index.
INSTANTIATE_TEST_SUITE_P(engine, recover_fixture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "broker" : "own_engine"; });

}  // namespace
