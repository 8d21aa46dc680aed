// The state table: rows bound to variables, changes from text, scans and the service commands.
#include "kit/services/wick_ctl.h"
#include "kit/services/wick_state.h"
#include "kit/ui/wick_json.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// One call of the change callback, kept so that tests can check how many came, for which row and
// from which source.
struct change {
  int row, source;
};

// The table does not own the values: its rows point at the variables of this fixture. Tests can
// therefore change a variable directly, as the program would, and read it directly to see what a
// text or a service command did.
struct StateTest : ::testing::Test {
  std::unique_ptr<wick_state> t = std::make_unique<wick_state>();
  std::vector<change> changes;
  uint8_t flag = 0;
  float reveal = 5, unit = 0.5f;
  int32_t engine = 0;
  char home[512] = "https://example.org/";
  const char *engines[3] = {"DUCKDUCKGO", "GOOGLE", "BING"};
  int r_flag, r_reveal, r_unit, r_engine, r_home;

  // The table takes a plain function and a user pointer, so a static member gets the fixture back
  // through that pointer.
  static void on_change(int row, int source, void *user) {
    static_cast<StateTest *>(user)->changes.push_back({row, source});
  }
  // The five rows cover the four kinds, with two number rows: bar.reveal runs from 1 to 40 in
  // steps of 1, while unit runs from 0 to 1 with step 0, meaning no snapping. Later tests count on
  // exactly these five being present.
  void SetUp() override {
    wick_state_init(t.get(), on_change, this);
    r_flag = wick_state_add_bool(t.get(), "BAR", "bar.escape", "ESCAPE CALLS IT", &flag);
    r_reveal = wick_state_add_number(t.get(), "BAR", "bar.reveal", "TOP EDGE", &reveal, 1, 40, 1, "px");
    r_unit = wick_state_add_number(t.get(), "", "unit", nullptr, &unit, 0, 1, 0, nullptr);
    r_engine = wick_state_add_choice(t.get(), "SEARCH", "search.engine", "SEARCH WITH", &engine, engines, 3);
    r_home = wick_state_add_text(t.get(), "START", "start.home", "HOME PAGE", home, sizeof home);
  }
  std::string shown(int row) {
    char b[64];
    wick_state_format(t.get(), row, b, sizeof b);
    return b;
  }
  // Plays the service's part: builds a command, expects the table to accept it as its own and
  // checks that the reply is valid JSON. Errors are also accepted commands, so they pass through
  // here too.
  std::string handle(const char *name, const char *args) {
    wick_ctl_cmd cmd{};
    snprintf(cmd.name, sizeof cmd.name, "%s", name);
    snprintf(cmd.args, sizeof cmd.args, "%s", args);
    char out[8192];
    EXPECT_TRUE(wick_state_handle(t.get(), &cmd, 10.0, out, sizeof out));
    wick_json_value v;
    EXPECT_TRUE(wick_json_parse(out, strlen(out), &v, nullptr, 0)) << out;
    return out;
  }
};

// Row numbers count from 0, so the fifth row is 4. Refused rows return -1: a key that is taken or
// empty, a missing variable, a range with equal ends, a choice with no entries and a text with no
// room.
TEST_F(StateTest, AddRefusesBadRows) {
  EXPECT_EQ(r_home, 4);
  EXPECT_EQ(wick_state_add_bool(t.get(), "", "bar.escape", "", &flag), -1);  // duplicate key
  EXPECT_EQ(wick_state_add_bool(t.get(), "", "", "", &flag), -1);
  EXPECT_EQ(wick_state_add_bool(t.get(), "", "x", "", nullptr), -1);
  EXPECT_EQ(wick_state_add_number(t.get(), "", "n", "", &reveal, 2, 2, 1, nullptr), -1);
  EXPECT_EQ(wick_state_add_choice(t.get(), "", "c", "", &engine, engines, 0), -1);
  EXPECT_EQ(wick_state_add_text(t.get(), "", "t", "", home, 0), -1);
  // Sized before the loop, so the addresses given to the table are not moved by a growing vector.
  std::vector<uint8_t> vars(200);
  int added = 0;
  for (int i = 0; i < 200; i++) {
    std::string key = "k" + std::to_string(i);
    if (wick_state_add_bool(t.get(), "", key.c_str(), nullptr, &vars[i]) >= 0) added++;
  }
  // The failed attempts above must not have used up any room, or fewer rows would fit here.
  EXPECT_EQ(added, WICK_STATE_ROWS - 5);  // the 129th row is refused
  // This row was added with a null label, and its key stands in for it.
  EXPECT_STREQ(t->rows[r_unit].label, "unit");
}

