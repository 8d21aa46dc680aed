// The settings store: defaults, the file's lines, clamps, the version check, the rows and what a
// change through the state table carries out.
#include "app/app_state.h"
#include "app/history.h"
#include "app/host/blocklist.h"
#include "app/host/imprints.h"
#include "app/settings.h"
#include "kit/services/wick_ctl.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Counts what the hooks and the imprint sink receive. level and scope start at -1, which no test
// expects from a hook, so a hook that was not called shows.
struct calls {
  int privacy = 0, passwords = 0, check = 0, auto_update = 0, imprint_loads = 0;
  int level = -1, scope = -1;
};
calls g_calls;

// Puts the ini, imprints, blocklist and history in one temporary folder and replaces the outward
// effects with counters. settings_init is left to each test, because several write the ini file
// first.
struct SettingsTest : ::testing::Test {
  test_temp_dir dir;
  std::string ini() const { return dir.path + "/Quillmar/wickpane-settings.ini"; }
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    g_calls = calls{};
    settings_hooks h{};
    h.media_scope = [](int mode, void *) { g_calls.scope = mode; };
    h.update_check = [](void *) { g_calls.check++; };
    h.set_auto_update = [](bool, void *) { g_calls.auto_update++; };
    h.page_privacy = [](bool, int level, void *) { g_calls.privacy++, g_calls.level = level; };
    h.page_passwords = [](bool, void *) { g_calls.passwords++; };
    settings_set_hooks(&h);
    imprints_sink sink{};
    sink.set_user_scripts = [](void *, const char *const *, size_t, bool) { g_calls.imprint_loads++; };
    imprints_set_sink(&sink);
    imprints_set_folder(dir.path + "/imprints");
    blocklist_set_path(dir.path + "/block.txt");
    history_set_path(dir.path + "/history.jsonl");
  }
  void TearDown() override {
    settings_set_hooks(nullptr);
    imprints_set_sink(nullptr);
  }
  // Sends one state.set command and returns its JSON answer. value_json is raw JSON, so a string
  // brings its own quotes, and extra must begin with a comma. The handler returns true for a
  // refused change as well, so callers must look at the answer for ok.
  std::string set(const char *key, const char *value_json, const char *extra = "") {
    wick_ctl_cmd cmd{};
    snprintf(cmd.name, sizeof cmd.name, "state.set");
    snprintf(cmd.args, sizeof cmd.args, "{\"key\":\"%s\",\"value\":%s%s}", key, value_json, extra);
    char out[4096];
    EXPECT_TRUE(wick_state_handle(&g_state_table, &cmd, 1.0, out, sizeof out));
    return out;
  }
};

// The whole file as a first start writes it, so a new setting, another default or a changed order
// must be reflected here. The same goes for seen_ver when the version moves on.
const char *kFresh =
    "home=https://quillmar.example/\r\non_start=0\r\nsearch=0\r\nreveal=5\r\nesc_bar=1\r\nkit_cursor=1\r\n"
    "vantrel_media=1\r\nzelk_start=1\r\nmcp=1\r\nms_checks=0\r\ntrackers=3\r\nsend_crashes=0\r\nbg_calls=0\r\n"
    "blocklist=1\r\nimprints=1\r\nupdates=1\r\npasswords=0\r\nfiz_voice=1\r\nseen_ver=1.0.6\r\n";

TEST_F(SettingsTest, FreshProfileIsNoUpdate) {
  settings_init();
  EXPECT_FALSE(g_settings.just_updated);
  EXPECT_FALSE(g_settings.file_existed);
  EXPECT_EQ(test_read_file(ini()), kFresh);
  settings_init();  // the second start reads what the first wrote
  EXPECT_TRUE(g_settings.file_existed);
  EXPECT_FALSE(g_settings.just_updated);
}

TEST_F(SettingsTest, OlderVersionSetsJustUpdatedOnce) {
  test_write_file(ini(), "seen_ver=1.0.5\nreveal=9\n");
  settings_init();
  EXPECT_TRUE(g_settings.just_updated);
  EXPECT_EQ(g_settings.reveal, 9.0f);
  // The first start writes the new version back, so the second finds them equal and just_updated
  // goes off.
  EXPECT_NE(test_read_file(ini()).find("\r\nseen_ver=1.0.6\r\n"), std::string::npos);
  settings_init();
  EXPECT_FALSE(g_settings.just_updated);
}

