// The cloud client against a scripted HTTPS service on 127.0.0.1: sign-in through the loopback
// callback (with the forged, foreign and late cases), zone listing and paging, and error texts.
#include "kit/files/wick_cloud.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_tcp.h"
#include "test_https_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Path prefix of the container and environment that make() passes by default. Route keys must
// repeat it exactly to match the client's requests.
const char *k_base = "/database/1/iCloud.test/development/";

// Each test writes the service's answers with routes(), starts an operation on the client and
// drives it with settle(). For a sign-in, the opener records the URL instead of starting a
// browser, and browse() then plays the browser's part against the client's loopback listener.
struct cloud_fixture : ::testing::Test {
  test_temp_dir home;
  test_https_server server{"cloud_server.py"};
  wick_cloud *cloud = nullptr;
  int port = 0;
  // Guards opened, which the opener writes while the test may be polling it from another thread.
  std::mutex opened_lock;
  std::string opened;

  void SetUp() override {
    if (!server.port) GTEST_SKIP() << "openssl or python3 missing: no local HTTPS service";
    // The profile must be switched before make(), because a new client loads the kept session from
    // the profile folder; otherwise it could start from a session outside the test.
    test_use_profile(home);
    port = free_port();
    cloud = make();
  }
  // The client goes before the fixture's members do, since its opener holds a pointer to the
  // fixture and uses opened_lock and opened.
  void TearDown() override { wick_cloud_destroy(cloud); }

