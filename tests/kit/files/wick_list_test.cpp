/*
 * Checks the file list as a data model, without drawing it, against small real directory trees.
 * Each test roots a list at a temporary folder, opens, closes or selects rows by index, and
 * compares the visible rows with what is on disk. Folder dates and the flat listing come from
 * background work, so those tests call the poll function until the results are in. Other tests
 * cover the saved state string, which is written by one list and read by another, and the
 * arithmetic that turns a pointer position and a scroll offset into a row.
 */
#include "kit/files/wick_list.h"

#include "kit/files/wick_scan.h"
#include "platform/plat_paths.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// The tree holds dot entries on purpose: "Empty" contains only .keep, so it looks empty until
// hidden entries are shown. Mixed case in a.wav and B.wav shows that sorting ignores case.
struct list_tree {
  test_temp_dir dir;
  std::string root;
  wick_list *list = wick_list_create();
  list_tree() {
    root = dir.file("x");
    for (const char *f : {"Music/Drums/kick.wav", "Music/Drums/Old/snare.wav", "Music/keys.wav", "Music/B.wav",
                          "Music/a.wav", "Music/.git/HEAD", "Music/.hidden.wav", "Music/Empty/.keep", "Other/o.wav"})
      test_write_file(root + "/" + f, "x");
  }
  ~list_tree() { wick_list_destroy(list); }
  // Indents each name by two spaces per level, so that one comparison checks order and nesting
  // together.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < wick_list_count(list); ++i) {
      const wick_list_row *r = wick_list_row_at(list, i);
      out.push_back(std::string(r->depth * 2, ' ') + r->name);
    }
    return out;
  }
  // Gives the first row with that bare name, or -1. An index is good only until the next expand,
  // collapse or refresh, so the tests look it up again each time.
  int find(const std::string &name) const {
    for (int i = 0; i < wick_list_count(list); ++i)
      if (wick_list_row_at(list, i)->name == name) return i;
    return -1;
  }
  std::string selected() const {
    const wick_list_row *r = wick_list_row_at(list, wick_list_selected(list));
    return r ? r->name : "";
  }
  std::string state() const {
    char buf[4096];
    EXPECT_TRUE(wick_list_save_state(list, buf, sizeof buf));
    return buf;
  }
};

}  // namespace

TEST(wick_list, lists_folders_first_by_name_and_opens_folders_in_place) {
  list_tree t;
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Drums", "Empty", "a.wav", "B.wav", "keys.wav"}));
  EXPECT_EQ(wick_list_selected(t.list), 0);
  wick_list_expand(t.list, t.find("Drums"));
  // Old has a row only once Drums is open, so the two calls cannot change places.
  wick_list_expand(t.list, t.find("Old"));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Drums", "  Old", "    snare.wav", "  kick.wav", "Empty", "a.wav",
                                                 "B.wav", "keys.wav"}));
  // An empty folder is marked open and inserts nothing.
  wick_list_expand(t.list, t.find("Empty"));
  EXPECT_TRUE(wick_list_row_at(t.list, t.find("Empty"))->expanded);
  EXPECT_EQ(wick_list_count(t.list), 8);
  // Collapsing around the selection selects the folder; a selection below moves up.
  wick_list_select(t.list, t.find("snare.wav"));
  // The selected row disappears with the folder, and the folder being closed takes the selection
  // over.
  wick_list_collapse(t.list, t.find("Drums"));
  EXPECT_EQ(t.selected(), "Drums");
  wick_list_expand(t.list, 0);
  wick_list_select(t.list, t.find("B.wav"));
  wick_list_collapse(t.list, 0);
  EXPECT_EQ(t.selected(), "B.wav");
  // A file or a missing folder is refused as root, and the earlier root stays in place.
  EXPECT_FALSE(wick_list_set_root(t.list, (t.root + "/Music/a.wav").c_str()));
  EXPECT_FALSE(wick_list_set_root(t.list, (t.root + "/none").c_str()));
  EXPECT_STREQ(wick_list_root(t.list), (t.root + "/Music").c_str());
}

TEST(wick_list, going_up_selects_the_folder_left_and_the_root_has_no_parent_row) {
  list_tree t;
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  EXPECT_TRUE(wick_list_has_parent_row(t.list));
  ASSERT_TRUE(wick_list_go_up(t.list));
  EXPECT_STREQ(wick_list_root(t.list), t.root.c_str());
  EXPECT_EQ(t.selected(), "Music");
  ASSERT_TRUE(wick_list_set_root(t.list, "/"));
  EXPECT_FALSE(wick_list_has_parent_row(t.list));
  EXPECT_FALSE(wick_list_go_up(t.list));
}

