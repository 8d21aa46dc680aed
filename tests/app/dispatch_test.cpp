// The command dispatcher: (command, arguments) -> exact answers, every answer valid JSON.
#include "app/app_state.h"
#include "app/bookmarks.h"
#include "app/dispatch.h"
#include "app/history.h"
#include "app/host/blocklist.h"
#include "app/session.h"
#include "app/settings.h"
#include "kit/services/wick_ctl.h"
#include "kit/ui/wick_json.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// The run hook captures nothing, so it leaves the arguments it was given here for the test to
// compare.
std::string g_run_args;
// The quote and the control byte cannot stand raw in a JSON string, and neither can the tab in the
// title below. StateAnswer checks what becomes of each.
const char *g_url = "https://example.org/a\"b\x01";
const char *g_title = "Tab\there";

// The commands work on process-wide state, so SetUp gives each test its own files and puts the
// globals back to known values. Without that, a test would depend on those that ran before it.
struct DispatchTest : ::testing::Test {
  test_temp_dir dir;
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    // The paths must be set before the loads below, or the lists would be read from wherever the
    // previous test pointed them.
    history_set_path(dir.file("history.jsonl"));
    bookmarks_set_path(dir.file("bookmarks.json"));
    blocklist_set_path(dir.file("block.txt"));
    blocklist_load(true);
    history_load();
    bookmarks_load();
    settings_init();
    // These resets matter: StateAnswer leaves the private flag on, Table ends with app.quit
    // clearing app_running, and LibraryWithAPanel leaves the library saved as open.
    app_private = false;
    app_running = true;
    g_session.library_open = false;
    g_session.library_tab = 0;
    g_session.saved_scope = 0;
    dispatch_set_hooks(nullptr);
  }
  void TearDown() override { dispatch_set_hooks(nullptr); }
  // Sends one command and checks that the answer is a JSON object before handing it back, so each
  // caller gets that check as well. The answer is copied into a string because buf is gone after
  // the return. EXPECT is used since ASSERT cannot stand in a function that returns a value.
  std::string run(const char *name, const char *args = "{}", size_t cap = 32768) {
    std::string buf(cap, '\0');
    std::string a = app_dispatch(name, args, buf.data(), cap);
    wick_json_value v;
    EXPECT_TRUE(wick_json_parse(a.data(), a.size(), &v, nullptr, 0)) << name << ": " << a;
    EXPECT_EQ(v.type, WICK_JSON_OBJECT) << name;
    return a;
  }
  // Installs hooks for a window with a page: a status, a current page and a runner for two
  // commands. Tests that don't call it see the dispatcher without a window.
  static void hooks_with_page() {
    dispatch_hooks h{};
    h.status = [](dispatch_status *s, void *) {
      s->url = g_url;
      s->title = g_title;
      s->ready = true;
      s->zelk = "live";
      s->fizzet_line = "He said \"no\".";
    };
    h.page = [](char *url, size_t uc, char *title, size_t tc, void *) {
      snprintf(url, uc, "https://example.org/page");
      snprintf(title, tc, "Page");
      return true;
    };
    h.run = [](const char *name, const char *args, char *out, size_t cap, void *) {
      // strcmp gives zero on a match, so the condition holds only when the name is neither of the
      // two. Returning false then leaves the command untaken.
      if (strcmp(name, "cursor.test") && strcmp(name, "navigate")) return false;
      g_run_args = args;
      snprintf(out, cap, "{\"ok\":true}");
      return true;
    };
    dispatch_set_hooks(&h);
  }
};

TEST_F(DispatchTest, DescribeListsEveryFunction) {
  std::string d = run("describe");
  wick_json_value root, fns, el, k, v;
  ASSERT_TRUE(wick_json_parse(d.data(), d.size(), &root, nullptr, 0));
  wick_json_iter it;
  wick_json_iter_init(&it, &root);
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, "functions")) fns = v;
  int count = 0, destructive = 0;
  wick_json_iter_init(&it, &fns);
  while (wick_json_next_element(&it, &el)) {
    count++;
    // The comparison adds 0 or 1. It searches the element's raw text, so it depends on the answer
    // having no space after the colon.
    destructive += std::string(el.start, el.len).find("\"destructive\":true") != std::string::npos;
  }
  // The totals are exact: adding or removing a described command, or changing its destructive
  // flag, means updating them here.
  EXPECT_EQ(count, 51);
  EXPECT_EQ(destructive, 4);
  // Both kinds are answered by the dispatcher, as Table and HooksGetCheckedArguments show, but are
  // kept out of the description.
  EXPECT_EQ(d.find("\"instance."), std::string::npos);
  EXPECT_EQ(d.find("cursor.test"), std::string::npos);
  EXPECT_NE(d.find(R"({"id":"back","does":"Back one page."})"), std::string::npos);
  EXPECT_NE(d.find(R"("params":{"mode":"wave | fft"})"), std::string::npos);
}

