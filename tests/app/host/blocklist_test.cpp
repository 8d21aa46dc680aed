/*
 * Exercises the host block list end to end: a test writes a list file, loads it, and checks both
 * what the request filter decides and what bytes end up on disk. The path has to be set before a
 * load, and a load has to follow a write from outside before the filter goes by the new text.
 * Edits through the tool or blocklist_set_host need no such reload. The list and the filter are
 * reached through free functions without a handle, so their state is shared by the whole process
 * and the fixture points it at a fresh folder for each test.
 */
#include "app/host/blocklist.h"

#include "app/app_state.h"
#include "app/host/request_filter.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Gives each test its own folder and list path. A test normally writes the file, calls
// blocklist_load, then asks blocks() for a verdict or run() for a tool answer.
struct Blocklist : ::testing::Test {
  test_temp_dir dir;
  std::string path;
  char answer[32768];

  // Starts the page afresh because the filter's counts would otherwise carry over from the test
  // before, and answers such as "blocked_on_this_page":0 are compared in full. No list is loaded
  // here: what the first load finds at the path is what many tests are about.
  void SetUp() override {
    path = dir.file("Quillmar/wickpane-block.txt");
    blocklist_set_path(path);
    request_filter_page_started();
  }
  // Sends one tool command and requires two things of it: the name is known and the answer is
  // whole JSON. Refusals with "ok":false pass both checks, so the caller has to compare the text.
  // The return is a string copy, so the next command may reuse the buffer.
  std::string run(const char *name, const char *args = "{}") {
    EXPECT_TRUE(blocklist_tool(name, args, answer, sizeof answer)) << name;
    wick_json_value root;
    EXPECT_TRUE(wick_json_parse(answer, std::strlen(answer), &root, nullptr, 0)) << answer;
    return answer;
  }
  // Asks the filter for a verdict on a script requested by a fixed page. Judging also enters the
  // host in the list that block.seen reports, so calling this has an effect even when the result
  // is ignored.
  bool blocks(const char *url) {
    request_info r{url, "Script", "https://page.example.org/", false};
    return request_filter_judge(&r) == REQUEST_BLOCK;
  }
};

}  // namespace

TEST_F(Blocklist, MissingFileGetsTheDefaults) {
  EXPECT_TRUE(blocklist_load(true));
  size_t count = 0;
  const char *const *hosts = blocklist_defaults(&count);
  // Pins the size of the built-in list, so a host added to it or dropped from it has to be matched
  // here.
  EXPECT_EQ(count, 98u);
  std::string expected;
  for (size_t i = 0; i < count; ++i) expected += std::string(hosts[i]) + "\n";
  // The first load writes the defaults to disk, one host to a line in the order of the array,
  // which gives the user a file to edit.
  EXPECT_EQ(test_read_file(path), expected);
  EXPECT_TRUE(blocks("https://stats.g.doubleclick.net/x"));
  EXPECT_FALSE(blocks("https://example.net/x"));
}

// An empty file is a choice to block nothing and is kept apart from a missing one, which would be
// filled with the defaults.
TEST_F(Blocklist, EmptyFileStaysEmpty) {
  ASSERT_TRUE(test_write_file(path, ""));
  blocklist_load(true);
  EXPECT_EQ(test_read_file(path), "");
  EXPECT_FALSE(blocks("https://doubleclick.net/x"));
  EXPECT_EQ(run("block.list"), "{\"ok\":true,\"on\":true,\"blocked_on_this_page\":0,\"hosts\":[]}");
}

TEST_F(Blocklist, UnreadableFileIsNeverOverwritten) {
  // Over the 4 MiB limit: the user's file stays, the defaults block meanwhile, edits are refused.
  std::string big = "ads.example\n" + std::string((4u << 20), '#');
  // The text is 12 + 4194304 bytes, so 12 over the limit. Its lines are a plain host and a
  // comment, which leaves the size as the one reason to refuse it.
  ASSERT_TRUE(test_write_file(path, big));
  blocklist_load(true);
  EXPECT_EQ(test_read_file(path).size(), big.size());
  EXPECT_TRUE(blocks("https://doubleclick.net/x"));
  // False here means refused. An edit that finds nothing to change returns false too, so only the
  // tool's answer tells the two apart.
  EXPECT_FALSE(blocklist_set_host("tracker.example", true));
  EXPECT_EQ(run("block.add", "{\"host\":\"tracker.example\"}"),
            "{\"ok\":false,\"error\":\"block list file cannot be read\"}");
  EXPECT_EQ(test_read_file(path).size(), big.size());

  // Once readable it is used; turning unreadable again keeps the last good list.
  ASSERT_TRUE(test_write_file(path, "ads.example\n"));
  blocklist_load(true);
  EXPECT_TRUE(blocks("https://x.ads.example/"));
  EXPECT_FALSE(blocks("https://doubleclick.net/x"));
  // A folder at the path exists but cannot be read as a file. That differs from a missing file,
  // for which the load would write the defaults.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // a folder where the file should be
  blocklist_load(true);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // The earlier failure fell back to the defaults because no list had been read yet. Now
  // ads.example was read successfully, so it stays in force.
  EXPECT_TRUE(blocks("https://x.ads.example/"));
}

