/*
 * Checks how requests are judged against a list of blocked hosts and how they are counted for the
 * current page. The fixture clears the counts and installs one list, judge() asks for a verdict,
 * and hosts() reads the report of other hosts as JSON. The filter's state is shared by the whole
 * process, so SetUp has to set it again before each test.
 */
#include "app/host/request_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RequestFilter : ::testing::Test {
  void SetUp() override {
    request_filter_page_started();
    // The text mixes a comment, both line endings, trailing blanks, an empty line, an upper-case
    // entry and an entry with a leading blank. The verdict table depends on each of these, so
    // change the two together.
    webview_set_block_list(true, "# trackers\nads.example\r\ntracker.example.com  \nUPPER.example\n\n tracker.co.uk\n");
  }
  request_verdict judge(const char *url, const char *page, bool main_doc = false) {
    request_info r{url, "Script", page, main_doc};
    return request_filter_judge(&r);
  }
  std::string hosts() {
    char buf[4096];
    webview_hosts_json(buf, sizeof buf);
    return buf;
  }
};

}  // namespace

TEST_F(RequestFilter, VerdictTable) {
  struct row {
    const char *url, *page;
    request_verdict v;
  } rows[] = {
      {"https://x.ads.example/p.js", "https://news.example.org/", REQUEST_BLOCK},
      {"https://ads.example/p.js", "https://news.example.org/", REQUEST_BLOCK},
      {"https://badads.example/p.js", "https://news.example.org/", REQUEST_PASS},  // no dot before the match
      {"https://cdn.ads.example/own.js", "https://ads.example/", REQUEST_PASS},    // the listed site itself
      {"https://tracker.example.com/t.gif", "https://news.example.org/", REQUEST_BLOCK},  // .org vs .com
      {"https://tracker.example.com/t.gif", "https://www.example.com/", REQUEST_PASS},
      {"https://tracker.co.uk/t.gif", "https://shop.co.uk/", REQUEST_PASS},  // entry has a leading blank
      {"https://upper.example/t.gif", "https://news.example.org/", REQUEST_PASS},  // upper-case entry
      {"https://user:pw@x.ads.example/t.gif", "https://news.example.org/", REQUEST_BLOCK},
      {"https://x.ads.example@good.example/t.gif", "https://news.example.org/", REQUEST_PASS},
      {"https://x.ads.example/t.gif", "about:blank", REQUEST_PASS},  // no page host
      {"data:text/plain,ads.example", "https://news.example.org/", REQUEST_PASS},
  };
  for (const row &r : rows) EXPECT_EQ(judge(r.url, r.page), r.v) << r.url << " on " << r.page;
}

TEST_F(RequestFilter, CountsOtherSitesAndBlockedHosts) {
  // cdn.example.org shares example.org with the page, so it passes and is absent from the report
  // below.
  EXPECT_EQ(judge("https://cdn.example.org/a.js", "https://a.example.org/"), REQUEST_PASS);
  EXPECT_EQ(judge("https://x.ads.example/1", "https://a.example.org/"), REQUEST_BLOCK);
  // Each blocked verdict is followed by this call, as a separate step. The two pairs give the
  // count of 2.
  request_filter_blocked("https://x.ads.example/1");
  EXPECT_EQ(judge("https://x.ads.example/2", "https://a.example.org/"), REQUEST_BLOCK);
  request_filter_blocked("https://x.ads.example/2");
  EXPECT_EQ(judge("https://fonts.example.net/f", "https://a.example.org/"), REQUEST_PASS);
  // The page's own document request is never judged against the page it leaves.
  EXPECT_EQ(judge("https://ads.example/", "https://a.example.org/", true), REQUEST_PASS);
  EXPECT_EQ(webview_blocked_count(), 2);
  // fonts.example.net comes first though it was asked for last, so the report does not keep the
  // order of requests.
  EXPECT_EQ(hosts(), "[{\"host\":\"fonts.example.net\",\"n\":1,\"blocked\":false},"
                     "{\"host\":\"x.ads.example\",\"n\":2,\"blocked\":true}]");
  request_filter_page_started();
  EXPECT_EQ(webview_blocked_count(), 0);
  EXPECT_EQ(hosts(), "[]");
}

TEST_F(RequestFilter, SwitchOffStillCounts) {
  webview_set_block_list(false, "ads.example\n");
  EXPECT_EQ(judge("https://x.ads.example/1", "https://a.example.org/"), REQUEST_PASS);
  EXPECT_EQ(hosts(), "[{\"host\":\"x.ads.example\",\"n\":1,\"blocked\":false}]");
  // A null text leaves no entries in force, even with the switch on: the host listed a moment ago
  // now passes.
  webview_set_block_list(true, nullptr);
  EXPECT_EQ(judge("https://x.ads.example/1", "https://a.example.org/"), REQUEST_PASS);
}

TEST_F(RequestFilter, HostsJsonStopsBeforeCapacity) {
  // An entry takes about 50 bytes, so 200 hosts would need about 10,000 and cannot fit the
  // 600-byte buffer below.
  for (int i = 0; i < 200; ++i) {
    std::string url = "https://h" + std::to_string(1000 + i) + ".example.net/";
    judge(url.c_str(), "https://a.example.org/");
  }
  char buf[600];
  size_t n = webview_hosts_json(buf, sizeof buf);
  std::string s = buf;
  EXPECT_EQ(n, s.size());
  EXPECT_LT(s.size(), sizeof buf);
  EXPECT_EQ(s.back(), ']');
  // The opening [{"host":" is 10 characters long, so h1000 is the first entry. What gets dropped
  // is the tail of the list.
  EXPECT_EQ(s.find("h1000"), 10u);
}