TEST_F(DispatchTest, StateAnswer) {
  // Without hooks the answer is made of defaults. It is compared as a whole, so a key that is
  // renamed, moved or added fails here.
  EXPECT_EQ(run("state"),
            R"({"ok":true,"url":"","title":"","loading":false,"can_back":false,"can_forward":false,"bar":false,)"
            R"("ready":false,"vantrel":false,"fetching":false,"zelk":"off","is_vantrel":false,"cursor":"away",)"
            R"("page_cursor":0,"link_scope":"wave","private":false,"private_profile":false,"library":"closed",)"
            R"("error":"","http":0,"fizzet_line":"","fizzet_speaking":false,"fizzet_word":-1})");
  hooks_with_page();
  std::string s = run("state");
  EXPECT_NE(s.find(R"("url":"https://example.org/a\"b\u0001","title":"Tabhere")"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("fizzet_line":"He said \"no\".")"), std::string::npos);
  EXPECT_NE(s.find(R"("zelk":"live")"), std::string::npos);
  app_private = true;  // a private window's page stays in the window
  s = run("state");
  EXPECT_NE(s.find(R"({"ok":true,"url":"","title":"",)"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("private":true)"), std::string::npos);
  char small[100];
  // A hundred bytes cannot hold even the empty state. The answer is then replaced by a short
  // error, never cut in the middle, which would be broken JSON.
  EXPECT_STREQ(app_dispatch("state", "{}", small, sizeof small), R"({"ok":false,"error":"too long"})");
}

TEST_F(DispatchTest, Table) {
  struct row {
    const char *name, *args, *answer;
  };
  // The rows share state and must keep their order. The scope is set to fft, read back with no
  // arguments, then falls to wave on an unknown mode; the bookmark is added, found already there,
  // then removed. A missing or empty url is reported before the lack of a hook, so only the third
  // navigate row reaches "not available".
  const row rows[] = {
      {"nothing.here", "{}", R"({"ok":false,"error":"unknown"})"},
      {"navigate", "{}", R"({"ok":false,"error":"url"})"},
      {"navigate", R"({"url":""})", R"({"ok":false,"error":"url"})"},
      {"navigate", R"({"url":"example.org"})", R"({"ok":false,"error":"not available"})"},
      {"media.play", "{}", R"({"ok":false,"error":"url"})"},
      {"fizzet.say", R"({"text":"hi"})", R"({"ok":false,"error":"not available"})"},
      {"instance.info", "{}", R"({"ok":false,"error":"private window"})"},  // no instance claimed
      {"vantrel.scope", R"({"mode":"FFT"})", R"({"ok":true,"link_scope":"fft"})"},
      {"vantrel.scope", "{}", R"({"ok":true,"link_scope":"fft"})"},
      {"vantrel.scope", R"({"mode":"other"})", R"({"ok":true,"link_scope":"wave"})"},
      {"library", R"({"tab":"HISTORY"})", R"({"ok":false,"error":"not available"})"},  // no panel
      {"bookmark.add", R"({"url":"https://example.org/","title":"Ex"})",
       R"({"ok":true,"added":true,"count":1,"url":"https://example.org/"})"},
      {"bookmark.add", R"({"url":"https://example.org/"})",
       R"({"ok":true,"added":false,"count":1,"url":"https://example.org/"})"},
      {"bookmark.remove", R"({"url":"https://example.org/"})",
       R"({"ok":true,"removed":true,"count":0,"url":"https://example.org/"})"},
      {"bookmark.add", "{}", R"({"ok":false,"error":"url"})"},  // no page without the hook
      {"block.nothing", "{}", R"({"ok":false,"error":"unknown"})"},
  };
  for (const row &r : rows) EXPECT_EQ(run(r.name, r.args), r.answer) << r.name << " " << r.args;
  // The library row failed for want of a panel, and a failed command must not change the saved
  // choice.
  EXPECT_FALSE(g_session.library_open);  // nothing saved as open
  // The prefix is 20 bytes, so with 580 letters the address is exactly 600 bytes. It gets the same
  // error as a missing one.
  std::string long_url = std::string(R"({"url":"https://example.org/)") + std::string(580, 'a') + "\"}";
  EXPECT_EQ(run("bookmark.add", long_url.c_str()), R"({"ok":false,"error":"url"})");
  EXPECT_NE(run("block.list").find("\"ok\":true"), std::string::npos);
  EXPECT_EQ(run("app.quit"), R"({"ok":true})");
  EXPECT_FALSE(app_running);
}

TEST_F(DispatchTest, LibraryWithAPanel) {
  dispatch_hooks h{};
  // The hook does nothing; having it set is what makes the library command available.
  h.library_changed = [](bool, int, void *) {};
  dispatch_set_hooks(&h);
  // The rows build on each other: an unknown tab keeps history, Close shuts the panel but
  // remembers the tab, and empty arguments open it there again.
  const char *const rows[][2] = {
      {R"({"tab":"HISTORY"})", R"({"ok":true,"open":true,"tab":"history"})"},
      {R"({"tab":"nonsense"})", R"({"ok":true,"open":true,"tab":"history"})"},
      {R"({"tab":"Close"})", R"({"ok":true,"open":false,"tab":"history"})"},
      {"{}", R"({"ok":true,"open":true,"tab":"history"})"},
  };
  for (const auto &r : rows) EXPECT_EQ(run("library", r[0]), r[1]) << r[0];
  EXPECT_TRUE(g_session.library_open);
  EXPECT_NE(run("state").find(R"("library":"history")"), std::string::npos);
  dispatch_set_hooks(nullptr);  // the panel is gone: the state says so, the saved choice stays
  EXPECT_NE(run("state").find(R"("library":"closed")"), std::string::npos);
  EXPECT_TRUE(g_session.library_open);
}

TEST_F(DispatchTest, HooksGetCheckedArguments) {
  hooks_with_page();
  EXPECT_EQ(run("cursor.test", R"({"x":"2","k":99})"), R"({"ok":true})");
  // The hook sees finished numbers, not the caller's text: x given as the string "2" arrives as
  // 1.0000, the missing y as 0.5000 and k of 99 as 8.
  EXPECT_EQ(g_run_args, R"({"x":1.0000,"y":0.5000,"k":8})");
  // No url is given, so the page hook supplies it. In Table the same call fails because there is
  // no hook.
  EXPECT_EQ(run("bookmark.add"), R"({"ok":true,"added":true,"count":1,"url":"https://example.org/page"})");
}

TEST_F(DispatchTest, HistoryListsFilterAndStayWhole) {
  for (int i = 0; i < 60; i++) history_add(("https://site" + std::to_string(i) + ".test/").c_str(), "Some page");
  history_add("https://example.org/", "Front");
  history_add("https://other.test/", "An Example title");
  std::string all = run("history.list", R"({"n":0})");
  EXPECT_NE(all.find(R"("this_window_is_private":false,"places":[{"url":"https://other.test/")"), std::string::npos);
  size_t records = 0;
  // Each place starts with this text, so counting it counts the records. There are 62 places in
  // the history, and n of 0 gives 50 of them.
  for (size_t p = all.find("{\"url\""); p != std::string::npos; p = all.find("{\"url\"", p + 1)) records++;
  EXPECT_EQ(records, 50u);
  // The search ignores case and looks at both fields: example.org matches by its address,
  // other.test only by its title.
  std::string q = run("history.list", R"({"q":"EXAMPLE"})");
  EXPECT_NE(q.find("https://other.test/"), std::string::npos);
  EXPECT_NE(q.find("https://example.org/"), std::string::npos);
  EXPECT_EQ(q.find("site1"), std::string::npos);
  // A small buffer: the list stops early and the answer stays whole JSON.
  std::string small = run("history.list", R"({"n":100})", 2500);
  // The main check is the parse inside run, which fails if the list was cut inside a record or
  // left open.
  EXPECT_NE(small.find("]}"), std::string::npos);
}

TEST_F(DispatchTest, ControlServiceRoad) {
  wick_ctl_cmd cmd{};
  snprintf(cmd.name, sizeof cmd.name, "state.get");
  snprintf(cmd.args, sizeof cmd.args, R"({"key":"bar.reveal"})");
  char out[4096];
  EXPECT_STREQ(dispatch_ctl_command(&cmd, 1, out, sizeof out), R"({"ok":true,"key":"bar.reveal","value":5.0})");
  snprintf(cmd.name, sizeof cmd.name, "vantrel.scope");
  snprintf(cmd.args, sizeof cmd.args, "{}");
  EXPECT_STREQ(dispatch_ctl_command(&cmd, 1, out, sizeof out), R"({"ok":true,"link_scope":"wave"})");
}

}  // namespace

TEST_F(DispatchTest, BookmarkChangesThatCannotBeMadeSayWhyAndWhere) {
  std::string path = dir.file("bookmarks.json");
  // The file is made after SetUp loaded the bookmarks, so the count of 1 in the answer shows that
  // the command read it again. It holds one good record followed by text that is not JSON.
  ASSERT_TRUE(test_write_file(path, "[{\"url\":\"https://one/\"} oops"));
  std::string answer = run("bookmark.add", R"({"url":"https://two/"})");
  EXPECT_EQ(answer, R"({"ok":false,"added":false,"count":1,"url":"https://two/",)"
                    R"("error":"bookmarks are read-only: the file is not a whole list of at most 500 bookmarks",)"
                    R"("file":")" + path + "\"}");
  EXPECT_EQ(run("bookmark.remove", R"({"url":"https://one/"})").find(R"({"ok":false,"removed":false)"), 0u);
  // The refused changes leave every byte alone; writing the list back would have lost the part
  // that could not be read.
  EXPECT_EQ(test_read_file(path), "[{\"url\":\"https://one/\"} oops");
}