TEST_F(Blocklist, AddAndRemoveEditExactLines) {
  // Mixes CRLF and LF endings, trailing spaces, blank lines and an unended last line, so an edit
  // that normalised the whole file would show up in the byte comparisons below.
  ASSERT_TRUE(test_write_file(path, "# mine\r\nads.example  \r\n\n\ntracker.example"));  // last line unended
  blocklist_load(true);
  // The identity is taken before the add so that the check after it can show that adding a host
  // already listed does not write the file. The trailing spaces on its line do not hide the match.
  plat_file_id before = plat_file_identity(path);
  EXPECT_EQ(run("block.add", "{\"host\":\"ads.example\"}"), "{\"ok\":true,\"host\":\"ads.example\",\"changed\":false,\"on\":true}");
  EXPECT_TRUE(plat_file_identity(path) == before);

  EXPECT_EQ(run("block.add", "{\"host\":\"New.Example\"}"), "{\"ok\":true,\"host\":\"new.example\",\"changed\":true,\"on\":true}");
  // The name is stored in lower case. The unended tracker.example line first gets its newline,
  // since otherwise the two names would run together into one.
  EXPECT_EQ(test_read_file(path), "# mine\r\nads.example  \r\n\n\ntracker.example\nnew.example\n");
  EXPECT_TRUE(blocks("https://cdn.new.example/"));

  EXPECT_TRUE(blocklist_set_host("ads.example", false));
  // The entry goes with its trailing spaces and CRLF, and the two blank lines after it go as well.
  // The comment keeps its own CRLF.
  EXPECT_EQ(test_read_file(path), "# mine\r\ntracker.example\nnew.example\n");  // the others as they were
  EXPECT_FALSE(blocks("https://x.ads.example/"));
  EXPECT_FALSE(blocklist_set_host("ads.example", false));

  blocklist_set_host("tracker.example", false);
  blocklist_set_host("new.example", false);
  // Removal matches the text of a line, so a comment can be taken out the same way, although it is
  // no valid host name.
  blocklist_set_host("# mine", false);
  EXPECT_EQ(test_read_file(path), "");
  blocklist_load(true);  // an emptied file is not refilled
  EXPECT_EQ(test_read_file(path), "");
}

TEST_F(Blocklist, ListShowsCommentsThatBlockNothing) {
  std::string longline(130, 'a');
  ASSERT_TRUE(test_write_file(path, "#ads.example\nads.example\n" + longline + "\nq\"uote.example\n"));
  // Loads with blocking switched off. The list is still read and reported, with "on":false.
  blocklist_load(false);
  // Comments are listed under hosts with their # sign. The 130-character line appears in neither
  // array but still counts as a line, which is why the entry with the quote is number 4.
  EXPECT_EQ(run("block.list"), "{\"ok\":true,\"on\":false,\"blocked_on_this_page\":0,"
                               "\"hosts\":[\"#ads.example\",\"ads.example\"],"
                               "\"ignored\":[{\"line\":4,\"text\":\"q\\\"uote.example\"}]}");
  blocklist_load(true);
  EXPECT_TRUE(blocks("https://x.ads.example/"));
  // With the plain entry gone only the comment is left, and it must not block the name it
  // contains.
  ASSERT_TRUE(test_write_file(path, "#ads.example\n"));
  blocklist_load(true);
  EXPECT_FALSE(blocks("https://x.ads.example/"));
}