TEST(wick_list, refresh_keeps_nested_open_folders_and_falls_back_to_the_first_row) {
  list_tree t;
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  wick_list_expand(t.list, t.find("Drums"));
  wick_list_expand(t.list, t.find("Old"));
  wick_list_select(t.list, t.find("keys.wav"));
  // "hat.wav" sorts before "snare.wav", so after the refresh it follows Drums and Old at index 2.
  // That pushes keys.wav down by one, and the selection must follow the file and not its old
  // index.
  test_write_file(t.root + "/Music/Drums/Old/hat.wav", "x");
  wick_list_refresh(t.list);
  EXPECT_EQ(t.find("hat.wav"), 2);
  EXPECT_EQ(t.selected(), "keys.wav");
  unlink((t.root + "/Music/keys.wav").c_str());
  wick_list_refresh(t.list);
  EXPECT_EQ(wick_list_selected(t.list), 0);
}

TEST(wick_list, the_hidden_setting_lists_dot_entries_too) {
  list_tree t;
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  EXPECT_EQ(t.find(".git"), -1);
  // The setting takes effect at once, with no refresh in between. ".git" comes first because it is
  // a folder and a dot sorts before letters.
  wick_list_set_show_hidden(t.list, true);
  EXPECT_EQ(t.find(".git"), 0);
  EXPECT_GE(t.find(".hidden.wav"), 0);
  EXPECT_EQ(t.find("."), -1);
  EXPECT_EQ(t.find(".."), -1);
}

TEST(wick_list, folders_are_dated_by_their_census_off_the_listing) {
  list_tree t;
  std::string drums = t.root + "/Music/Drums";
  // Only the nested snare.wav gets the newer time; both folders and kick.wav get the older one. A
  // date of 5000 s on Drums can therefore come only from looking through the whole subtree.
  struct timeval old[2] = {{1000, 0}, {1000, 0}}, newer[2] = {{5000, 0}, {5000, 0}};
  utimes((drums + "/kick.wav").c_str(), old);
  utimes((drums + "/Old/snare.wav").c_str(), newer);
  utimes((drums + "/Old").c_str(), old);
  utimes(drums.c_str(), old);
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  // Row times are in milliseconds, so 1000 s reads as 1000e3. Until the census reports, the row
  // carries the folder's own time.
  EXPECT_DOUBLE_EQ(wick_list_row_at(t.list, 0)->mtime, 1000e3);  // the listing itself does not count
  while (!wick_census_queue_idle(t.list->census)) {
    wick_list_poll(t.list);
    usleep(1000);
  }
  // The queue may become idle after the loop's last poll, so one more poll collects what finished
  // in between.
  wick_list_poll(t.list);
  EXPECT_DOUBLE_EQ(wick_list_row_at(t.list, 0)->mtime, 5000e3);
}

TEST(wick_list, the_state_string_round_trips_with_escaped_separators) {
  list_tree t;
  // The folder name holds each character that needs escaping: the separator, the backslash and a
  // newline.
  test_write_file(t.root + "/Music/a|b\\c\nd/z.wav", "x");
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  wick_list_expand(t.list, t.find("a|b\\c\nd"));
  wick_list_expand(t.list, t.find("Drums"));
  wick_list_select(t.list, t.find("z.wav"));
  std::string m = t.root + "/Music";
  // The fields are the root, the selected path and then the open folders. In the saved text the
  // bar is written as \| and the backslash as \\, while the newline becomes \x0a; the literal here
  // doubles each backslash once more.
  EXPECT_EQ(t.state(), m + "|" + m + "/a\\|b\\\\c\\x0ad/z.wav|" + m + "/a\\|b\\\\c\\x0ad|" + m + "/Drums");
  std::string saved = t.state();
  wick_list *again = wick_list_create();
  wick_list_restore_state(again, saved.c_str());
  EXPECT_STREQ(wick_list_root(again), m.c_str());
  // The path comes back unescaped, and the second save below must match the first one exactly.
  EXPECT_EQ(wick_list_row_at(again, wick_list_selected(again))->path, m + "/a|b\\c\nd/z.wav");
  char buf[4096];
  ASSERT_TRUE(wick_list_save_state(again, buf, sizeof buf));
  EXPECT_EQ(saved, buf);
  wick_list_destroy(again);
  // A string that does not fit is cut and reported.
  char small[16];
  EXPECT_FALSE(wick_list_save_state(t.list, small, sizeof small));
  // Sixteen bytes keep the first 15 characters and the terminator.
  EXPECT_EQ(std::string(small), saved.substr(0, 15));
}

