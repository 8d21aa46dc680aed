// The cloud client's text work: request paths, bodies, error texts, record parsing and the
// reading of the browser's callback request.
#include "kit/files/wick_cloud.h"
#include "kit/ui/wick_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CloudText, UrlEncodingAndPaths) {
  char out[64];
  // Unreserved characters pass through and each other byte becomes %XX, so the two UTF-8 bytes of
  // é give %C3%A9.
  EXPECT_TRUE(wick_cloud_url_encode("aZ09-._~ /+=&é", out, sizeof out));
  EXPECT_STREQ(out, "aZ09-._~%20%2F%2B%3D%26%C3%A9");
  // It stops while four bytes of room remain, and says the text did not fit.
  char small[8];
  // Five characters and the terminator take six of the eight bytes. A plain "f" would still fit,
  // but the room is judged for a whole %XX escape, so the result does not depend on which
  // character comes next.
  EXPECT_FALSE(wick_cloud_url_encode("abcdefgh", small, sizeof small));
  EXPECT_STREQ(small, "abcde");

  wick_cloud *c = new wick_cloud();
  std::strcpy(c->container, "iCloud.a");
  std::strcpy(c->environment, "development");
  std::strcpy(c->api_token, "k&1");
  char path[256];
  // web_auth_token is still empty here, so the query carries the API token alone. The "&" inside
  // that token has to become %26, or it would start a new parameter.
  ASSERT_TRUE(wick_cloud_build_path(c, "private", "zones/list", path, sizeof path));
  EXPECT_STREQ(path, "/database/1/iCloud.a/development/private/zones/list?ckAPIToken=k%261");
  std::strcpy(c->web_auth_token, "w=1");
  ASSERT_TRUE(wick_cloud_build_path(c, "shared", "changes/zone", path, sizeof path));
  EXPECT_STREQ(path, "/database/1/iCloud.a/development/shared/changes/zone?ckAPIToken=k%261&ckWebAuthToken=w%3D1");
  // 40 bytes hold exactly "/database/1/iCloud.a/development/shared" and its terminator. A cut path
  // would therefore look like a valid shorter one, which is why the result must be false.
  EXPECT_FALSE(wick_cloud_build_path(c, "shared", "changes/zone", path, 40));  // refused, never cut
  delete c;
}

TEST(CloudText, ErrorTexts) {
  // The text starts with the status and two spaces. The server code follows when there is one, and
  // the reason, in upper case, only after a code: a reason alone is dropped. A body that is not
  // JSON leaves just the status.
  struct { const char *body; long status; const char *want; } cases[] = {
      {R"({"serverErrorCode":"THROTTLED","reason":"zone busy"})", 503, "HTTP 503  THROTTLED: ZONE BUSY"},
      {R"({"serverErrorCode":"AUTHENTICATION_REQUIRED"})", 421, "HTTP 421  AUTHENTICATION_REQUIRED"},
      {R"({"reason":"no code"})", 500, "HTTP 500"},
      {"<html>gateway</html>", 502, "HTTP 502"},
  };
  for (auto &c : cases) {
    char out[160];
    wick_cloud_error_text(c.body, std::strlen(c.body), c.status, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.body;
  }
}

TEST(CloudText, RecordTitleSizeAndAsset) {
  // The title is picked by rank, not by position. In the last case no field offers text, so the
  // record name stands in, and the number 3 is not used as a title. Its two assets add up, 10 + 5
  // = 15, while the download URL stays that of the first.
  struct { const char *json; const char *title; int64_t size; const char *url; } cases[] = {
      // "name" beats "title" whichever comes first; keys compare without case
      {R"({"recordName":"r1","fields":{"title":{"type":"STRING","value":"T"},"Name":{"type":"STRING","value":"N"}}})",
       "N", 0, ""},
      {R"({"recordName":"r2","fields":{"fileName":{"type":"STRING","value":"f.wav"},"other":{"type":"STRING","value":"o"}}})",
       "f.wav", 0, ""},
      // another key only while nothing was taken; slug is the last rank but still beats it
      {R"({"recordName":"r3","fields":{"other":{"type":"STRING","value":"o"},"slug":{"type":"STRING","value":"s"}}})",
       "s", 0, ""},
      {R"({"recordName":"r4","fields":{"a":{"type":"ASSETID","value":{"size":10,"downloadURL":"https://x/1"}},
           "b":{"type":"ASSETID","value":{"size":5,"downloadURL":"https://x/2"}},"n":{"type":"INT64","value":3}}})",
       "r4", 15, "https://x/1"},
  };
  for (auto &c : cases) {
    wick_cloud_record r;
    wick_cloud_parse_record(c.json, std::strlen(c.json), "Zone", true, &r);
    EXPECT_STREQ(r.title, c.title) << c.json;
    EXPECT_EQ(r.size, c.size) << c.json;
    EXPECT_STREQ(r.download_url, c.url) << c.json;
    EXPECT_STREQ(r.zone, "Zone");
    EXPECT_EQ(r.shared, 1);
  }
  // The timestamp is in milliseconds and far beyond 32 bits, but below 2^53, so a double holds it
  // exactly.
  const char *typed = R"({"recordName":"x","recordType":"Take","modified":{"timestamp":1700000000123}})";
  wick_cloud_record r;
  wick_cloud_parse_record(typed, std::strlen(typed), "Z", false, &r);
  EXPECT_STREQ(r.type, "Take");
  EXPECT_DOUBLE_EQ(r.modified, 1700000000123.0);
}