TEST_F(Blocklist, HostArgumentIsChecked) {
  ASSERT_TRUE(test_write_file(path, "ads.example\n"));
  blocklist_load(true);
  // Covers a leading dot, an empty label, a character outside the allowed set, an empty or
  // non-string value, a missing member, broken JSON, a space and an escaped NUL. The last would
  // pass as the name "a" if the text were cut at the NUL.
  const char *bad[] = {"{\"host\":\".ads.example\"}", "{\"host\":\"a..b\"}", "{\"host\":\"a_b.example\"}",
                       "{\"host\":\"\"}", "{\"host\":5}", "{}", "not json", "{\"host\":\"a b\"}",
                       "{\"host\":\"a\\u0000b\"}"};
  for (const char *args : bad)
    EXPECT_EQ(run("block.add", args), "{\"ok\":false,\"error\":\"host: a name like tracker.example.com\"}") << args;
  // The longest accepted name has 120 characters and 121 is refused.
  std::string at_limit = "{\"host\":\"" + std::string(120, 'a') + "\"}";
  std::string over = "{\"host\":\"" + std::string(121, 'a') + "\"}";
  EXPECT_NE(run("block.add", at_limit.c_str()).find("\"changed\":true"), std::string::npos);
  EXPECT_NE(run("block.add", over.c_str()).find("\"ok\":false"), std::string::npos);
  // One added line shows that none of the refused arguments reached the file.
  EXPECT_EQ(test_read_file(path), "ads.example\n" + std::string(120, 'a') + "\n");
  // A name the tool does not know makes it return false instead of answering with an error, so
  // false means "not mine" and not "failed".
  EXPECT_FALSE(blocklist_tool("blocks.list", "{}", answer, sizeof answer));
  EXPECT_FALSE(blocklist_tool("imprint.list", "{}", answer, sizeof answer));
}

TEST_F(Blocklist, ResetAndChangeCheck) {
  ASSERT_TRUE(test_write_file(path, "ads.example\n"));
  blocklist_load(true);
  EXPECT_FALSE(blocklist_file_changed());
  EXPECT_EQ(run("block.reset"), "{\"ok\":true}");
  // The reset rewrites the file itself and must take note of that, or its own write would be
  // reported as a change from outside.
  EXPECT_FALSE(blocklist_file_changed());
  EXPECT_TRUE(blocks("https://doubleclick.net/"));
  EXPECT_FALSE(blocks("https://ads.example/"));
  ASSERT_TRUE(test_write_file(path, "ads.example\nother.example\n"));
  EXPECT_TRUE(blocklist_file_changed());
  std::filesystem::remove(path);
  // A deleted file counts as changed, which is what lets a caller reload and get the defaults
  // back.
  EXPECT_TRUE(blocklist_file_changed());
  EXPECT_TRUE(blocklist_load(true));  // deleting it brings the defaults back
  EXPECT_TRUE(blocks("https://doubleclick.net/"));
}

TEST_F(Blocklist, SeenIsEscapedJson) {
  ASSERT_TRUE(test_write_file(path, "ads.example\n"));
  blocklist_load(true);
  EXPECT_TRUE(blocks("https://x.ads.example/a"));
  // Reports the block after the verdict. The host still shows "n":1 below, so this call does not
  // count as a second request.
  request_filter_blocked("https://x.ads.example/a");
  blocks("https://cdn.other.example/b");
  // The address holds quotes and a backslash, which would break the answer if they were pasted in
  // unescaped.
  app_set_url("https://page.example.org/?q=\"x\"\\");
  EXPECT_EQ(run("block.seen"), "{\"ok\":true,\"page\":\"https://page.example.org/?q=\\\"x\\\"\\\\\",\"blocked\":1,"
                               "\"others\":[{\"host\":\"cdn.other.example\",\"n\":1,\"blocked\":false},"
                               "{\"host\":\"x.ads.example\",\"n\":1,\"blocked\":true}]}");
  // A long address is cut at a whole character before 300 bytes.
  std::string url = "https://page.example.org/" + std::string(274, 'a') + "\xc3\xa9tail";
  // The prefix is 25 bytes, so with 274 letters the two-byte character takes bytes 300 and 301. A
  // cut at 300 would split it, so the answer keeps 299 bytes and drops the character whole.
  app_set_url(url.c_str());
  std::string seen = run("block.seen");
  EXPECT_NE(seen.find("\"page\":\"https://page.example.org/" + std::string(274, 'a') + "\",\"blocked\""), std::string::npos);
}

