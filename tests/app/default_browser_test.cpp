// Offering the browser as the desktop's web browser: the desktop entry and its Exec quoting, checked by
// desktop-file-validate, and mimeapps.list kept for every other application.
#include "app/default_browser.h"
#include "test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Each test gets its own temporary folder. SetUp points the data and config variables into it
// before the body runs, and both path helpers are built from the same folder, so a test reads back
// what the registration wrote there.
struct DefaultBrowserTest : ::testing::Test {
  test_temp_dir dir;
  std::string entry_path() const { return dir.path + "/data/applications/wickpane.desktop"; }
  std::string list_path() const { return dir.path + "/config/mimeapps.list"; }
  void SetUp() override {
    // The last argument, 1, replaces a value already in the environment. With 0, a desktop
    // session's own folder would win and the tests would look in the wrong place.
    setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
  }
};

// The shell's lookup prints the tool's path when it is found and nothing when it is not, so empty
// output means not installed.
bool have_validator(void) { return !test_run_command("command -v desktop-file-validate").empty(); }

TEST(DefaultBrowserExec, QuotesEveryReservedCharacter) {
  // An empty exec marks a path that must be refused: one that is not absolute, or one with a line
  // break. A single backslash becomes two by quoting and four by the string escape, which the C++
  // literal spells as eight. A percent sign is doubled because a lone one would start a field code
  // such as %u.
  struct row {
    const char *path, *exec;
  } rows[] = {
      {"/usr/bin/wickpane", "\"/usr/bin/wickpane\""},
      {"/home/Ann Lee/bin/wickpane", "\"/home/Ann Lee/bin/wickpane\""},
      // Inside the quotes: \" \` \$ \\ ; then the file's string escape doubles each backslash.
      {"/opt/a$b/w", "\"/opt/a\\\\$b/w\""},
      {"/opt/say \"hi\"/w", "\"/opt/say \\\\\"hi\\\\\"/w\""},
      {"/opt/back`tick/w", "\"/opt/back\\\\`tick/w\""},
      {"/opt/back\\slash/w", "\"/opt/back\\\\\\\\slash/w\""},
      {"/opt/100%/w", "\"/opt/100%%/w\""},
      {"relative/wickpane", ""},
      {"/opt/line\nbreak", ""},
  };
  for (const row &r : rows) EXPECT_EQ(default_browser_exec_arg(r.path), r.exec) << r.path;
}

TEST_F(DefaultBrowserTest, EntryValidatesAndNamesTheWebTypes) {
  std::string exe = dir.path + "/Ann Lee's $HOME \"bin\"/wickpane";
  ASSERT_TRUE(default_browser_register_exe(exe));
  std::string entry = test_read_file(entry_path());
  // The leading line feed ties the key to the start of a line, so TryExec= could not match. %u
  // stands after the closing quote, as a field code is not expanded inside a quoted argument.
  EXPECT_NE(entry.find("\nExec=" + default_browser_exec_arg(exe) + " %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;\n"),
            std::string::npos);
  EXPECT_NE(entry.find("\nCategories=Network;WebBrowser;\n"), std::string::npos);
  // The skip comes after the text checks, so those still count on a machine without the tool.
  if (!have_validator()) GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
  // Messages and exit status land in one string. Comparing it with only "rc=0" therefore rejects
  // warnings as well as errors.
  std::string out = test_run_command("desktop-file-validate '" + entry_path() + "' 2>&1; echo rc=$?");
  EXPECT_EQ(out, "rc=0\n");
}