TEST_F(StateTest, NumbersSnapClampAndShow) {
  EXPECT_EQ(shown(r_reveal), "5 px");
  // With steps of 1 from 1, 12.6 goes to the nearest step, 13. Next, 100 loses the spaces around
  // it and is held at the maximum of 40.
  EXPECT_TRUE(wick_state_set_text(t.get(), r_reveal, "12.6", WICK_STATE_PANEL, 1));
  EXPECT_EQ(reveal, 13.0f);
  EXPECT_EQ(shown(r_reveal), "13 px");
  EXPECT_TRUE(wick_state_set_text(t.get(), r_reveal, " 100 ", WICK_STATE_PANEL, 1));
  EXPECT_EQ(reveal, 40.0f);
  // Only a complete, finite decimal number is taken. A refused text must leave the value alone,
  // which the check for 40 after the loop confirms.
  for (const char *bad : {"abc", "nan", "inf", "0x10", "1e999", "", "1 2"})
    EXPECT_FALSE(wick_state_set_text(t.get(), r_reveal, bad, WICK_STATE_PANEL, 1)) << bad;
  EXPECT_EQ(reveal, 40.0f);
  EXPECT_EQ(shown(r_unit), "0.50");  // step 0: a hundredth of the range gives two decimals
  // The JSON value has one decimal more than the shown text: 0.500 against 0.50, and 5.0 against 5
  // for the other row.
  EXPECT_EQ(handle("state.get", R"({"key":"unit"})"), R"({"ok":true,"key":"unit","value":0.500})");
}

TEST_F(StateTest, BoolsAndChoicesFromWords) {
  for (const char *on : {"TRUE", "Yes", "1", "on"}) {
    // Cleared on each round, so every word has to set the flag by itself and cannot pass on the
    // result of the one before.
    flag = 0;
    EXPECT_TRUE(wick_state_set_text(t.get(), r_flag, on, WICK_STATE_PANEL, 1)) << on;
    EXPECT_EQ(flag, 1) << on;
  }
  EXPECT_FALSE(wick_state_set_text(t.get(), r_flag, "2", WICK_STATE_PANEL, 1));
  EXPECT_TRUE(wick_state_set_text(t.get(), r_flag, "toggle", WICK_STATE_PANEL, 1));
  EXPECT_EQ(flag, 0);
  // The choice wraps at both ends. From entry 0, prev goes to 2, and the last step of this test
  // goes from 2 with next back to 0.
  EXPECT_TRUE(wick_state_set_text(t.get(), r_engine, "prev", WICK_STATE_PANEL, 1));
  EXPECT_EQ(engine, 2);
  // A number picks an entry by its index and has to be whole. Names match without regard to case.
  EXPECT_FALSE(wick_state_set_text(t.get(), r_engine, "1.5", WICK_STATE_PANEL, 1));
  EXPECT_TRUE(wick_state_set_text(t.get(), r_engine, "google", WICK_STATE_PANEL, 1));
  EXPECT_EQ(engine, 1);
  EXPECT_TRUE(wick_state_set_text(t.get(), r_engine, "2", WICK_STATE_PANEL, 1));
  EXPECT_EQ(engine, 2);
  EXPECT_TRUE(wick_state_set_text(t.get(), r_engine, "next", WICK_STATE_PANEL, 1));
  EXPECT_EQ(engine, 0);
}

// Setting the value a row already has succeeds but is no change: no callback, no count and no
// flash.
TEST_F(StateTest, ChangesAreRecordedOnce) {
  EXPECT_TRUE(wick_state_set_text(t.get(), r_reveal, "5", WICK_STATE_SERVICE, 1));  // the same value
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(t->changes, 0);
  EXPECT_EQ(wick_state_flash(t.get(), r_reveal, 1), 0.0f);
  EXPECT_TRUE(wick_state_set_text(t.get(), r_reveal, "6", WICK_STATE_SERVICE, 1));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].row, r_reveal);
  EXPECT_EQ(changes[0].source, WICK_STATE_SERVICE);
  // The change was made at second 1. After 0.8 s half of the flash is left and after 1.6 s none,
  // which fits an even fade: 1 - 0.8 / 1.6 = 0.5.
  EXPECT_FLOAT_EQ(wick_state_flash(t.get(), r_reveal, 1.8), 0.5f);
  EXPECT_EQ(wick_state_flash(t.get(), r_reveal, 2.6), 0.0f);
  // The program's own change: stamped by the scan with source 0, no callback.
  reveal = 9;
  wick_state_scan(t.get(), 3);
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(t->rows[r_reveal].last_source, WICK_STATE_PROGRAM);
  EXPECT_EQ(t->rows[r_reveal].last_change, 3);
  // The counter includes the program's own change as well as the one from the service, although
  // only the latter called back.
  EXPECT_EQ(t->changes, 2);
}

