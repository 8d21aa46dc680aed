/*
 * Checks the rules for splitting, comparing and joining paths, and then locks between processes,
 * moving to the trash and file URIs. The path tests are mostly tables of inputs and expected
 * results. The lock test forks a child and steers it through pipes, and the trash test works on
 * real files. The case rule and the environment are shared by the whole process, so the order of
 * tests can matter wherever one of them is changed.
 */
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "platform/plat_trash.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(plat_path, roots_parents_and_names) {
  // Repeated and trailing slashes do not count: "/x//Music//" has the parent "/x" and the name
  // "Music". A root has neither parent nor name, and a bare relative name has no parent.
  struct row {
    const char *path;
    bool has_parent;
    const char *parent;
    const char *name;
  } rows[] = {
      {"/", false, "", ""},           {"//", false, "", ""},         {"/Music", true, "/", "Music"},
      {"/Music/", true, "/", "Music"}, {"/x/Music", true, "/x", "Music"}, {"/x//Music//", true, "/x", "Music"},
      {"Music", false, "", "Music"},  {"", false, "", ""},
  };
  for (const row &r : rows) {
    std::string parent;
    EXPECT_EQ(plat_path_parent(r.path, &parent), r.has_parent) << r.path;
    if (r.has_parent) {
      EXPECT_EQ(parent, r.parent) << r.path;
    }
    EXPECT_EQ(plat_path_name(r.path), r.name) << r.path;
  }
  EXPECT_TRUE(plat_path_is_root("/"));
  EXPECT_FALSE(plat_path_is_root("/a"));
  EXPECT_EQ(plat_join("/", "a"), "/a");
  EXPECT_EQ(plat_join("/x", "a"), "/x/a");
  EXPECT_EQ(plat_join("/x/", "a"), "/x/a");
}

TEST(plat_path, is_under_with_and_without_trailing_separator_and_the_case_rule) {
  // `exact` is the answer when case counts, `folded` when ASCII case is ignored; only the
  // "/m/Drums" and "/m/drums/x" row differs. A folder is not under itself, even with extra
  // slashes, and "/ma" is not under "/m" because a match must end at a separator.
  struct row {
    const char *folder, *path;
    bool exact, folded;
  } rows[] = {
      {"/m", "/m/a", true, true},        {"/m/", "/m/a", true, true},     {"/m", "/m", false, false},
      {"/m/", "/m/", false, false},      {"/m", "/ma", false, false},     {"/", "/m", true, true},
      {"/", "/", false, false},          {"", "/m", false, false},        {"/m/Drums", "/m/drums/x", false, true},
      {"/m/Drums", "/m/Drums/x", true, true}, {"/m", "/m//", false, false},
  };
  for (const row &r : rows) EXPECT_EQ(plat_path_is_under(r.folder, r.path), r.exact) << r.folder << " " << r.path;
  EXPECT_FALSE(plat_path_equal("/m/a.wav", "/m/A.WAV"));
  // The rule is global. The first loop relied on exact comparison being in force, and the last
  // line of the test puts it back for those that follow.
  plat_path_set_case_rule(PLAT_CASE_FOLD_ASCII);
  for (const row &r : rows) EXPECT_EQ(plat_path_is_under(r.folder, r.path), r.folded) << r.folder << " " << r.path;
  EXPECT_TRUE(plat_path_equal("/m/a.wav", "/m/A.WAV"));
  plat_path_set_case_rule(PLAT_CASE_EXACT);
}

TEST(plat_path, lines_refuse_control_bytes_and_over_long_paths) {
  EXPECT_TRUE(plat_path_fits_line("/m/a|b c.wav"));
  EXPECT_FALSE(plat_path_fits_line("/m/a\nb"));
  EXPECT_FALSE(plat_path_fits_line("/m/a\rb"));
  EXPECT_FALSE(plat_path_fits_line(""));
  // The slash makes this one byte longer than the limit. The next line has exactly the limit and
  // passes, so the limit itself is allowed.
  EXPECT_FALSE(plat_path_fits_line("/" + std::string(plat_path_max, 'a')));
  EXPECT_TRUE(plat_path_fits_line(std::string(plat_path_max, 'a')));
}

