/*
 * Checks the instance claim, the window files and the layout file by seeding files in a temporary
 * folder, calling the session code and comparing the disk with g_session and app_url. The fixture
 * points both XDG folders at that folder and resets the session state, the hooks and the private
 * flag, which are process-wide and would otherwise carry over between tests. A window file counts
 * as live through its process's window mutex, so tests claim it before scanning or settling. Two
 * tests fork, because they need a second live process.
 */
#include "app/app_state.h"
#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_lock.h"
#include "platform/plat_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {
struct SessionTest : ::testing::Test {
  test_temp_dir home;
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path.c_str(), 1);
    g_session = session_state{};
    session_set_hooks(nullptr);
    app_private = false;
  }
  std::string family(const std::string &rel) { return home.path + "/Quillmar/" + rel; }
};
}  // namespace

TEST(Instance, IdAndNameRules) {
  EXPECT_TRUE(instance_id_valid("0123ABCD-0000-4000-8000-0123456789ab"));
  EXPECT_FALSE(instance_id_valid("0123ABCD-0000-4000-8000-0123456789a"));
  EXPECT_FALSE(instance_id_valid("0123ABCD+0000-4000-8000-0123456789ab"));
  EXPECT_FALSE(instance_id_valid(nullptr));
  // 128 bytes is the longest name, as 129 fails. Of the last three, \xc3\xa9 is a complete
  // two-byte UTF-8 character, \xc3 alone is cut short, and \xed\xa0\x80 encodes a surrogate, which
  // UTF-8 forbids.
  struct {
    std::string name;
    bool ok;
  } names[] = {
      {std::string(128, 'n'), true}, {std::string(129, 'n'), false}, {"", false},          {" lead", false},
      {"trail ", false},             {"a\"b", false},                 {"a\\b", false},      {"a\tb", false},
      {"a\x7f", false},              {"caf\xc3\xa9", true},           {"caf\xc3", false},   {"\xed\xa0\x80", false},
  };
  for (auto &c : names) EXPECT_EQ(instance_name_valid(c.name.c_str()), c.ok) << c.name;
}