  // Listening on port 0 lets the system pick an unused port. The socket is closed again so that
  // the client can listen on that number itself.
  static int free_port() {
    int s = plat_tcp_listen("127.0.0.1", 0, 1);
    int p = plat_tcp_local_port(s);
    plat_tcp_close(s);
    return p;
  }
  wick_cloud *make(const char *container = "iCloud.test") {
    wick_cloud *c = wick_cloud_create(container, "development", "apikey");
    wick_cloud_set_service(c, server.origin().c_str(), server.ca_file().c_str(), port);
    // The lambda captures nothing, so it can be passed as a plain function pointer; the fixture
    // reaches it through the user argument. Returning true reports the page as opened.
    wick_cloud_set_opener(c, [](const char *url, void *user) {
      auto *f = static_cast<cloud_fixture *>(user);
      std::lock_guard<std::mutex> g(f->opened_lock);
      f->opened = url;
      return true;
    }, this);
    return c;
  }
  // Replaces the whole script. A key is the method, a space and the path; its value is an array of
  // answers, each with a body and, where needed, a status or a delay.
  void routes(const std::string &json) { test_write_file(server.folder() + "/routes.json", json); }
  // Waits up to 400 x 10 ms, 4 seconds, for the opener. On a timeout the empty string makes the
  // caller's checks fail instead of hanging the test.
  std::string opened_url() {
    for (int i = 0; i < 400; i++) {
      {
        // The inner scope releases the lock before the sleep, so the opener can get in to store
        // the URL.
        std::lock_guard<std::mutex> g(opened_lock);
        if (!opened.empty()) return opened;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
  // The comma expression polls first and then asks whether work is left, for at most 3000 x 5 ms,
  // 15 seconds. The last poll takes in a result that became ready after the loop's own last poll.
  void settle(wick_cloud *c) {
    for (int i = 0; i < 3000 && (wick_cloud_poll(c), wick_cloud_busy(c)); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    wick_cloud_poll(c);
  }
  // What the browser would send to the listener; returns the status line of the answer.
  std::string browse(const std::string &target, const std::string &host = "") {
    int s = plat_tcp_connect("127.0.0.1", port);
    if (s < 0) return "no listener";
    // An empty host stands for the listener's real address. Passing another one imitates a page
    // that reached the loopback port under a foreign name.
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                      "\r\n\r\n";
    plat_tcp_send(s, req.data(), req.size());
    std::string answer;
    char buf[4096];
    // Reads until the listener closes the connection, with at most 200 rounds of up to 0.05 s
    // waiting, about 10 seconds. A round without data just counts towards that limit.
    for (int i = 0; i < 200; i++) {
      if (plat_tcp_wait(&s, nullptr, 1, 0.05) <= 0) continue;
      long n = plat_tcp_recv(s, buf, sizeof buf);
      if (n <= 0) break;
      answer.append(buf, (size_t)n);
    }
    plat_tcp_close(s);
    // Without a line end in the answer, find gives npos and substr returns all that came, so a
    // failed check shows it.
    return answer.substr(0, answer.find("\r\n"));
  }
  // Skips the 6 characters of "state=" and takes up to 32 more; a URL without a state gives an
  // empty string.
  static std::string state_of(const std::string &url) {
    size_t at = url.find("state=");
    return at == std::string::npos ? "" : url.substr(at + 6, 32);
  }
  std::string users(const std::string &answers) {
    return "\"GET " + std::string(k_base) + "private/users/current\": " + answers;
  }
};

TEST_F(cloud_fixture, SignInTakesOnlyItsOwnTokenFromThisUsersBrowser) {
  // The first answer, 421, sends the client to the sign-in page. The second is for the same
  // request repeated with the token, and names the user.
  routes("{" + users("[{\"status\":421,\"body\":{\"redirectURL\":\"https://127.0.0.1:9/auth?x=1\"}},"
                     "{\"status\":200,\"body\":{\"userRecordName\":\"_user1\"}}]") + "}");
  ASSERT_TRUE(wick_cloud_sign_in(cloud));
  EXPECT_FALSE(wick_cloud_sign_in(cloud));  // a second press starts nothing
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNING_IN);
  std::string url = opened_url();
  // The redirect URL already has a query, so the state must be joined with & and not with a second
  // question mark. Searching backwards from position 0 tests for a prefix.
  ASSERT_EQ(url.rfind("https://127.0.0.1:9/auth?x=1&state=", 0), 0u) << url;
  std::string state = state_of(url);
  ASSERT_EQ(state.size(), 32u);

  // Forged, misaddressed and foreign callbacks are refused and the wait goes on.
  EXPECT_EQ(browse("/ck?ckWebAuthToken=planted"), "HTTP/1.1 200 OK");  // page, but no state: not taken
  // The state is right here and only the Host header is wrong, so the refusal must come from the
  // header.
  EXPECT_EQ(browse("/ck?ckWebAuthToken=planted&state=" + state, "rebound.example:" + std::to_string(port)),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(browse("/other"), "HTTP/1.1 404 Not Found");
  // The child sends the right state and the right host but runs as another user. It reports
  // through its exit code, because a failed expectation in the child would not reach the parent's
  // test result. Leaving with _exit skips destructors and exit handlers, so the child does not
  // tear down the fixture it shares with the parent.
  pid_t pid = test_fork_as_nobody();
  if (pid == 0) {
    std::string line = browse("/ck?ckWebAuthToken=foreign&state=" + state);
    _exit(line == "HTTP/1.1 404 Not Found" ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user's token was not refused";
  // Polling first gives a wrongly accepted token the chance to change the state before it is
  // checked.
  wick_cloud_poll(cloud);
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNING_IN);

  // The relay page, then the token as the page's script relays it from the fragment.
  EXPECT_EQ(browse("/"), "HTTP/1.1 200 OK");
  // %2B is an encoded plus sign. The client must store it decoded, as good+token, and encode it
  // again in its own request, since a bare plus in a query is commonly read as a space.
  EXPECT_EQ(browse("/ck?ckWebAuthToken=good%2Btoken&state=" + state), "HTTP/1.1 200 OK");
  settle(cloud);
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNED_IN);
  EXPECT_STREQ(wick_cloud_status_text(cloud), "SIGNED IN");
  EXPECT_STREQ(cloud->user, "_user1");
  EXPECT_STREQ(cloud->web_auth_token, "good+token");
  std::string log = server.requests();
  EXPECT_NE(log.find("ckWebAuthToken=good%2Btoken"), std::string::npos) << log;
  // Neither refused token may have been sent on to the service, not even to be checked.
  EXPECT_EQ(log.find("planted"), std::string::npos);
  EXPECT_EQ(log.find("foreign"), std::string::npos);

  // The session is kept for this user only, and a new client starts signed in from it.
  std::string ini = home.path + "/config/Quillmar/cloud-session.ini";
  struct stat st{};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask leaves just the permission bits: read and write
  // for the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test_read_file(ini), "token=good+token\nuser=_user1\n");
  wick_cloud *again = make();
  EXPECT_EQ(wick_cloud_state(again), WICK_CLOUD_SIGNED_IN);
  wick_cloud_destroy(again);

  wick_cloud_sign_out(cloud);
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNED_OUT);
  // Signing out keeps the file but empties both values, so a later client finds no session in it.
  EXPECT_EQ(test_read_file(ini), "token=\nuser=\n");
}

TEST_F(cloud_fixture, CancelAfterTheTokenCameDoesNotEndSignedIn) {
  // The one-second delay holds back the answer that would complete the sign-in, leaving time to
  // cancel while the check is under way.
  routes("{" + users("[{\"status\":421,\"body\":{\"redirectURL\":\"https://127.0.0.1:9/auth\"}},"
                     "{\"status\":200,\"delay\":1.0,\"body\":{\"userRecordName\":\"_late\"}}]") + "}");
  ASSERT_TRUE(wick_cloud_sign_in(cloud));
  std::string state = state_of(opened_url());
  EXPECT_EQ(browse("/ck?ckWebAuthToken=t1&state=" + state), "HTTP/1.1 200 OK");
  // The cancel must fall after the token was taken, so this waits, up to 2 seconds, for the
  // progress text of the check that follows.
  for (int i = 0; i < 400 && std::string(wick_cloud_progress_text(cloud)) != "CHECKING THE SESSION..."; i++) {
    wick_cloud_poll(cloud);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  wick_cloud_sign_out(cloud);  // CANCEL while the session is checked
  // Settling lets the delayed answer arrive before the checks, which is when it could wrongly
  // bring the session back.
  settle(cloud);
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNED_OUT);
  EXPECT_STREQ(cloud->web_auth_token, "");
  EXPECT_STREQ(cloud->user, "");
  EXPECT_EQ(test_read_file(home.path + "/config/Quillmar/cloud-session.ini"), "token=\nuser=\n");
}

TEST_F(cloud_fixture, SignInOutcomes) {
  // A sign-in page is accepted over https only, so the http redirect counts as none, as does a 200
  // that names no user. A 200 with a user signs in without a browser. A service error shows its
  // status, code and upper-cased reason.
  struct { const char *answers; const char *status; bool opened; } cases[] = {
      {"[{\"status\":421,\"body\":{\"redirectURL\":\"http://127.0.0.1:9/auth\"}}]", "NO SIGN-IN URL", false},
      {"[{\"status\":200,\"body\":{}}]", "NO SIGN-IN URL", false},
      {"[{\"status\":200,\"body\":{\"userRecordName\":\"_u\"}}]", "SIGNED IN", false},
      {"[{\"status\":401,\"body\":{\"serverErrorCode\":\"AUTHENTICATION_FAILED\",\"reason\":\"bad key\"}}]",
       "HTTP 401  AUTHENTICATION_FAILED: BAD KEY", false},
  };
  std::string all;
  for (size_t i = 0; i < std::size(cases); i++)  // one container a case: each has its own answers
    all += std::string(i ? "," : "") + "\"GET /database/1/iCloud.c" + std::to_string(i) +
           "/development/private/users/current\": " + cases[i].answers;
  routes("{" + all + "}");
  for (size_t i = 0; i < std::size(cases); i++) {
    opened.clear();
    wick_cloud *c = make(("iCloud.c" + std::to_string(i)).c_str());
    ASSERT_TRUE(wick_cloud_sign_in(c));
    settle(c);
    EXPECT_STREQ(wick_cloud_status_text(c), cases[i].status) << cases[i].answers;
    EXPECT_EQ(wick_cloud_state(c), std::string(cases[i].status) == "SIGNED IN" ? WICK_CLOUD_SIGNED_IN : WICK_CLOUD_FAILED);
    EXPECT_EQ(!opened.empty(), cases[i].opened) << cases[i].answers;
    wick_cloud_destroy(c);
  }
  wick_cloud *none = wick_cloud_create("iCloud.test", "development", "");
  EXPECT_FALSE(wick_cloud_sign_in(none));
  EXPECT_STREQ(wick_cloud_status_text(none), "NO API TOKEN");
  EXPECT_EQ(wick_cloud_state(none), WICK_CLOUD_NO_TOKEN);
  wick_cloud_destroy(none);
}

TEST_F(cloud_fixture, RefreshListsZonesAndPagesThroughRecords) {
  std::string b = k_base;
  // The record's name and its "name" field get the same text, while "title" stays "T", so the list
  // shows which of the two fields was preferred.
  const char *rec = R"({"recordName":"%s","fields":{"title":{"type":"STRING","value":"T"},"name":{"type":"STRING","value":"%s"}}})";
  auto record = [&](const char *name) {
    char buf[256];
    std::snprintf(buf, sizeof buf, rec, name, name);
    return std::string(buf);
  };
  // The answers for a path are listed in the order the zones are read: two pages for Music "A",
  // then an error for Gone. The quotes in the zone name test escaping in the requests, and the
  // deleted record must not be listed.
  routes("{\"GET " + b + "private/zones/list\": [{\"body\":{\"zones\":["
         "{\"zoneID\":{\"zoneName\":\"_defaultZone\"}},{\"zoneID\":{\"zoneName\":\"Music \\\"A\\\"\"}},"
         "{\"zoneID\":{\"zoneName\":\"Gone\"}}]}}],"
         "\"POST " + b + "private/changes/zone\": ["
         "{\"body\":{\"zones\":[{\"records\":[" + record("one") + ",{\"recordName\":\"x\",\"deleted\":true}],"
         "\"moreComing\":true,\"syncToken\":\"s1\"}]}},"
         "{\"body\":{\"zones\":[{\"records\":[" + record("two") + "],\"moreComing\":true,\"syncToken\":\"\"}]}},"
         "{\"body\":{\"zones\":[{\"serverErrorCode\":\"ZONE_NOT_FOUND\"}]}}],"
         "\"GET " + b + "shared/zones/list\": [{\"body\":{\"zones\":[{\"zoneID\":{\"zoneName\":\"Band\","
         "\"ownerRecordName\":\"_owner\"}}]}}],"
         "\"POST " + b + "shared/changes/zone\": [{\"body\":{\"zones\":[{\"records\":[" + record("three") + "]}]}}]}");
  // Setting the token directly stands in for a sign-in, as a refresh needs a session token to
  // start.
  std::strcpy(cloud->web_auth_token, "wat");
  ASSERT_TRUE(wick_cloud_refresh(cloud));
  settle(cloud);
  EXPECT_STREQ(wick_cloud_status_text(cloud), "SIGNED IN");
  EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_SIGNED_IN);
  // One record from each page of Music "A" and one from Band; the zone that failed with
  // ZONE_NOT_FOUND does not fail the refresh.
  ASSERT_EQ(cloud->record_count, 3);
  EXPECT_STREQ(cloud->shown[0].title, "one");  // "name" beat "title"
  EXPECT_STREQ(cloud->shown[0].zone, "Music \"A\"");
  EXPECT_STREQ(cloud->shown[1].name, "two");
  EXPECT_STREQ(cloud->shown[2].name, "three");
  EXPECT_EQ(cloud->shown[2].shared, 1);
  // Gone still counts as a zone although it gave no records, which puts Band at index 2. The
  // default zone is left out.
  ASSERT_EQ(cloud->zone_count, 3);
  EXPECT_STREQ(cloud->zones[2], "Band");

  std::string log = server.requests();
  size_t posts = 0, at = 0;
  while ((at = log.find("\"POST\"", at)) != std::string::npos) posts++, at++;
  EXPECT_EQ(posts, 4u) << log;  // two pages of the first zone (the empty token stops paging), Gone, Band
  // Every body is valid JSON carrying the names and the token as strings.
  size_t line = 0;
  std::string bodies;
  // The log holds one JSON object a line, each ended by a line feed; the step to end + 1 relies on
  // that.
  while (line < log.size()) {
    size_t end = log.find('\n', line);
    std::string l = log.substr(line, end - line);
    line = end + 1;
    wick_json_value root, v;
    ASSERT_TRUE(wick_json_parse(l.data(), l.size(), &root, nullptr, 0));
    wick_json_iter it;
    wick_json_iter_init(&it, &root);
    wick_json_value k;
    while (wick_json_next_member(&it, &k, &v))
      if (wick_json_key_is(&k, "body")) {
        // The request body is itself a string inside the log's JSON, so it is unescaped into a
        // buffer and then parsed a second time. Requests without a body are passed over.
        char body[1024];
        wick_json_string_copy(&v, body, sizeof body, nullptr);
        if (!body[0]) continue;
        wick_json_value b2;
        EXPECT_TRUE(wick_json_parse(body, std::strlen(body), &b2, nullptr, 0)) << body;
        bodies += std::string(body) + "\n";
      }
  }
  EXPECT_NE(bodies.find(R"("zoneName":"Music \"A\"")"), std::string::npos) << bodies;
  EXPECT_NE(bodies.find(R"("syncToken":"s1")"), std::string::npos) << bodies;
  // A shared zone belongs to someone else, so its request must carry the owner's record name along
  // with the zone name.
  EXPECT_NE(bodies.find(R"({"zoneName":"Band","ownerRecordName":"_owner"})"), std::string::npos) << bodies;
  EXPECT_EQ(bodies.find("_defaultZone"), std::string::npos) << bodies;
}

TEST_F(cloud_fixture, RefreshErrorTexts) {
  std::string b = k_base;
  struct { std::string answer; const char *status; } cases[] = {
      {"{\"status\":503,\"body\":{\"serverErrorCode\":\"THROTTLED\",\"reason\":\"zone busy\"}}",
       "HTTP 503  THROTTLED: ZONE BUSY"},
      {"{\"status\":401,\"body\":{\"serverErrorCode\":\"AUTHENTICATION_REQUIRED\"}}", "SESSION EXPIRED - SIGN IN"},
      {"{\"status\":421,\"body\":{}}", "SESSION EXPIRED - SIGN IN"},
  };
  for (auto &c : cases) {
    routes("{\"GET " + b + "private/zones/list\": [" + c.answer + "]}");
    std::strcpy(cloud->web_auth_token, "wat");
    ASSERT_TRUE(wick_cloud_refresh(cloud));
    settle(cloud);
    EXPECT_STREQ(wick_cloud_status_text(cloud), c.status);
    EXPECT_EQ(wick_cloud_state(cloud), WICK_CLOUD_FAILED);
  }
  // Transport failures name themselves.
  struct { const char *base; const char *status; } transport[] = {
      {"https://127.0.0.1:1", "CANNOT CONNECT"},
      {"https://no-such-host.invalid", "NO DNS"},
  };
  // Nothing is expected to listen on port 1, and .invalid is a reserved top-level name that does
  // not resolve. The token is not set again, so these refreshes also show that it outlasts the
  // expired-session answers above.
  for (auto &t : transport) {
    wick_cloud_set_service(cloud, t.base, server.ca_file().c_str(), port);
    ASSERT_TRUE(wick_cloud_refresh(cloud));
    settle(cloud);
    EXPECT_STREQ(wick_cloud_status_text(cloud), t.status);
  }
  std::strcpy(cloud->web_auth_token, "");
  EXPECT_FALSE(wick_cloud_refresh(cloud));  // never without a session
}

}  // namespace
