/*
 * Checks how command-line words become an app_args and how the WICKPANE_RESTORE variable then
 * overrides them. Each test reuses one app_args for several parses, so a parse must also clear
 * what the previous one set. Most malformed options are skipped; a bad --instance makes the parse
 * fail.
 */
#include "app/app_args.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
// Puts the program's name in front, as main would get it, so the words under test start at index
// 1.
bool parse(std::vector<const char *> words, app_args *a) {
  std::vector<char *> argv = {const_cast<char *>("wickpane")};
  for (const char *w : words) argv.push_back(const_cast<char *>(w));
  return app_parse_args((int)argv.size(), argv.data(), a);
}
// 36 characters with hyphens. The capital letters at the end show that both cases of hexadecimal
// digits are accepted.
const char *kId = "0123abcd-0000-4000-8000-0123456789AB";
}  // namespace

TEST(AppArgs, Table) {
  app_args a;
  ASSERT_TRUE(parse({"http://a/", "http://b/"}, &a));
  EXPECT_EQ(a.url, "http://b/");  // the last address wins

  ASSERT_TRUE(parse({"--new", "10", "x", "300", "200"}, &a));
  EXPECT_TRUE(a.fresh);
  EXPECT_EQ(a.new_x, 10);
  EXPECT_EQ(a.new_y, 0);  // not a number reads as 0
  EXPECT_EQ(a.new_w, 300);

  ASSERT_TRUE(parse({"--new", "1", "2", "3"}, &a));  // fewer than four follow: ignored
  // True after the parse before, so this also shows that old results are cleared.
  EXPECT_FALSE(a.fresh);
  EXPECT_EQ(a.url, "3");  // the numbers read as addresses

  ASSERT_TRUE(parse({"--restore"}, &a));  // trailing: ignored
  EXPECT_TRUE(a.restore.empty());
  ASSERT_TRUE(parse({"--restore", "/x/1.win", "--bogus", "--private"}, &a));
  EXPECT_EQ(a.restore, "/x/1.win");
  EXPECT_TRUE(a.private_window);

  ASSERT_TRUE(parse({"--instance", kId}, &a));
  EXPECT_TRUE(a.has_instance);
}

TEST(AppArgs, BadInstanceEndsTheProgram) {
  app_args a;
  EXPECT_FALSE(parse({"--instance"}, &a));
  EXPECT_FALSE(parse({"--instance", "0123abcd-0000-4000-8000-0123456789A"}, &a));   // 35 characters
  EXPECT_FALSE(parse({"--instance", "0123abcd-0000-4000-8000-0123456789AG"}, &a));  // not hexadecimal
}

TEST(AppArgs, RestoreVariable) {
  app_args a;
  ASSERT_TRUE(parse({"--new", "1", "2", "3", "4", "--restore", "/cli.win", "http://a/"}, &a));
  setenv("WICKPANE_RESTORE", "/env.win", 1);
  app_apply_restore_env(&a);
  // The variable beats the command line as a whole: the address and --new are dropped along with
  // the other restore path.
  EXPECT_EQ(a.restore, "/env.win");
  EXPECT_TRUE(a.url.empty());
  EXPECT_FALSE(a.fresh);
  EXPECT_EQ(getenv("WICKPANE_RESTORE"), nullptr);  // removed for child windows

  ASSERT_TRUE(parse({"--restore", "/cli.win"}, &a));
  setenv("WICKPANE_RESTORE", "", 1);  // empty: ignored
  app_apply_restore_env(&a);
  EXPECT_EQ(a.restore, "/cli.win");

  ASSERT_TRUE(parse({"--private", "--restore", "/cli.win"}, &a));
  app_apply_restore_env(&a);
  EXPECT_TRUE(a.restore.empty());  // a private window never restores
  EXPECT_TRUE(a.fresh);
}