TEST_F(DefaultBrowserTest, ExecReachesTheBrowserAsOnePathAndTheAddress) {
  // What a desktop does with the Exec line: the string escape, then the quoting rule, then %u.
  std::string exe = "/opt/Ann Lee/a$b \"c\" `d` \\e/wickpane";
  std::string exec = default_browser_exec_arg(exe) + " %u";
  std::string unescaped;
  // Undoes the string escape: at a pair of backslashes the index moves to the second, and that one
  // is copied. The file's \\$ becomes \$ here.
  for (size_t i = 0; i < exec.size(); i++) {
    if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') i++;
    unescaped += exec[i];
  }
  std::string arg;
  std::string rest;
  size_t i = 1;
  // A refused path gives an empty argument, so the text would begin with the space before %u and
  // the test stops here.
  ASSERT_EQ(unescaped[0], '"');
  // Undoes the quoting. A backslash makes the next character plain, so \" does not end the
  // argument; the loop stops at the first bare quote and leaves i on it for the split below.
  for (; i < unescaped.size() && unescaped[i] != '"'; i++) {
    if (unescaped[i] == '\\') i++;
    arg += unescaped[i];
  }
  rest = unescaped.substr(i + 1);
  std::string path;
  for (size_t k = 0; k < arg.size(); k++) {
    if (arg[k] == '%') k++;  // %% stands for %
    path += arg[k];
  }
  EXPECT_EQ(path, exe);
  EXPECT_EQ(rest, " %u");
}

TEST_F(DefaultBrowserTest, AddsTheCandidateAndKeepsOtherApplications) {
  // The list covers the cases that differ: text/html already has another candidate, http has only
  // a default, and image/png and the removed group have nothing to do with the browser.
  test_write_file(list_path(),
                  "[Default Applications]\n"
                  "x-scheme-handler/http=other.desktop\n"
                  "\n"
                  "[Added Associations]\n"
                  "text/html=other.desktop;\n"
                  "image/png=viewer.desktop;\n"
                  "\n"
                  "[Removed Associations]\n"
                  "text/plain=editor.desktop;\n");
  ASSERT_TRUE(default_browser_register_exe("/usr/bin/wickpane"));
  std::string list = test_read_file(list_path());
  // The whole file is compared, so order counts too: an existing type gets the browser appended,
  // and missing types become new lines at the end of the same group, before its blank line.
  EXPECT_EQ(list,
            "[Default Applications]\n"
            "x-scheme-handler/http=other.desktop\n"
            "\n"
            "[Added Associations]\n"
            "text/html=other.desktop;wickpane.desktop;\n"
            "image/png=viewer.desktop;\n"
            "application/xhtml+xml=wickpane.desktop;\n"
            "x-scheme-handler/http=wickpane.desktop;\n"
            "x-scheme-handler/https=wickpane.desktop;\n"
            "\n"
            "[Removed Associations]\n"
            "text/plain=editor.desktop;\n")
      << "a candidate, never the default";
  // A second press writes the same files.
  std::string entry = test_read_file(entry_path());
  ASSERT_TRUE(default_browser_register_exe("/usr/bin/wickpane"));
  EXPECT_EQ(test_read_file(list_path()), list);
  EXPECT_EQ(test_read_file(entry_path()), entry);
}

TEST_F(DefaultBrowserTest, NoListYetGetsTheGroup) {
  ASSERT_TRUE(default_browser_register_exe("/usr/bin/wickpane"));
  EXPECT_EQ(test_read_file(list_path()),
            "[Added Associations]\n"
            "text/html=wickpane.desktop;\n"
            "application/xhtml+xml=wickpane.desktop;\n"
            "x-scheme-handler/http=wickpane.desktop;\n"
            "x-scheme-handler/https=wickpane.desktop;\n");
}

TEST_F(DefaultBrowserTest, FailureIsReported) {
  // The applications folder cannot be made: a file stands where it should be.
  test_write_file(dir.path + "/data/applications", "not a folder");
  EXPECT_FALSE(default_browser_register_exe("/usr/bin/wickpane"));
  EXPECT_FALSE(default_browser_register_exe("wickpane")) << "a relative path is no Exec";
  // A list that cannot be read (a folder in its place) is left alone, and the press fails.
  setenv("XDG_DATA_HOME", (dir.path + "/data2").c_str(), 1);
  mkdir((dir.path + "/config").c_str(), 0700);
  mkdir(list_path().c_str(), 0700);
  // The data folder is now data2, where nothing is in the way, so this failure comes from the
  // list. With the old folder the call would fail for the earlier reason and prove nothing new.
  EXPECT_FALSE(default_browser_register_exe("/usr/bin/wickpane"));
}

}  // namespace