TEST_F(SettingsTest, ReadClampsAndReplaces) {
  // Out-of-range values are handled per key: on_start 2 and search 7 read as 0, reveal 100 is held
  // at 40, and the switches ms_checks 5 and passwords -1 read as 1.
  test_write_file(ini(),
                  "home=\r\non_start=2\r\nsearch=7\r\nreveal=100\r\ntrackers=9\r\nmcp=0\r\nms_checks=5\r\n"
                  "passwords=-1\r\nfiz_voice=x\r\nunknown=1\r\nseen_ver=1.0.6\r\n");
  settings_init();
  const app_settings &s = g_settings;
  EXPECT_STREQ(s.home, SETTINGS_DEFAULT_HOME);  // an empty home= keeps the current page
  EXPECT_EQ(s.on_start, 0);
  EXPECT_EQ(s.search, 0);
  EXPECT_EQ(s.reveal, 40.0f);
  EXPECT_EQ(s.trackers, 3);
  EXPECT_EQ(s.mcp, 0);
  EXPECT_EQ(s.ms_checks, 1);
  EXPECT_EQ(s.passwords, 1);
  EXPECT_EQ(s.fiz_voice, 1);  // not a number: the line is ignored
  struct row {
    const char *line;
    float reveal;
  };
  // The range starts at 1, so 0.2 is raised to it. nan and inf are not clamped but leave the
  // default 5 standing.
  for (row r : {row{"reveal=0.2", 1}, row{"reveal=nan", 5}, row{"reveal=inf", 5}, row{"reveal=12.4", 12.4f}}) {
    // A rejected line leaves the value as it was, so without this reset the nan row would see the
    // 1 from the row before.
    settings_defaults();
    test_write_file(ini(), std::string(r.line) + "\n");
    settings_read();
    EXPECT_EQ(g_settings.reveal, r.reveal) << r.line;
  }
}

TEST_F(SettingsTest, RowsInOrder) {
  settings_init();
  // The order matters beyond this list: the checks below and another test address rows by index,
  // 22 being history.clear and 3 bar.reveal.
  const char *keys[] = {"start.with", "start.home", "search.engine", "bar.reveal", "bar.escape", "look.cursor",
                        "media.vantrel", "media.scope", "zelk.start", "agents.mcp", "privacy.checks",
                        "privacy.trackers", "privacy.blocklist", "privacy.crashes", "privacy.background",
                        "imprints.on", "sites.passwords", "fizzet.voice", "updates.auto", "updates.check",
                        "library.open", "library.tab", "history.clear"};
  ASSERT_EQ(g_state_table.count, 23);
  for (int i = 0; i < 23; i++) EXPECT_STREQ(g_state_table.rows[i].key, keys[i]);
  EXPECT_TRUE(g_state_table.rows[22].destructive);
  EXPECT_FALSE(g_state_table.rows[22].read_only);
  EXPECT_STREQ(g_state_table.rows[3].shown, "5 px");
}

TEST_F(SettingsTest, ServiceChangeIsSavedAndAppliesOnlyWhatItNeeds) {
  settings_init();
  EXPECT_EQ(set("bar.reveal", "12"), R"({"ok":true,"key":"bar.reveal","value":12.0})");
  EXPECT_NE(test_read_file(ini()).find("\r\nreveal=12\r\n"), std::string::npos);
  EXPECT_EQ(g_calls.privacy + g_calls.passwords + g_calls.imprint_loads, 0);  // a slider step re-runs nothing
  set("privacy.trackers", "\"balanced\"");
  EXPECT_EQ(g_calls.privacy, 1);
  EXPECT_EQ(g_calls.level, 2);
  EXPECT_NE(test_read_file(ini()).find("\r\ntrackers=2\r\n"), std::string::npos);
  set("imprints.on", "false");
  EXPECT_EQ(g_calls.imprint_loads, 1);
  set("sites.passwords", "true");
  EXPECT_EQ(g_calls.passwords, 1);
  set("updates.auto", "\"off\"");
  EXPECT_EQ(g_calls.auto_update, 1);
  // Cleared so that the check after library.tab sees that change's own effect and not one left
  // from earlier.
  layout_dirty = false;
  set("library.tab", "\"history\"");
  EXPECT_TRUE(layout_dirty);
  set("media.scope", "\"fft\"");
  EXPECT_EQ(g_calls.scope, 1);
}

