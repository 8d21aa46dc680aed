/*
 * Checks imprints, the css and js parts kept per site as files in one folder. A test changes the
 * folder directly or through siteprefs_tool commands, and the fixture's sink records what the
 * module hands out: the full list of wrapped scripts, and single scripts to run at once. Files
 * written directly reach the sink only after imprints_load, while commands that set or remove a
 * part pass the new state on themselves.
 */
#include "app/host/imprints.h"

#include "app/host/siteprefs.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the page host. It keeps the last script list, whether that list was to run now,
// and each script that was sent to run on the open page.
struct Imprints : ::testing::Test {
  test_temp_dir dir;
  std::vector<std::string> scripts, ran;
  int handed = 0;
  bool last_run_now = false;
  char answer[32768];

  // The sink takes plain function pointers, so the fixture travels as the user pointer. Each call
  // replaces the whole list, and assign copies the texts so they can be examined later.
  static void set_scripts(void *user, const char *const *s, size_t n, bool run_now) {
    Imprints *t = (Imprints *)user;
    t->scripts.assign(s, s + n);
    t->last_run_now = run_now;
    ++t->handed;
  }
  static void run(void *user, const char *script) { ((Imprints *)user)->ran.push_back(script); }

  // The sink is in place before the load, so the fixture sees every list from the first one on.
  // The folder starts out empty, so that list has no scripts.
  void SetUp() override {
    imprints_set_folder(dir.file("imprints"));
    imprints_sink sink{set_scripts, run, this};
    imprints_set_sink(&sink);
    imprints_load(true, false);
  }
  // The sink carries a pointer to this fixture, so it has to be cleared before the fixture is
  // destroyed.
  void TearDown() override { imprints_set_sink(nullptr); }
  std::string cmd(const char *name, const char *args) {
    EXPECT_TRUE(siteprefs_tool(name, args, answer, sizeof answer)) << name;
    wick_json_value root;
    EXPECT_TRUE(wick_json_parse(answer, std::strlen(answer), &root, nullptr, 0)) << answer;
    return answer;
  }
  std::string part(const char *name) { return test_read_file(dir.file(std::string("imprints/") + name)); }
};

}  // namespace

TEST_F(Imprints, SiteRule) {
  struct row {
    // A null out means the name is refused. Three spellings lead to "*", among them "_all", the
    // name that stands for every site in the files.
    const char *in, *out;
  } rows[] = {{"Example.COM", "example.com"}, {"All", "*"}, {"_all", "*"}, {"*", "*"}, {"a-b.c0", "a-b.c0"},
              {".example.com", nullptr},      {"a..b", nullptr}, {"", nullptr}, {"a/b", nullptr},
              {"a\"b", nullptr},              {"x y", nullptr}};
  for (const row &r : rows) {
    std::string out;
    EXPECT_EQ(imprint_site_normalise(r.in, &out), r.out != nullptr) << r.in;
    if (r.out) {
      EXPECT_EQ(out, r.out);
    }
  }
  std::string out;
  // 120 characters is the longest site name accepted, the same limit as for block list hosts.
  EXPECT_TRUE(imprint_site_normalise(std::string(120, 'a').c_str(), &out));
  EXPECT_FALSE(imprint_site_normalise(std::string(121, 'a').c_str(), &out));
}

