// The mascot card's modes, guards and commands, with injected time and a real updater on file feeds.
#include "app/app_state.h"
#include "app/card.h"
#include "app/session.h"
#include "app/settings.h"
#include "kit/services/wick_update_internal.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_lock.h"
#include "platform/plat_sha256.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Gives each test its own folders, a clean card and a clock that stands at 100 until the test
// moves it. The card and its inputs are globals, so both ends of a test reset them.
struct card_env : ::testing::Test {
  test_temp_dir tmp;
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", tmp.file("run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tmp.file("cfg").c_str(), 1);  // where the layout is saved on RESTART
    test_run_command("mkdir -m 700 -p '" + tmp.file("run") + "'");
    setenv("QUILLMAR_UPDATE_DIR", tmp.file("install").c_str(), 1);
    setenv("QUILLMAR_UPDATE_STAGE", tmp.file("stage").c_str(), 1);
    setenv("QUILLMAR_UPDATE_EXE", "wickpane", 1);
    // Shutting down comes before the reset, because overwriting the state first would lose the
    // pointers to a running updater and its lock.
    card_shutdown();
    g_card = card_state{};
    g_card_in = card_inputs{};
    g_card_in.now = 100;
    g_card_in.scale = 1;
    g_card_in.client_h = 800;
    g_card_in.engine_ready = true;
    g_settings.updates = 1;
    app_running = true;
    app_update_restart = false;
  }
  void TearDown() override {
    card_shutdown();
    plat_lock_release(g_card.updater_lock);
    g_card = card_state{};
    for (const char *v : {"QUILLMAR_UPDATE_DIR", "QUILLMAR_UPDATE_STAGE", "QUILLMAR_UPDATE_EXE", "QUILLMAR_UPDATE_FEED"})
      unsetenv(v);
  }
  // Runs a card command and returns its JSON text. A refused command still makes card_tool return
  // true, with the refusal inside the answer as "ok":false. The parse has no output array and
  // serves just to prove that the text is well formed.
  std::string answer(const char *name, const char *args = "{}") {
    char out[1024];
    EXPECT_TRUE(card_tool(name, args, out, sizeof out));
    EXPECT_TRUE(wick_json_parse(out, std::strlen(out), nullptr, nullptr, 0)) << out;
    return out;
  }
  // Plays a whole click as two frames, button down and then up. Copying button_down to
  // button_down_before after each step does the end-of-frame work, without which card_presses
  // could not see the change. pointer_over stays set afterwards.
  void press(float x, float y) {
    g_card_in.pointer_over = true;
    g_card_in.pointer_x = x, g_card_in.pointer_y = y;
    g_card_in.left_held = true;
    card_presses();
    g_card.button_down_before = g_card.button_down;
    g_card_in.left_held = false;
    card_presses();
    g_card.button_down_before = g_card.button_down;
  }
};

}  // namespace

TEST_F(card_env, say_cuts_at_a_whole_character_and_upper_cases) {
  std::string seventy(70, 'a');
  EXPECT_EQ(answer("fizzet.say", ("{\"text\":\"" + seventy + "\"}").c_str()), "{\"ok\":true}");
  // The line keeps 63 bytes, so 7 of the 70 letters are cut.
  EXPECT_EQ(std::string(g_card.line), std::string(63, 'A'));
  EXPECT_STREQ(g_card.kicker, "FIZZET");
  EXPECT_EQ(g_card.mode, CARD_MESSAGE);
  // The clock stands at 100, so the message is due to go after 8 seconds.
  EXPECT_DOUBLE_EQ(g_card.hide_at, 108);
  // 62 ASCII bytes then a two-byte character: byte 63 would split it.
  card_say("K", (std::string(62, 'b') + "\xc3\xa9" + "z").c_str(), CARD_MESSAGE, 0);
  // The two-byte character is dropped whole, and the z behind it is not pulled forward into the
  // free byte.
  EXPECT_EQ(std::string(g_card.line), std::string(62, 'B'));
  EXPECT_EQ(answer("fizzet.say", "{}"), "{\"ok\":false,\"error\":\"text (40 characters show)\"}");
}