TEST(wick_list, restoring_needs_an_existing_root_and_an_empty_selection_picks_the_first_row) {
  list_tree t;
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Other").c_str()));
  // A missing folder, an empty string and a null pointer all leave the list as it was.
  wick_list_restore_state(t.list, (t.root + "/missing|x").c_str());
  wick_list_restore_state(t.list, "");
  wick_list_restore_state(t.list, nullptr);
  EXPECT_STREQ(wick_list_root(t.list), (t.root + "/Other").c_str());
  wick_list_restore_state(t.list, (t.root + "/Music|").c_str());
  EXPECT_EQ(wick_list_selected(t.list), 0);
  // kick.wav has a row only because Drums is named among the open folders, so opening must come
  // before selecting.
  wick_list_restore_state(t.list, (t.root + "/Music|" + t.root + "/Music/Drums/kick.wav|" + t.root + "/Music/Drums").c_str());
  EXPECT_EQ(t.selected(), "kick.wav");
}

TEST(wick_list, flat_mode_lists_every_file_under_the_root_from_the_scan) {
  list_tree t;
  std::string m = t.root + "/Music";
  // The <flat> mark at the end switches the mode. "Keep" does not exist on disk, yet it must
  // survive the next save, so open folders are carried along unchecked while the list is flat.
  wick_list_restore_state(t.list, (m + "|" + m + "/Drums/Old/snare.wav|" + m + "/Keep|<flat>").c_str());
  // Rows appear only after the background scan has delivered them through a poll.
  while (wick_list_count(t.list) == 0) {
    wick_list_poll(t.list);
    usleep(1000);
  }
  EXPECT_EQ(t.names(), (std::vector<std::string>{"a.wav", "B.wav", "keys.wav", "kick.wav", "snare.wav"}));
  EXPECT_EQ(t.selected(), "snare.wav");
  EXPECT_FALSE(wick_list_has_parent_row(t.list));
  EXPECT_EQ(t.state(), m + "|" + m + "/Drums/Old/snare.wav|" + m + "/Keep|<flat>");
  // A state without the mark brings the folder view back.
  wick_list_restore_state(t.list, (m + "|").c_str());
  EXPECT_FALSE(t.list->flat);
  EXPECT_EQ(t.find("Drums"), 0);
}

TEST(wick_list, hit_rows_follow_the_parent_row_and_scrolling) {
  list_tree t;
  ASSERT_TRUE(wick_list_set_root(t.list, (t.root + "/Music").c_str()));
  // The view is 52 high, which is two rows of 26. At scroll 0 the parent row covers y 100 to 126
  // and row 0 the next 26; -2 stands for the parent row and -1 for no row.
  t.list->rect = {10, 100, 200, 52};
  EXPECT_EQ(wick_list_hit_row(t.list, 20, 110), -2);
  EXPECT_EQ(wick_list_hit_row(t.list, 20, 130), 0);
  EXPECT_EQ(wick_list_hit_row(t.list, 5, 130), -1);
  // Five rows plus ".." are 156 high: the largest scroll is 156 + 12 - 52.
  EXPECT_FLOAT_EQ(wick_list_max_scroll(t.list), 116);
  // Selecting scrolls just far enough to bring the row's lower edge, 156, to the bottom of the
  // view: 156 - 52 = 104.
  wick_list_select(t.list, 4);
  EXPECT_FLOAT_EQ(t.list->scroll_target, 156 - 52);
  t.list->scroll = t.list->scroll_target;
  // 51 + 104 = 155, and 155 / 26 is slot 5; less the parent row that is row 4. At scroll 116 the
  // same spot is at 167, past the rows' end at 156.
  EXPECT_EQ(wick_list_hit_row(t.list, 20, 100 + 51), 4);
  t.list->scroll = 116;
  EXPECT_EQ(wick_list_hit_row(t.list, 20, 100 + 51), -1);  // the over-scroll below the last row
}

TEST(wick_list, entries_whose_path_would_be_too_long_are_left_out_never_cut) {
  list_tree t;
  // A root just under the limit, built one folder at a time (no single call sees the whole path).
  std::string root = t.dir.path;
  // Each folder is made and opened relative to its parent's descriptor, so the system only ever
  // gets one short name. The parent is closed once the child is open.
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  std::string seg(200, 'd');
  while (root.size() + 1 + seg.size() < plat_path_max - 20) {
    mkdirat(fd, seg.c_str(), 0700);
    int next = openat(fd, seg.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    root += "/" + seg;
  }
  // This length makes the root end exactly 30 below plat_path_max. A slash and "short.wav" add 10
  // and fit; the other name adds 48 and passes the limit by 18.
  std::string last(plat_path_max - 30 - root.size() - 1, 'e');
  mkdirat(fd, last.c_str(), 0700);
  int next = openat(fd, last.c_str(), O_RDONLY | O_DIRECTORY);
  close(fd);
  fd = next;
  root += "/" + last;
  for (const char *name : {"short.wav", "a-name-long-enough-to-pass-the-limit-by-far.wav"}) {
    int f = openat(fd, name, O_CREAT | O_WRONLY, 0600);
    close(f);
  }
  close(fd);
  ASSERT_TRUE(wick_list_set_root(t.list, root.c_str()));
  EXPECT_EQ(t.names(), std::vector<std::string>{"short.wav"});
}