TEST_F(Imprints, SetWritesPartsAndAppliesAtOnce) {
  EXPECT_EQ(cmd("imprint.set", "{\"site\":\"All\",\"css\":\"body{color:red}\"}"),
            "{\"ok\":true,\"site\":\"*\",\"on\":true,\"runs\":\"now, and on every load of that site\"}");
  EXPECT_EQ(part("_all.css"), "body{color:red}");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(last_run_now);
  // The command's own write must not look like a change by another window, or it would cause a
  // needless reload.
  EXPECT_FALSE(imprints_marker_changed());

  cmd("imprint.set", "{\"site\":\"news.example.org\",\"js\":\"x()\",\"append\":true}");
  cmd("imprint.set", "{\"site\":\"news.example.org\",\"js\":\"x()\",\"append\":1}");
  // The number 1 works as true for append, and each appended piece ends with a newline, so two
  // pieces cannot run together on one line.
  EXPECT_EQ(part("news.example.org.js"), "x()\nx()\n");
  // Both appends went into one file, so the list holds that script and the stylesheet for every
  // site.
  EXPECT_EQ(scripts.size(), 2u);

  ran.clear();
  cmd("imprint.set", "{\"site\":\"all\",\"css\":\"\"}");  // an empty stylesheet removes the part, live
  EXPECT_FALSE(plat_file_exists(dir.file("imprints/_all.css")));
  // Leaving the stylesheet out of the list only affects later loads. The open page has already
  // adopted it, so a removal script has to run there too.
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], imprint_removal_script("*"));
  EXPECT_EQ(scripts.size(), 1u);

  EXPECT_EQ(cmd("imprint.set", "{\"site\":\"a..b\",\"css\":\"x\"}"),
            "{\"ok\":false,\"error\":\"site: a host like example.com, or * for every site\"}");
  EXPECT_EQ(cmd("imprint.set", "{\"site\":\"a.example\"}"), "{\"ok\":false,\"error\":\"css or js\"}");
  // Inline text of this size is refused as a whole, and no shortened part is left behind.
  std::string big = "{\"site\":\"a.example\",\"css\":\"" + std::string(2048, 'x') + "\"}";
  EXPECT_NE(cmd("imprint.set", big.c_str()).find("\"ok\":false"), std::string::npos);
  EXPECT_FALSE(plat_file_exists(dir.file("imprints/a.example.css")));
}

TEST_F(Imprints, FilesForPartsMustBeOfTheirKind) {
  ASSERT_TRUE(test_write_file(dir.file("src/look.css"), "p{margin:0}"));
  // This file exists and can be read, so its extension is the only reason to refuse it. Otherwise
  // a command could copy the text of other files into a page.
  ASSERT_TRUE(test_write_file(dir.file("src/secret.txt"), "key"));
  std::string ok = "{\"site\":\"a.example\",\"css_file\":\"" + dir.file("src/look.css") + "\"}";
  EXPECT_NE(cmd("imprint.set", ok.c_str()).find("\"ok\":true"), std::string::npos);
  EXPECT_EQ(part("a.example.css"), "p{margin:0}");
  std::string bad = "{\"site\":\"a.example\",\"css_file\":\"" + dir.file("src/secret.txt") + "\"}";
  EXPECT_EQ(cmd("imprint.set", bad.c_str()), "{\"ok\":false,\"error\":\"css_file: a readable .css file of at most 4 MiB\"}");
  std::string missing = "{\"site\":\"a.example\",\"js_file\":\"" + dir.file("src/none.js") + "\"}";
  EXPECT_NE(cmd("imprint.set", missing.c_str()).find("\"ok\":false"), std::string::npos);
  // Neither failed command touched the part that was already stored.
  EXPECT_EQ(part("a.example.css"), "p{margin:0}");
}

TEST_F(Imprints, LoadSkipsWhatIsNotAnImprint) {
  // Only this file is a usable part. The others are empty, have a quote or a capital in the name,
  // have another extension, are the change marker, or are one byte over 4 MiB.
  test_write_file(dir.file("imprints/example.com.css"), "a{}");
  test_write_file(dir.file("imprints/empty.example.js"), "");
  test_write_file(dir.file("imprints/a\"b.css"), "x{}");
  test_write_file(dir.file("imprints/Upper.example.css"), "x{}");
  test_write_file(dir.file("imprints/notes.txt"), "x");
  test_write_file(dir.file("imprints/changed"), "1\n");
  test_write_file(dir.file("imprints/big.example.css"), std::string((4u << 20) + 1, 'x'));
  imprints_load(true, false);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("const S=\"example.com\""), std::string::npos);
  EXPECT_FALSE(last_run_now);
  // Switching imprints off hands over an empty list, which replaces the scripts given out before.
  imprints_load(false, true);
  EXPECT_TRUE(scripts.empty());

  for (int i = 0; i < 130; ++i) test_write_file(dir.file("imprints/s" + std::to_string(100 + i) + ".example.js"), "1");
  imprints_load(true, false);
  // There are 131 usable parts by now, 130 new ones and example.com, and the list stops at 128.
  EXPECT_EQ(scripts.size(), 128u);

  std::string list = cmd("imprint.list", "{}");
  EXPECT_EQ(list.find("a\\\"b"), std::string::npos);
  // The oversized file is never handed out as a script but is still listed with its size, 4 *
  // 1048576 + 1, so the user can find it.
  EXPECT_NE(list.find("{\"site\":\"big.example\",\"kind\":\"css\",\"bytes\":4194305}"), std::string::npos);
  EXPECT_NE(list.find("\"folder\":\"" + dir.file("imprints") + "\""), std::string::npos);
}