TEST(plat_path, family_folder_is_under_the_config_home) {
  test_temp_dir dir;
  std::string old = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  EXPECT_EQ(plat_family_dir(), dir.file("Quillmar"));
  if (old.empty()) unsetenv("XDG_CONFIG_HOME");
  else setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

TEST(plat_lock_file, a_timed_try_gives_up_while_another_process_holds_the_lock) {
  test_temp_dir dir;
  std::string path = dir.file("shared.lock");
  // Two pipes keep the processes in step: the child reports on `ready` that it holds the lock,
  // then keeps it until the parent writes to `go`.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = plat_lock_file_wait(path);
    char c = fd >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    // Leaves at once, without exit handlers or the destructor of `dir`, which would otherwise act
    // on the parent's folder. The end of the process also drops the lock.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(plat_lock_file_try(path, 50), -1);
  (void)!write(go[1], "x", 1);
  int status = 0;
  // Waiting for the child makes sure that it, and its hold on the lock, are gone before the next
  // try.
  waitpid(child, &status, 0);
  int fd = plat_lock_file_try(path, 1000);
  EXPECT_GE(fd, 0);
  // Another description in this same process is excluded too.
  EXPECT_EQ(plat_lock_file_try(path, 0), -1);
  plat_lock_file_release(fd);
  fd = plat_lock_file_try(path, 0);
  EXPECT_GE(fd, 0);
  plat_lock_file_release(fd);
}

TEST(plat_trash, moves_a_file_and_a_folder_to_the_trash_where_it_can_be_restored) {
  test_temp_dir dir;
  // GIO reads the data home once per process; this test binary sets it before the first use.
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  // HOME is redirected along with the data home, so that the test stays out of the real user's
  // trash.
  setenv("HOME", dir.path.c_str(), 1);
  ASSERT_TRUE(test_write_file(dir.file("music/a.wav"), "RIFF"));
  ASSERT_TRUE(test_write_file(dir.file("music/Drums/k.wav"), "RIFF"));
  std::string why;
  ASSERT_TRUE(plat_trash(dir.file("music/a.wav"), &why)) << why;
  // The trailing slash is deliberate: a folder path written that way must work too.
  ASSERT_TRUE(plat_trash(dir.file("music/Drums/"), &why)) << why;
  struct stat st;
  EXPECT_NE(stat(dir.file("music/a.wav").c_str(), &st), 0);
  EXPECT_NE(stat(dir.file("music/Drums").c_str(), &st), 0);
  EXPECT_EQ(stat(dir.file("data/Trash/files/a.wav").c_str(), &st), 0);
  std::string info = test_read_file(dir.file("data/Trash/info/a.wav.trashinfo"));
  // The info file records where the item came from, which is what restoring it needs.
  EXPECT_NE(info.find("Path=" + dir.file("music/a.wav")), std::string::npos) << info;
  // gio lists the trash only with gvfs running; without it the folder itself was checked above.
  std::string listed = test_run_command("XDG_DATA_HOME=" + dir.file("data") + " HOME=" + dir.path + " gio trash --list 2>/dev/null");
  if (!listed.empty()) {
    EXPECT_NE(listed.find(dir.file("music/a.wav")), std::string::npos) << listed;
    EXPECT_NE(listed.find(dir.file("music/Drums")), std::string::npos) << listed;
  }
  EXPECT_FALSE(plat_trash(dir.file("music/missing.wav"), &why));
  EXPECT_FALSE(why.empty());
}

TEST(plat_file_uri, escapes_every_byte_outside_the_unreserved_set) {
  // Slashes stay as separators, while a percent sign becomes %25 so that it cannot be read as an
  // escape. A two-byte UTF-8 letter gives two escapes, %C3%A9. A path that is not absolute has no
  // file URI and gives an empty string.
  struct { const char *path; const char *uri; } cases[] = {
      {"/a b/100%.wav", "file:///a%20b/100%25.wav"},
      {"/t\xc3\xa9st/x#y?.flac", "file:///t%C3%A9st/x%23y%3F.flac"},
      {"/back\\slash", "file:///back%5Cslash"},
      {"relative.wav", ""},
      {"", ""},
  };
  for (auto &c : cases) EXPECT_EQ(plat_file_uri(c.path), c.uri) << c.path;
}