TEST_F(Blocklist, SeenStaysWholeInASmallBuffer) {
  ASSERT_TRUE(test_write_file(path, ""));
  blocklist_load(true);
  // Counting from 1000 makes every name equally long, so an entry takes 50 characters and 1024
  // bytes cannot hold even 21 of the 400 hosts.
  for (int i = 0; i < 400; ++i) blocks(("https://h" + std::to_string(1000 + i) + ".example.net/").c_str());
  char small[1024];
  // Calls the tool directly because run() would use the fixture's large buffer, where nothing
  // forces a cut.
  ASSERT_TRUE(blocklist_tool("block.seen", "{}", small, sizeof small));
  wick_json_value root;
  EXPECT_TRUE(wick_json_parse(small, std::strlen(small), &root, nullptr, 0)) << small;
}

TEST_F(Blocklist, ANulByteDisablesNoLaterEntry) {
  using namespace std::string_literals;
  // The s suffix makes a string with its full length. As a plain C string the text would end at
  // "bro" and the later entry would never be written.
  ASSERT_TRUE(test_write_file(path, "first.example\nbro\0ken\nlater.example\n"s));
  blocklist_load(true);
  EXPECT_TRUE(blocks("https://x.first.example/"));
  EXPECT_TRUE(blocks("https://x.later.example/"));
  EXPECT_NE(run("block.add", "{\"host\":\"new.example\"}").find("\"changed\":true"), std::string::npos);
  EXPECT_TRUE(blocks("https://x.new.example/"));
  EXPECT_EQ(test_read_file(path), "first.example\nbro\0ken\nlater.example\nnew.example\n"s);
  // The broken line is reported with its number, and the NUL is shown as U+FFFD because the answer
  // is itself a C string.
  EXPECT_NE(run("block.list").find("\"ignored\":[{\"line\":2,\"text\":\"bro\xEF\xBF\xBDken\"}]"), std::string::npos);
}

TEST_F(Blocklist, JunkKeepsTheDefaultsAndIsNeverDropped) {
  std::string junk;
  // Since 37 is odd, 256 steps run through every byte value. The newline is swapped for an x, so
  // these 600 bytes stay one line and the numbers reported below hold.
  for (int i = 0; i < 600; ++i) junk += (char)((i * 37 + 11) % 256 == '\n' ? 'x' : (i * 37 + 11) % 256);
  junk += "\n\x01\x02\xff\r\n<html>\n";
  ASSERT_TRUE(test_write_file(path, junk));
  blocklist_load(true);
  EXPECT_TRUE(blocks("https://stats.doubleclick.net/"));  // no host among the lines: the defaults block
  std::string list = run("block.list");
  EXPECT_NE(list.find("\"hosts\":[],\"ignored\":[{\"line\":1,"), std::string::npos) << list;
  // The flag tells the user that the file has lines but no usable host, so what blocks now is not
  // what the file says.
  EXPECT_NE(list.find("{\"line\":3,\"text\":\"<html>\"}],\"using_defaults\":true}"), std::string::npos) << list;
  EXPECT_EQ(test_read_file(path), junk);

  // A host added among the junk is an entry; removing it gives every junk line back as it was.
  EXPECT_TRUE(blocklist_set_host("ads.example", true));
  EXPECT_TRUE(blocks("https://x.ads.example/"));
  // One real entry is enough to end the fallback, and from then on only the file's own hosts
  // count.
  EXPECT_FALSE(blocks("https://stats.doubleclick.net/"));
  EXPECT_TRUE(blocklist_set_host("ads.example", false));
  EXPECT_EQ(test_read_file(path), junk);
}

TEST_F(Blocklist, ListStaysWholeJsonWhateverTheLinesAndTheBuffer) {
  // Comment lines of control bytes escape to six times their length.
  std::string text;
  for (int i = 0; i < 300; ++i) text += "#" + std::string(120, '\x01') + "\nh" + std::to_string(i) + ".example\n";
  ASSERT_TRUE(test_write_file(path, text + "junk line\n"));
  blocklist_load(true);
  for (size_t cap : {120u, 200u, 300u, 1000u, 4096u, 32768u}) {
    // Filled with a non-zero byte so that a missing terminator is noticed: strlen would then run
    // to the string's own end and give n equal to cap, which the length check rejects.
    std::string buf(cap, '\x7f');
    ASSERT_TRUE(blocklist_tool("block.list", "{}", buf.data(), cap));
    size_t n = std::strlen(buf.c_str());
    ASSERT_LT(n, cap);
    wick_json_value root;
    EXPECT_TRUE(wick_json_parse(buf.data(), n, &root, nullptr, 0)) << cap << ": " << buf.c_str();
  }
}
