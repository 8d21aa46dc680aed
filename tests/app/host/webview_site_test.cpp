#include "app/host/webview_site.h"

#include <gtest/gtest.h>

TEST(WebviewSite, UrlHostTable) {
  struct row {
    const char *url, *host;
  } rows[] = {
      {"https://user:pass@Example.ORG:8080/x", "example.org"},
      {"https://user:p@ss@example.org/", "example.org"},          // "@" inside the password
      {"https://u:p@evil.example/?next=a@b.example", "evil.example"},  // "@" after the authority
      {"http://example.com#frag@other.example", "example.com"},
      {"wss://Chat.Example.net:443/socket", "chat.example.net"},
      {"ws://a.b", "a.b"},
      {"HTTPS://CAPS.example/", "caps.example"},
      {"ftp://example.org/file", ""},
      {"httpx://example.org/", ""},
      {"file:///etc/passwd", ""},
      {"about:blank", ""},
      {"example.org/no-scheme", ""},
      {"http://[::1]:8080/", "[::1]"},
      {"http://b\xc3\xbc.example/", "b??.example"},
      {"http://127.0.0.1:9000/", "127.0.0.1"},
  };
  for (const row &r : rows) EXPECT_EQ(webview_url_host(r.url), r.host) << r.url;
  EXPECT_EQ(webview_url_host(nullptr), "");
}

TEST(WebviewSite, SiteKeyUsesPublicSuffixes) {
  EXPECT_EQ(webview_site_key("a.b.co.uk"), "b.co.uk");
  EXPECT_EQ(webview_site_key("news.example.org"), "example.org");
  EXPECT_EQ(webview_site_key("localhost"), "localhost");
  EXPECT_EQ(webview_site_key("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(webview_site_key("co.uk"), "co.uk");

  struct row {
    const char *a, *b;
    bool other;
  } rows[] = {
      {"a.example.org", "cdn.example.org", false},
      {"example.org", "example.com", true},
      {"news.example.org", "tracker.example.com", true},
      {"shop.co.uk", "tracker.co.uk", true},
      {"a.shop.co.uk", "b.shop.co.uk", false},
      {"alice.github.io", "bob.github.io", true},
      {"127.0.0.1", "127.0.0.2", true},
      {"x.ads.example", "ads.example", false},
      {"example.org", "", false},
      {"", "", false},
  };
  for (const row &r : rows) EXPECT_EQ(webview_other_site(r.a, r.b), r.other) << r.a << " vs " << r.b;
}