TEST_F(Imprints, GetEscapesAndCutsAfterEscaping) {
  test_write_file(dir.file("imprints/a.example.css"), "a\"b\\c\r\nd<e\tf\xff");
  EXPECT_EQ(cmd("imprint.get", "{\"site\":\"A.Example\"}"),
            "{\"ok\":true,\"site\":\"a.example\",\"css\":\"a\\\"b\\\\c\\nd\\u003ce f\xEF\xBF\xBD\",\"js\":null}");
  EXPECT_EQ(cmd("imprint.get", "{\"site\":\"..\"}"), "{\"ok\":false,\"error\":\"site\"}");
  // Parts made of "<" grow six times when escaped; the answer still fits and stays whole.
  test_write_file(dir.file("imprints/b.example.css"), std::string(30000, '<'));
  test_write_file(dir.file("imprints/b.example.js"), std::string(30000, '<'));
  std::string got = cmd("imprint.get", "{\"site\":\"b.example\"}");
  EXPECT_LT(got.size(), sizeof answer);
}

TEST_F(Imprints, RemoveKinds) {
  test_write_file(dir.file("imprints/a.example.css"), "x{}");
  test_write_file(dir.file("imprints/a.example.js"), "1");
  EXPECT_EQ(cmd("imprint.remove", "{\"site\":\"a.example\",\"kind\":\"js\"}"),
            "{\"ok\":true,\"site\":\"a.example\",\"note\":\"js already run stays until the page is loaded again\"}");
  EXPECT_TRUE(plat_file_exists(dir.file("imprints/a.example.css")));
  EXPECT_FALSE(plat_file_exists(dir.file("imprints/a.example.js")));
  // Script that has run cannot be taken back, so nothing is sent to the page and the answer says
  // so in its note.
  EXPECT_TRUE(ran.empty());
  test_write_file(dir.file("imprints/a.example.js"), "1");
  cmd("imprint.remove", "{\"site\":\"a.example\",\"kind\":\"both\"}");
  EXPECT_FALSE(plat_file_exists(dir.file("imprints/a.example.css")));
  EXPECT_FALSE(plat_file_exists(dir.file("imprints/a.example.js")));
  // Removing both kinds sends one script, the one that takes the stylesheet away. The js part adds
  // none.
  EXPECT_EQ(ran.size(), 1u);
  EXPECT_FALSE(last_run_now);
}

// One process plays both sides here: it sets the marker as another window would, sees it as
// changed, and the next load takes note of it.
TEST_F(Imprints, MarkerTellsOtherWindows) {
  EXPECT_FALSE(imprints_marker_changed());
  imprints_mark_changed();
  EXPECT_TRUE(imprints_marker_changed());
  imprints_load(true, true);
  EXPECT_FALSE(imprints_marker_changed());
}

TEST_F(Imprints, StylesheetCannotCloseItsScript) {
  std::string w = imprint_wrap("*", "css", "p::after{content:\"</style></script><b>\"}\r\n\x01");
  EXPECT_EQ(w.find('<'), std::string::npos);
  // Each "<" is written as \x3c, which the script engine turns back into the same character, so
  // the stylesheet keeps its meaning. The CRLF becomes \n and the control byte a space.
  EXPECT_NE(w.find("s.replaceSync(\"p::after{content:\\\"\\x3c/style>\\x3c/script>\\x3cb>\\\"}\\n \")"), std::string::npos);
}