TEST_F(card_env, a_ready_update_stays_until_pressed_and_guards_early_presses) {
  wick_update_status st{};
  st.state = WICK_UPDATE_READY;
  std::snprintf(st.latest, sizeof st.latest, "1.0.7");
  card_take_news(&st, true);
  EXPECT_EQ(g_card.mode, CARD_UPDATE_READY);
  EXPECT_STREQ(g_card.kicker, "NEW VERSION");
  EXPECT_STREQ(g_card.line, "1.0.7 IS READY");
  g_card_in.now = 10000;  // no time-out in this mode
  EXPECT_TRUE(card_wanted());
  card_take_news(&st, false);  // returns only with news again
  // Saying the card again starts its guard time afresh at 10000. The press at 0.2 s is ignored and
  // the one at 0.3 s counts, so a click meant for what was there before does not dismiss the
  // update.
  card_say("NEW VERSION", "1.0.7 IS READY", CARD_UPDATE_READY, 0);
  g_card_in.now += 0.2;
  press(160, 50);  // LATER, too soon after the card appeared
  EXPECT_EQ(g_card.mode, CARD_UPDATE_READY);
  g_card_in.now += 0.1;
  press(160, 50);
  EXPECT_EQ(g_card.mode, CARD_NONE);
  // A click quicker than a frame still counts: the router latches the press.
  card_say("FIZZET", "HI", CARD_MESSAGE, 0);
  g_card_in.now += 1;
  // Here left_held stays false, so the latched press alone has to close the card. The second added
  // above carries the click past the guard time, and pointer_over is still set from press().
  g_card_in.pressed = true;
  g_card_in.pointer_x = 70, g_card_in.pointer_y = 50;
  card_presses();
  EXPECT_EQ(g_card.mode, CARD_NONE);
}

TEST_F(card_env, messages_time_out_also_while_hidden_and_the_card_follows_the_panel) {
  card_say("BOOKMARKS", "KEPT", CARD_MESSAGE, 2.5);
  g_card_in.page_fullscreen = true;
  EXPECT_FALSE(card_wanted());
  // The message was due to end at 102.5 and the clock now says 103. Time spent hidden counts, so
  // leaving fullscreen must not bring it back, and asking card_wanted is enough to clear the mode.
  g_card_in.now += 3;
  g_card_in.page_fullscreen = false;
  EXPECT_FALSE(card_wanted());
  EXPECT_EQ(g_card.mode, CARD_NONE);
  card_say("FIZZET", "HI", CARD_MESSAGE, 0);
  g_card_in.library_slide = 1;
  card_place();
  // With the panel fully out the card starts at 332; at scale 1.5 the same place is 332 x 1.5 =
  // 498, and its width of 300 becomes 450.
  EXPECT_EQ(g_card.window_rect[0], 332);
  EXPECT_EQ(g_card.window_rect[1], 800 - 12 - 74);
  g_card_in.scale = 1.5f;
  card_place();
  EXPECT_EQ(g_card.window_rect[0], 498);
  EXPECT_EQ(g_card.window_rect[2], 450);
}

TEST_F(card_env, whats_new_reads_the_first_bold_span) {
  // The version in the heading goes into the kicker and the first closed bold span into the line;
  // the second span is ignored. A span that is opened but not closed, as in the next note, falls
  // back to a fixed line.
  card_set_release_note("# 1.0.6\nThe **page is the whole window** now, and **more**.");
  EXPECT_EQ(answer("fizzet.new"), "{\"ok\":true,\"kicker\":\"NEW IN 1.0.6\",\"line\":\"PAGE IS THE WHOLE WINDOW\"}");
  EXPECT_EQ(g_card.mode, CARD_WHATS_NEW);
  card_set_release_note("# 1.0.6\nA headline that is not **bold");
  card_whats_new();
  EXPECT_STREQ(g_card.line, "HAVE A LOOK");
}

// Two windows: the one holding the updater lock updates, the other says it does not, and takes over
// at most 60 s after the first one lets go.
TEST_F(card_env, only_the_window_holding_the_lock_updates) {
  // The test plays the other window by holding the lock under the same name. The lock has to
  // exclude a second taker within one process too, or the card would get its updater at once.
  plat_lock *other = plat_lock_take("Wickpane.Updater");
  ASSERT_NE(other, nullptr);
  card_updater_step(100);
  EXPECT_EQ(g_card.updater, nullptr);
  EXPECT_NE(answer("update.state").find("\"this_window_updates\":false"), std::string::npos);
  card_update_check();
  EXPECT_STREQ(g_card.line, "THIS COPY DOES NOT UPDATE ITSELF");
  // With updates switched off the answer names the setting, although the lock is still held
  // elsewhere: the setting is checked first.
  g_settings.updates = 0;
  card_update_check();
  EXPECT_STREQ(g_card.line, "AUTO UPDATE IS OFF");
  g_settings.updates = 1;
  EXPECT_EQ(answer("update.install"), "{\"ok\":false,\"error\":\"no update is ready\"}");
  plat_lock_release(other);
  // The failed try at 100 set the next one for 160, so at 130 the lock is free but not yet asked
  // for.
  card_updater_step(130);
  EXPECT_EQ(g_card.updater, nullptr);  // not before the retry time
  card_updater_step(160);
  ASSERT_NE(g_card.updater, nullptr);
  EXPECT_NE(answer("update.state").find("\"this_window_updates\":true"), std::string::npos);
}