TEST_F(SessionTest, InstanceClaimIsLowerCaseAndExclusive) {
  ASSERT_TRUE(instance_init("0123ABCD-0000-4000-8000-0123456789AB"));
  EXPECT_STREQ(g_session.instance_id, "0123abcd-0000-4000-8000-0123456789ab");
  std::string file = family("wickpane-instances/0123abcd-0000-4000-8000-0123456789ab.instance");
  // The lines are the name, the number passed to instance_write_file and the process id. A bare
  // claim leaves the name empty and both numbers 0.
  EXPECT_EQ(test_read_file(file), "\n0\n0\n");
  ASSERT_TRUE(instance_set_name("Research window"));
  ASSERT_TRUE(instance_write_file("Research window", 9158));
  EXPECT_EQ(test_read_file(file), "Research window\n9158\n" + std::to_string(plat_pid()) + "\n");
  EXPECT_FALSE(instance_set_name(" bad"));
  EXPECT_STREQ(g_session.friendly_name, "Research window");

  // A second process cannot claim the same instance while this one lives.
  pid_t child = fork();
  // The child exits with 0 when the claim is refused. It uses _exit so that it does not run the
  // test runner's exit handlers, which fork copied.
  if (child == 0) _exit(instance_init("0123abcd-0000-4000-8000-0123456789ab") ? 1 : 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SessionTest, InstanceKeepsAValidStoredName) {
  test_write_file(family("wickpane-instances/aaaaaaaa-0000-4000-8000-000000000000.instance"), "Kept\n9158\n77\n");
  ASSERT_TRUE(instance_init("aaaaaaaa-0000-4000-8000-000000000000"));
  EXPECT_STREQ(g_session.friendly_name, "Kept");
}

TEST_F(SessionTest, ScanTellsLiveFromOrphans) {
  std::string folder = family("wickpane-windows");
  ASSERT_TRUE(session_claim_window_mutex());
  test_write_file(folder + "/" + std::to_string(plat_pid()) + ".win", "url=a\r\n");
  test_write_file(folder + "/999999.win", "url=b\r\n");
  test_write_file(folder + "/notes.win", "url=c\r\n");  // no digits: process 0, an orphan
  test_write_file(folder + "/other.txt", "");
  std::string list[8];
  int live = -1;
  // The two orphans are 999999.win and notes.win; other.txt is passed over for its ending. This
  // process's own file is the live one, since its mutex was claimed above.
  EXPECT_EQ(session_scan_windows(list, 8, &live), 2);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(session_scan_windows(list, 1, &live), 1);  // capacity respected
  session_release_window_mutex();
}

TEST_F(SessionTest, RestoreFileReadsAndDeletes) {
  std::string outside = home.file("5.win");  // not in the windows folder: never read or deleted
  test_write_file(outside, "url=http://y/\r\n");
  session_restore_file(outside.c_str());
  EXPECT_TRUE(plat_file_exists(outside));
  std::string f = family("wickpane-windows/5.win");
  // window= holds x, y, width, height and a maximized flag. CRLF and bare LF endings are both
  // accepted, and the line without a key is ignored.
  test_write_file(f, "url=http://x/\r\ninstance=BBBBBBBB-0000-4000-8000-000000000000\nwindow=10 20 800 600 1\r\njunk\n");
  session_restore_file(f.c_str());
  EXPECT_STREQ(app_url, "http://x/");
  EXPECT_STREQ(g_session.restored_instance_id, "BBBBBBBB-0000-4000-8000-000000000000");
  EXPECT_TRUE(g_session.window.valid && g_session.window.maximized);
  EXPECT_EQ(g_session.window.w, 800);
  EXPECT_FALSE(plat_file_exists(f));
}

TEST_F(SessionTest, LayoutRoundTripAndBadLines) {
  session_hooks hooks{};
  hooks.home_url = [](void *) { return "https://home.example/"; };
  session_set_hooks(&hooks);
  // window= has three numbers where a saved line has five, and tab 7 is out of range; neither
  // stops the lines after them from being read.
  test_write_file(family("wickpane.ini"), "library=1 7\r\nwindow=1 2 3\r\nvolume=0.250\nscope=1\nfiles=/m|/m\n");
  layout_load();
  EXPECT_STREQ(app_url, "https://home.example/");  // no url= line: the home page
  EXPECT_TRUE(g_session.library_open);
  EXPECT_EQ(g_session.library_tab, 0);  // tab 7 reads as 0
  EXPECT_FALSE(g_session.window.present);  // malformed window= skipped
  EXPECT_FLOAT_EQ(g_session.saved_volume, 0.25f);

  hooks.main_placement = [](session_rect *r, void *) {
    *r = session_rect{5, 6, 700, 500, false, true, true};
    return true;
  };
  session_set_hooks(&hooks);
  app_set_url("http://page/");
  layout_save();
  // A save normalises the file: tab 7 is written back as 0, endings become CRLF, window= now comes
  // from main_placement, and files, volume and scope pass through.
  EXPECT_EQ(test_read_file(family("wickpane.ini")),
            "library=1 0\r\nfiles=/m|/m\r\nurl=http://page/\r\nwindow=5 6 700 500 0\r\nvolume=0.250\r\nscope=1\r\n");

  app_private = true;  // a private window writes nothing
  app_set_url("http://secret/");
  layout_save();
  EXPECT_EQ(test_read_file(family("wickpane.ini")).find("secret"), std::string::npos);
}

TEST(Session, NewWindowArguments) {
  auto args = session_new_window_args("/bin/wickpane", 100, 50, 1000, 700, false);
  // The new window is offset by 32 in both directions, 100 to 132 and 50 to 82, and keeps the
  // size.
  EXPECT_EQ(args, (std::vector<std::string>{"/bin/wickpane", "--new", "132", "82", "1000", "700"}));
  EXPECT_EQ(session_new_window_args("w", 0, 0, 1, 1, true).back(), "--private");
}

TEST_F(SessionTest, OnlyTheLastWindowKeepsItsFile) {
  std::string folder = family("wickpane-windows");
  std::string own = folder + "/" + std::to_string(plat_pid()) + ".win";
  std::snprintf(g_session.own_window_file, sizeof g_session.own_window_file, "%s", own.c_str());
  ASSERT_TRUE(session_claim_window_mutex());
  test_write_file(own, "url=a\r\n");
  // Another live window: a child holding its own window mutex.
  int ready[2];
  // The parent's read blocks until the child has tried its lock and written its file; without this
  // wait the settle could run before a second window exists.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    plat_lock *l = plat_lock_take(("Wickpane.Win." + std::to_string(getpid())).c_str());
    test_write_file(folder + "/" + std::to_string(getpid()) + ".win", "url=b\r\n");
    char c = l ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(session_settle_own_file());  // two alive: this one's file goes
  EXPECT_FALSE(plat_file_exists(own));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  // Alone: the file stays.
  test_write_file(own, "url=a\r\n");
  ASSERT_TRUE(session_claim_window_mutex());
  // The child was killed without deleting its .win file, so a leftover file alone does not count
  // as a live window.
  EXPECT_FALSE(session_settle_own_file());
  EXPECT_TRUE(plat_file_exists(own));
}
