/*
 * Runs the media downloader against a local HTTP server and checks how it names, accepts, caches,
 * limits and refuses downloads. The tests named media_dl_names call the text helpers alone, while
 * those on the fixture put answers on the server, start a download and poll until it ends. The
 * downloader's state is shared by the whole process and holds one download at a time, so a test
 * has to collect each outcome before it starts the next. Limits are shared in the same way and are
 * put back around each test.
 */
#include "media/media_dl.h"
#include "media/vantrel.h"
#include "platform/plat_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "test_http_server.h"
#include "test_support.h"

namespace {

struct outcome {
  int state = MEDIA_DL_IDLE;
  std::string path;
  int64_t received = 0;
};

// Polls as the browser does, once a turn, until the download has an outcome.
outcome wait_outcome() {
  outcome o;
  char path[780];
  for (;;) {
    int64_t total = 0;
    // State, path and byte count have to come from this one call, because an outcome is handed out
    // once and the next poll answers idle.
    o.state = media_dl_poll(&o.received, &total, path, sizeof path);
    if (o.state != MEDIA_DL_RUNNING) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  o.path = path;
  return o;
}

struct dl : ::testing::Test {
  test_temp_dir profile;
  test_http_server server;
  void SetUp() override {
    test_use_profile(profile);
    media_dl_set_limits(nullptr);
    ASSERT_NE(server.port, 0);
  }
  // A failed ASSERT leaves the test body early but still comes through here, so tight limits set
  // by one test cannot leak into the next.
  void TearDown() override { media_dl_set_limits(nullptr); }
  // An empty referer stands for a page on the test server itself. A request with no page at all
  // needs media_dl_start with null. The start is checked with EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  outcome fetch(const std::string &path, const std::string &referer = "") {
    std::string page = referer.empty() ? server.url("/page.html") : referer;
    EXPECT_TRUE(media_dl_start(server.url(path).c_str(), page.c_str()));
    return wait_outcome();
  }
  void route_media(const std::string &path, const std::string &body, const std::string &type = "audio/mpeg") {
    test_http_response r;
    r.type = type;
    r.body = body;
    server.route(path, r);
  }
};

TEST(media_dl_names, hash_is_fnv_over_utf16_units) {
  EXPECT_EQ(media_dl_hash("a"), (0x14650FB0739D0383ull ^ 0x61) * 0x100000001B3ull);
  // U+00E9 is one unit, U+1F600 two (a surrogate pair): the UTF-8 bytes are never hashed.
  uint64_t e = (0x14650FB0739D0383ull ^ 0xE9) * 0x100000001B3ull;
  EXPECT_EQ(media_dl_hash("\xC3\xA9"), e);
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00. The units are hashed in that order.
  uint64_t s = (0x14650FB0739D0383ull ^ 0xD83D) * 0x100000001B3ull;
  s = (s ^ 0xDE00) * 0x100000001B3ull;
  EXPECT_EQ(media_dl_hash("\xF0\x9F\x98\x80"), s);
  EXPECT_NE(media_dl_hash("http://h/a.mp3?x=1"), media_dl_hash("http://h/a.mp3?x=2"));
}

TEST(media_dl_names, extension_and_file_name) {
  // Query and fragment go first, then the last segment is taken, and only then are escapes
  // decoded. So %2F becomes an underscore inside the name instead of splitting it, and a .mp3 in
  // the query gives no extension. An unknown extension such as .txt is reported as empty yet still
  // removed from the name.
  struct row {
    const char *url, *ext, *name;
  } rows[] = {
      {"http://h/My%20Song.mp3", ".mp3", "My Song"},
      {"http://h/a%2Fb.MP3", ".mp3", "a_b"},
      {"http://h/dir/", "", "media"},
      {"http://h/.mp3", ".mp3", "media"},
      {"http://h/play?id=5.mp3", "", "play"},
      {"http://h/x.ogg#t=1/2.wav", ".ogg", "x"},
      {"http://h/caf%C3%A9.flac", ".flac", "caf\xC3\xA9"},  // %XX decodes as UTF-8
      {"http://h/bad%C3.wav", ".wav", "bad_"},            // a cut sequence is not kept
      {"http://h/nul%00x%zz.wav", ".wav", "nul_x%zz"},
      {"http://h/q%3F%22%3C%3E%7C.mp4", ".mp4", "q_____"},
      {"http://h/song.txt", "", "song"},
      {"http://h/a.b.webm", ".webm", "a.b"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_STREQ(media_dl_url_ext(r.url), r.ext);
    EXPECT_EQ(media_dl_file_name(r.url), r.name);
  }
  // At most 80 characters, counted after decoding.
  std::string long_name(100, 'x');
  EXPECT_EQ(media_dl_file_name(("http://h/" + long_name + ".mp3").c_str()), std::string(80, 'x'));
  std::string accents;
  // Ninety escapes are 540 characters of address but decode to 90 letters of two bytes each; the
  // 80 kept take 160 bytes, so the limit counts neither escapes nor bytes.
  for (int i = 0; i < 90; i++) accents += "%C3%A9";
  std::string expect;
  for (int i = 0; i < 80; i++) expect += "\xC3\xA9";
  EXPECT_EQ(media_dl_file_name(("http://h/" + accents + ".mp3").c_str()), expect);
}

TEST(media_dl_names, answer_types_and_pages) {
  EXPECT_STREQ(media_dl_type_ext("audio/mpeg; charset=x"), ".mp3");
  EXPECT_STREQ(media_dl_type_ext("VIDEO/WEBM"), ".webm");
  EXPECT_STREQ(media_dl_type_ext("text/html"), "");
  // A missing or generic type passes here, which leaves it to the look at the body to turn pages
  // away.
  for (const char *t : {"audio/mpeg", "video/mp4", "application/octet-stream", "", "application/ogg"})
    EXPECT_TRUE(media_dl_type_may_be_media(t)) << t;
  for (const char *t : {"text/html; charset=utf-8", "application/json", "application/xhtml+xml", "text/plain"})
    EXPECT_FALSE(media_dl_type_may_be_media(t)) << t;
  for (const char *b : {"<!DOCTYPE html><p>", "\xEF\xBB\xBF  \n<html>", "<?xml version", "<HEAD>"})
    EXPECT_TRUE(media_dl_looks_like_page(b, std::strlen(b))) << b;
  // An opening angle bracket alone does not make a page. Empty input is no page either; an empty
  // download fails by a separate rule.
  for (const char *b : {"ID3\x03", "RIFF", "<not a tag", ""}) EXPECT_FALSE(media_dl_looks_like_page(b, std::strlen(b))) << b;
}

TEST_F(dl, fetches_once_then_answers_from_the_cache) {
  route_media("/m/My%20Song.mp3", "ID3 music bytes");
  outcome o = fetch("/m/My%20Song.mp3");
  ASSERT_EQ(o.state, MEDIA_DL_DONE);
  EXPECT_EQ(o.path, media_dl_url_dir(server.url("/m/My%20Song.mp3").c_str()) + "/My Song.mp3");
  EXPECT_EQ(test_read_file(o.path), "ID3 music bytes");
  EXPECT_EQ(o.received, 15);
  // Reported once.
  EXPECT_EQ(media_dl_poll(nullptr, nullptr, nullptr, 0), MEDIA_DL_IDLE);
  outcome again = fetch("/m/My%20Song.mp3");
  EXPECT_EQ(again.state, MEDIA_DL_DONE);
  EXPECT_EQ(again.path, o.path);
  // The count is still one after two fetches, so the second answer came from disk.
  EXPECT_EQ(server.hits("/m/My%20Song.mp3"), 1);
  // Dropped, the entry is fetched anew.
  EXPECT_TRUE(media_dl_drop(server.url("/m/My%20Song.mp3").c_str()));
  EXPECT_EQ(fetch("/m/My%20Song.mp3").state, MEDIA_DL_DONE);
  EXPECT_EQ(server.hits("/m/My%20Song.mp3"), 2);
}

TEST_F(dl, extension_from_the_answer_and_redirects_followed) {
  // The .mp3 in the query does not count, so the extension has to come from the answer's type. The
  // type decides even though the body begins like an Ogg file.
  route_media("/play", "OggS....", "audio/mpeg; charset=x");
  outcome o = fetch("/play?id=5.mp3");
  ASSERT_EQ(o.state, MEDIA_DL_DONE);
  EXPECT_EQ(plat_path_name(o.path), "play.mp3");
  // The name comes from the address first asked for, whose last segment is empty, hence "media"
  // and not "play". The extension comes from the final answer, not from the redirect's text/html.
  test_http_response moved{302, "text/html", "", {"Location: " + server.url("/play")}};
  server.route("/old/", moved);
  o = fetch("/old/");
  ASSERT_EQ(o.state, MEDIA_DL_DONE);
  EXPECT_EQ(plat_path_name(o.path), "media.mp3");
}

TEST_F(dl, answers_that_are_not_media_are_never_cached) {
  // Each answer has its own flaw: a page type despite the .mp3 address, a page body under an audio
  // type, a text type, no bytes, and an error status with an otherwise good answer. No route
  // exists for /missing.mp3.
  route_media("/html.mp3", "<!doctype html><title>sign in</title>", "text/html; charset=utf-8");
  route_media("/disguised.mp3", "\n<!DOCTYPE html><title>error</title>", "audio/mpeg");
  route_media("/noext", "ID3", "text/plain");
  route_media("/empty.mp3", "");
  test_http_response gone{410, "audio/mpeg", "ID3 but gone", {}};
  server.route("/gone.mp3", gone);
  for (const char *path : {"/html.mp3", "/disguised.mp3", "/noext", "/empty.mp3", "/gone.mp3", "/missing.mp3"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fetch(path).state, MEDIA_DL_FAILED);
    // Nothing stays behind, not even a .part file.
    std::string dir = media_dl_url_dir(server.url(path).c_str());
    // Errors from ls are discarded, so a folder that was never made passes just like an empty one.
    EXPECT_EQ(test_run_command("ls -A '" + dir + "' 2>/dev/null"), "");
  }
  // A page that got into the cache is dropped when it is found there.
  std::string url = server.url("/later.mp3");
  ASSERT_TRUE(test_write_file(media_dl_url_dir(url.c_str()) + "/later.mp3", "<html>login</html>"));
  route_media("/later.mp3", "ID3 real");
  outcome o = fetch("/later.mp3");
  ASSERT_EQ(o.state, MEDIA_DL_DONE);
  EXPECT_EQ(test_read_file(o.path), "ID3 real");
}

TEST_F(dl, bounded_by_size_stall_total_time_and_cancel) {
  std::string big(1 << 20, 'x');
  route_media("/big.mp3", big);
  test_http_response slow{200, "audio/mpeg", big, {}};
  slow.pause_ms = 300;
  server.route("/radio.mp3", slow);
  test_http_response stalls = slow;
  stalls.pause_ms = 4000;
  server.route("/stalls.mp3", stalls);
  route_media("/after.mp3", "ID3 after");

  // Each set of limits tightens one bound and leaves the other two wide, so it is clear which one
  // ended the download. Here 64 KiB meets a body of 1 MiB.
  media_dl_limits cap{64 * 1024, 30, 600};
  media_dl_set_limits(&cap);
  EXPECT_EQ(fetch("/big.mp3").state, MEDIA_DL_FAILED);

  // One second without data is allowed, and the server pauses for four.
  media_dl_limits quick{int64_t(1) << 30, 1, 600};
  media_dl_set_limits(&quick);
  EXPECT_EQ(fetch("/stalls.mp3").state, MEDIA_DL_FAILED);

  // Pauses of 300 ms stay far below the 30 second stall limit, so only the total of one second can
  // end this one, partway through the body.
  media_dl_limits brief{int64_t(1) << 30, 30, 1};
  media_dl_set_limits(&brief);
  outcome endless = fetch("/radio.mp3");
  EXPECT_EQ(endless.state, MEDIA_DL_FAILED);
  EXPECT_LT(endless.received, (int64_t)big.size());

  media_dl_set_limits(nullptr);
  ASSERT_TRUE(media_dl_start(server.url("/radio.mp3").c_str(), server.url("/").c_str()));
  int64_t got = 0;
  // Waits for the first bytes so that the cancel hits a transfer under way. The loop also ends if
  // the download does.
  while (media_dl_poll(&got, nullptr, nullptr, 0) == MEDIA_DL_RUNNING && got == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A second start while one runs is refused.
  EXPECT_FALSE(media_dl_start(server.url("/after.mp3").c_str(), nullptr));
  media_dl_cancel();
  // A cancelled download still has an outcome to collect, and it is reported as a failure.
  EXPECT_EQ(wait_outcome().state, MEDIA_DL_FAILED);

  for (const char *path : {"/big.mp3", "/stalls.mp3", "/radio.mp3"})
    EXPECT_EQ(test_run_command("ls -A '" + media_dl_url_dir(server.url(path).c_str()) + "' 2>/dev/null"), "") << path;
  // None of them holds up the next download.
  EXPECT_EQ(fetch("/after.mp3").state, MEDIA_DL_DONE);
}

TEST_F(dl, pages_reach_only_as_far_as_they_stand) {
  route_media("/local.mp3", "ID3 local");
  // A public page and a private-network page may not reach this machine: no request arrives.
  EXPECT_EQ(fetch("/local.mp3", "http://93.184.216.34/page").state, MEDIA_DL_FAILED);
  EXPECT_EQ(fetch("/local.mp3", "https://192.168.1.20/").state, MEDIA_DL_FAILED);
  EXPECT_EQ(server.hits("/local.mp3"), 0);
  // A public page may not reach a private network either (refused before any connection).
  ASSERT_TRUE(media_dl_start("http://10.255.255.1:9/a.mp3", "http://93.184.216.34/"));
  EXPECT_EQ(wait_outcome().state, MEDIA_DL_FAILED);
  // A page on this machine may; so may the user's own request without a page.
  EXPECT_EQ(fetch("/local.mp3", "http://localhost:1/page").state, MEDIA_DL_DONE);
  // Without the drop, the next request could be answered from the cache and would not show that a
  // request without a page gets through.
  EXPECT_TRUE(media_dl_drop(server.url("/local.mp3").c_str()));
  ASSERT_TRUE(media_dl_start(server.url("/local.mp3").c_str(), nullptr));
  EXPECT_EQ(wait_outcome().state, MEDIA_DL_DONE);
}

TEST_F(dl, referer_never_carries_a_line_break) {
  route_media("/r.mp3", "ID3");
  std::string page = server.url("/page") + "\r\nX-Evil: 1";
  ASSERT_EQ(fetch("/r.mp3", page).state, MEDIA_DL_DONE);
  std::vector<test_http_request> seen = server.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().head.find("\r\nX-Evil"), std::string::npos);
  // The carriage return and line feed are taken out and the rest is kept, so the injected text
  // ends up as a harmless tail of the Referer value.
  EXPECT_NE(seen.back().head.find("Referer: " + server.url("/page") + "X-Evil: 1\r\n"), std::string::npos);
}

TEST_F(dl, long_addresses_are_not_cut) {
  std::string name(3000, 'n');
  route_media("/" + name + ".mp3", "ID3 long");
  // The file name on disk is cut to 80 characters, but the request has to carry all 3000 of the
  // name and 3000 of the query.
  outcome o = fetch("/" + name + ".mp3?" + std::string(3000, 'q'));
  ASSERT_EQ(o.state, MEDIA_DL_DONE);
  EXPECT_EQ(server.requests().back().path, "/" + name + ".mp3?" + std::string(3000, 'q'));
  // A path that does not fit the caller's buffer is reported as a failure, never cut.
  ASSERT_TRUE(media_dl_start(server.url("/" + name + ".mp3?" + std::string(3000, 'q')).c_str(), nullptr));
  // The file was fetched just above, so the only thing left to fail is fitting its path into 16
  // bytes. The buffer starts uninitialised, so the empty string checked below must be written by
  // the poll.
  char tiny[16];
  int st;
  while ((st = media_dl_poll(nullptr, nullptr, tiny, sizeof tiny)) == MEDIA_DL_RUNNING)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(st, MEDIA_DL_FAILED);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