// Texts from the feed reach the answer quoted: a quote in a message cannot add members.
TEST_F(card_env, feed_texts_are_quoted_in_the_state_answer) {
  card_updater_step(100);
  ASSERT_NE(g_card.updater, nullptr);
  g_card.status.state = WICK_UPDATE_FAILED;
  // Copied raw, this version would close its string and add a member named x. The message below
  // ends in a backslash, which would swallow the closing quote unless it is doubled.
  std::snprintf(g_card.status.latest, sizeof g_card.status.latest, "1\",\"x\":\"");
  std::snprintf(g_card.status.message, sizeof g_card.status.message, "BAD \"NEWS\"\\");
  std::string a = answer("update.state");
  EXPECT_NE(a.find("\"latest\":\"1\\\",\\\"x\\\":\\\"\""), std::string::npos) << a;
  EXPECT_NE(a.find("\"words\":\"BAD \\\"NEWS\\\"\\\\\""), std::string::npos) << a;
}

// RESTART on a staged update whose installation fails: the window stays, without the restore variable.
TEST_F(card_env, a_failed_install_keeps_the_window) {
  test_write_file(tmp.file("install/release.json"), "{}");
  // This is what makes the installation fail: the package brings res/words.txt, and a folder
  // cannot take the place of a plain file named res.
  test_write_file(tmp.file("install/res"), "a file where the package has a folder");
  test_write_file(tmp.file("pkg/wickpane"), "new");
  test_write_file(tmp.file("pkg/res/words.txt"), "x");
  // Zipping from inside the folder keeps the paths relative to the package root. The archive lands
  // beside pkg, and its SHA-256 goes into the feed as the revision, so it must be complete before
  // it is hashed.
  test_run_command("cd '" + tmp.file("pkg") + "' && zip -q -r ../p.zip .");
  std::string sha;
  plat_sha256_file(tmp.file("p.zip"), &sha);
  test_write_file(tmp.file("feed.json"), "{\"releases\":[{\"product\":\"wickpane\",\"channel\":\"linux\",\"version\":\"9.0\","
                                         "\"revision\":\"" + sha + "\",\"url\":\"" + tmp.file("p.zip") + "\"}]}");
  setenv("QUILLMAR_UPDATE_FEED", tmp.file("feed.json").c_str(), 1);
  card_updater_step(100);
  ASSERT_NE(g_card.updater, nullptr);
  wick_update_poll(g_card.updater, &g_card.status);
  card_update_check();
  // The updater works on its own thread, so the test polls for up to 400 x 25 ms = 10 s and passes
  // each result on as the frame loop would.
  for (int i = 0; i < 400 && g_card.mode != CARD_UPDATE_READY; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    card_take_news(&g_card.status, wick_update_poll(g_card.updater, &g_card.status));
  }
  ASSERT_EQ(g_card.mode, CARD_UPDATE_READY) << g_card.line;
  std::snprintf(g_session.own_window_file, sizeof g_session.own_window_file, "%s", tmp.file("w.win").c_str());
  // Cleared first, so that finding it unset at the end shows that the failed install left nothing
  // behind.
  unsetenv("WICKPANE_RESTORE");
  // RESTART while the worker still fills the stage folder: said, and done once it is free.
  g_card.updater->stage_lock.lock();
  card_update_install();
  EXPECT_STREQ(g_card.line, "ONE MOMENT  STILL UNPACKING");
  EXPECT_TRUE(g_card.install_waiting);
  g_card.updater->stage_lock.unlock();
  // No news is passed here: the waiting request alone has to trigger the second try.
  card_take_news(&g_card.status, false);
  EXPECT_FALSE(g_card.install_waiting);  // tried: it fails here, as below
  wick_update_poll(g_card.updater, &g_card.status);
  ASSERT_EQ(g_card.status.state, WICK_UPDATE_FAILED);
  // Once more from READY, through the command.
  g_card.status.state = WICK_UPDATE_READY;
  // The card's copy and the updater's own state both moved to failed, so both are put back to keep
  // them in agreement.
  g_card.updater->state = WICK_UPDATE_READY;
  EXPECT_EQ(answer("update.install"), "{\"ok\":false}");
  EXPECT_EQ(std::getenv("WICKPANE_RESTORE"), nullptr);
  EXPECT_TRUE(app_running);
  EXPECT_FALSE(app_update_restart);
  EXPECT_TRUE(wick_update_poll(g_card.updater, &g_card.status));
  EXPECT_EQ(g_card.status.state, WICK_UPDATE_FAILED);
  // TearDown does not reset the session, so the path into this test's folder is cleared here.
  g_session.own_window_file[0] = 0;
}