TEST_F(SettingsTest, HomeWithLineBreaksCannotAddLines) {
  settings_init();
  // In a raw string \r and \n stay JSON escapes, which the command handler decodes into real line
  // breaks. Were those kept, the file would gain the lines mcp=0 and updates=0, and the next start
  // would read them as settings.
  std::string answer = set("start.home", R"("https://a.example/\r\nmcp=0\nupdates=0")");
  EXPECT_NE(answer.find(R"("value":"https://a.example/mcp=0updates=0")"), std::string::npos) << answer;
  std::string text = test_read_file(ini());
  EXPECT_NE(text.find("home=https://a.example/mcp=0updates=0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\nmcp=0"), std::string::npos);
  settings_init();
  EXPECT_EQ(g_settings.mcp, 1);
  EXPECT_EQ(g_settings.updates, 1);
}

TEST_F(SettingsTest, HomeOfControlBytesOnlyIsTheDefaultNowAndAfterARestart) {
  settings_init();
  set("start.home", R"("https://mine.example/")");
  test_write_file(ini(), "home=\x01\x02\x7f\r\nseen_ver=1.0.6\r\n");  // hand-edited
  settings_init();
  EXPECT_STREQ(g_settings.home, SETTINGS_DEFAULT_HOME);
  // Stripping control bytes leaves nothing here, and the default is stored in its place, so memory
  // and the file agree after a restart.
  std::string answer = set("start.home", R"("\u0001\t\r\n")");
  EXPECT_STREQ(g_settings.home, SETTINGS_DEFAULT_HOME) << answer;
  EXPECT_NE(test_read_file(ini()).find(std::string("home=") + SETTINGS_DEFAULT_HOME + "\r\n"), std::string::npos);
  settings_init();
  EXPECT_STREQ(g_settings.home, SETTINGS_DEFAULT_HOME);
}

TEST_F(SettingsTest, ActionsRunOnceAndReadOffAgain) {
  settings_init();
  history_load();
  history_add("https://example.org/", "Example");
  ASSERT_EQ(g_history_count, 1);
  // history.clear is destructive, so it is refused until the command carries confirm;
  // updates.check below needs none. Both answer false once run, because an action row holds no
  // lasting value.
  EXPECT_EQ(set("history.clear", "true"), R"({"ok":false,"error":"confirm"})");
  EXPECT_EQ(g_history_count, 1);
  EXPECT_EQ(set("history.clear", "true", R"(,"confirm":true)"), R"({"ok":true,"key":"history.clear","value":false})");
  EXPECT_EQ(g_history_count, 0);
  EXPECT_EQ(test_read_file(dir.path + "/history.jsonl"), "");
  EXPECT_STREQ(g_state_table.rows[22].shown, "OFF");
  EXPECT_EQ(set("updates.check", "\"on\""), R"({"ok":true,"key":"updates.check","value":false})");
  EXPECT_EQ(g_calls.check, 1);
}

TEST_F(SettingsTest, BlockAllTracking) {
  // All five start on the side opposite to the expected one, so a setting left untouched fails.
  test_write_file(ini(), "ms_checks=1\ntrackers=0\nsend_crashes=1\nbg_calls=1\nblocklist=0\nseen_ver=1.0.6\n");
  settings_init();
  settings_block_all_tracking();
  const app_settings &s = g_settings;
  EXPECT_EQ(s.ms_checks + s.send_crashes + s.bg_calls, 0);
  EXPECT_EQ(s.trackers, 3);
  EXPECT_EQ(s.blocklist, 1);
  EXPECT_EQ(g_calls.level, 3);
  std::string text = test_read_file(ini());
  for (const char *line : {"ms_checks=0", "trackers=3", "send_crashes=0", "bg_calls=0", "blocklist=1"})
    EXPECT_NE(text.find(std::string("\n") + line + "\r\n"), std::string::npos) << line;
}

TEST_F(SettingsTest, AnotherWindowsWriteIsReadOnce) {
  settings_init();
  EXPECT_FALSE(settings_poll_file());  // our own write
  // search= now stands twice, 0 and then 2; lines are applied in order, so the later one wins.
  test_write_file(ini(), std::string(kFresh) + "search=2\n");
  EXPECT_TRUE(settings_poll_file());
  EXPECT_EQ(g_settings.search, 2);
  // Taking in another window's file applies the page settings again, once; settings_init itself
  // had not called the hook.
  EXPECT_EQ(g_calls.privacy, 1);
  EXPECT_EQ(g_calls.imprint_loads, 1);
  EXPECT_FALSE(settings_poll_file());
}

}  // namespace