TEST(CloudText, ZoneBodiesEscapeNamesAndTokens) {
  char body[512];
  // Unescaped, the quote and braces in this zone name would end the string and open another object
  // in the request. Parsing shows that the body as a whole is still valid JSON, and the two
  // searches show that name and token arrived escaped rather than dropped.
  ASSERT_TRUE(wick_cloud_zone_body("a\"},\"x\":{\"", "own\\er", "t\"ok", body, sizeof body));
  wick_json_value root;
  ASSERT_TRUE(wick_json_parse(body, std::strlen(body), &root, nullptr, 0)) << body;
  EXPECT_NE(std::strstr(body, "\"zoneName\":\"a\\\"},\\\"x\\\":{\\\"\""), nullptr) << body;
  EXPECT_NE(std::strstr(body, "\"syncToken\":\"t\\\"ok\""), nullptr) << body;
  // A null owner and an empty token leave their keys out altogether, instead of sending empty
  // values.
  ASSERT_TRUE(wick_cloud_zone_body("Z", nullptr, "", body, sizeof body));
  EXPECT_STREQ(body, R"({"zones":[{"zoneID":{"zoneName":"Z"},"resultsLimit":200}]})");
  // The opening up to the brace after "zoneID" is already 21 characters, so 20 bytes cannot hold
  // the body.
  EXPECT_FALSE(wick_cloud_zone_body("Z", nullptr, "", body, 20));
}

TEST(CloudText, CallbackRequests) {
  const char *host = "Host: 127.0.0.1:47555\r\n";
  // Two answers are checked apart: whether the browser gets a page, and whether a token was taken.
  // A wrong or absent state still gets the page but yields no token, while a foreign Host or
  // Origin, another path or another method gets neither.
  struct { std::string req; bool page; const char *token; } cases[] = {
      {std::string("GET /ck?ckWebAuthToken=a%2Bb+c&state=N1 HTTP/1.1\r\n") + host + "\r\n", true, "a+b c"},
      {std::string("GET /?state=N1&ckWebAuthToken=tok HTTP/1.1\r\nhost: localhost:47555\r\n\r\n"), true, "tok"},
      {std::string("GET / HTTP/1.1\r\n") + host + "\r\n", true, ""},                        // the relay page
      {std::string("GET /ck?ckWebAuthToken=tok HTTP/1.1\r\n") + host + "\r\n", true, ""},   // no state
      {std::string("GET /ck?ckWebAuthToken=tok&state=N2 HTTP/1.1\r\n") + host + "\r\n", true, ""},  // another state
      {"GET /ck?ckWebAuthToken=tok&state=N1 HTTP/1.1\r\nHost: evil.example:47555\r\n\r\n", false, ""},  // rebinding
      {std::string("GET /ck?ckWebAuthToken=tok&state=N1 HTTP/1.1\r\n") + host + "Origin: https://evil.example\r\n\r\n",
       false, ""},
      {std::string("GET /favicon.ico HTTP/1.1\r\n") + host + "\r\n", false, ""},
      {std::string("POST /ck?ckWebAuthToken=tok&state=N1 HTTP/1.1\r\n") + host + "\r\n", false, ""},
  };
  for (auto &c : cases) {
    // "N1" is the state the request must repeat and 47555 the port its Host must name. In the
    // first case %2B becomes a plus and the bare plus a space, so an escaped plus must not be
    // turned into a space afterwards.
    wick_cloud_callback cb = wick_cloud_read_callback(c.req.data(), c.req.size(), "N1", 47555);
    EXPECT_EQ(cb.answer_page, c.page) << c.req;
    EXPECT_EQ(cb.token_found, c.token[0] != 0) << c.req;
    EXPECT_STREQ(cb.token, c.token) << c.req;
  }
}

}  // namespace