TEST_F(StateTest, LongTextChangedPastTheShownPartStillCounts) {
  std::string a(100, 'a'), b = a;
  // The two texts differ in this one byte, so a comparison of only their beginnings would take the
  // second for the same value and miss the change.
  b[90] = 'b';
  ASSERT_TRUE(wick_state_set_text(t.get(), r_home, a.c_str(), WICK_STATE_PANEL, 1));
  ASSERT_TRUE(wick_state_set_text(t.get(), r_home, b.c_str(), WICK_STATE_PANEL, 2));
  EXPECT_EQ(changes.size(), 2u);
  home[95] = 'c';  // the program's own change past byte 63
  wick_state_scan(t.get(), 3);
  EXPECT_EQ(t->rows[r_home].last_change, 3);
}

TEST_F(StateTest, ServiceCommands) {
  EXPECT_EQ(handle("state.get", R"({"key":"bar.reveal"})"), R"({"ok":true,"key":"bar.reveal","value":5.0})");
  EXPECT_EQ(handle("state.set", R"({"key":"bar.reveal","value":12})"), R"({"ok":true,"key":"bar.reveal","value":12.0})");
  // The name is matched without regard to case, but the reply gives it as spelled in the row's
  // list.
  EXPECT_EQ(handle("state.set", R"({"key":"search.engine","value":"bing"})"),
            R"({"ok":true,"key":"search.engine","value":"BING"})");
  EXPECT_EQ(handle("state.set", R"({"key":"bar.escape","value":true})"), R"({"ok":true,"key":"bar.escape","value":true})");
  EXPECT_EQ(handle("state.set", R"({"key":"start.home","value":"a\"b"})"), R"({"ok":true,"key":"start.home","value":"a\"b"})");
  struct err {
    const char *name, *args, *error;
  };
  // The first flag makes a row read only, the second makes it ask for confirmation. They are set
  // only now because the commands above still had to change these rows.
  wick_state_set_flags(t.get(), r_flag, true, false);
  wick_state_set_flags(t.get(), r_engine, false, true);
  // The key must be a string, so an array counts as no key. A confirm member with a word in it is
  // not a confirmation. None of these commands may change a value, and the engine is still BING
  // when the confirmed change follows.
  for (const err &e : std::vector<err>{
           {"state.get", "{}", "no key"},
           {"state.get", R"({"key":[1]})", "no key"},
           {"state.get", R"({"key":"nope"})", "no such key"},
           {"state.set", R"({"key":"bar.reveal"})", "no value"},
           {"state.set", R"({"key":"bar.escape","value":1})", "read only"},
           {"state.set", R"({"key":"search.engine","value":1})", "confirm"},
           {"state.set", R"({"key":"search.engine","value":1,"confirm":"nan"})", "confirm"},
           {"state.set", R"({"key":"bar.reveal","value":"wide"})", "not a value for this"},
       })
    EXPECT_EQ(handle(e.name, e.args), std::string(R"({"ok":false,"error":")") + e.error + "\"}") << e.args;
  // The commands above have already recorded changes. Clearing them lets the check below count
  // just the confirmed one.
  changes.clear();
  EXPECT_EQ(handle("state.set", R"({"key":"search.engine","value":0,"confirm":true})"),
            R"({"ok":true,"key":"search.engine","value":"DUCKDUCKGO"})");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].source, WICK_STATE_SERVICE);

  wick_ctl_cmd other{};
  snprintf(other.name, sizeof other.name, "navigate");
  char out[64];
  // A command that is not about the state is turned down with false, so the caller can pass it on
  // to another handler.
  EXPECT_FALSE(wick_state_handle(t.get(), &other, 0, out, sizeof out));
}

TEST_F(StateTest, ListAndTooLong) {
  std::string list = handle("state.list", "{}");
  EXPECT_NE(list.find(R"({"key":"bar.reveal","label":"TOP EDGE","group":"BAR","kind":"number","value":5.0,)"
                      R"("min":1,"max":40,"step":1,"unit":"px"})"),
            std::string::npos) << list;
  EXPECT_NE(list.find(R"("kind":"choice","value":"DUCKDUCKGO","choices":["DUCKDUCKGO","GOOGLE","BING"]})"),
            std::string::npos);
  wick_ctl_cmd cmd{};
  snprintf(cmd.name, sizeof cmd.name, "state.list");
  // Too small for the whole list. The reply is then replaced by a short error, as a list cut off
  // in the middle would not be valid JSON, and the command still counts as handled.
  char small[100];
  ASSERT_TRUE(wick_state_handle(t.get(), &cmd, 0, small, sizeof small));
  EXPECT_STREQ(small, R"({"ok":false,"error":"too long"})");
}

}  // namespace
