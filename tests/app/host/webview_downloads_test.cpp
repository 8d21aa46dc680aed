// Downloads in the real engine: saved into the Downloads folder under the site's name, never over a
// file already there, with progress on the way; a broken or cancelled one says so; the page stays.
#include "app/host/webview.h"
#include "test_http_server.h"
#include "test_support.h"
#include "webview_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct download_fixture : host_fixture {
  std::vector<webview_download> seen;  // every change, in order
  uint32_t serial = webview_last_download()->serial;

  void watch() {
    const webview_download *d = webview_last_download();
    if (d->serial == serial) return;
    serial = d->serial;
    seen.push_back(*d);
  }
  // Pumps until the download that changed last has ended; returns it.
  webview_download until_ended() {
    EXPECT_TRUE(pump_until([&] {
      watch();
      return !seen.empty() && seen.back().status != WEBVIEW_DOWNLOAD_RUNNING;
    }));
    return seen.empty() ? webview_download{} : seen.back();
  }
  std::string downloads() const { return dir.file("downloads"); }
};

test_http_response attachment(const std::string &body, const char *name, int pause_ms = 0) {
  test_http_response r{200, "application/octet-stream", body, {std::string("Content-Disposition: attachment; filename=\"") + name + "\""}};
  r.pause_ms = pause_ms;
  return r;
}

TEST_F(download_fixture, saves_into_downloads_under_a_new_name_and_keeps_the_page) {
  std::string body(1 << 20, 'x');
  for (size_t i = 0; i < body.size(); i += 97) body[i] = (char)('a' + i % 26);
  http.route("/report", attachment(body, "report.txt", 30));  // about two seconds: progress is reported on the way
  http.route_html("/page", "<!doctype html><title>Page</title><a id=a href='/report'>get the report</a>");
  start();
  LOAD(http.url("/page"));
  // A link followed as a person would.
  eval("document.getElementById('a').click(); 1");
  webview_download first = until_ended();
  ASSERT_EQ(first.status, WEBVIEW_DOWNLOAD_DONE) << first.name;
  EXPECT_EQ(std::string(first.path), downloads() + "/report.txt");
  EXPECT_EQ(test_read_file(first.path), body);
  bool progress = false;
  for (const webview_download &d : seen)
    if (d.status == WEBVIEW_DOWNLOAD_RUNNING && d.received > 0 && d.received < (int64_t)body.size() &&
        d.total == (int64_t)body.size())
      progress = true;
  EXPECT_TRUE(progress) << seen.size() << " changes";
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/page"));
  EXPECT_EQ(std::string(webview_get_state()->title), "Page");
  EXPECT_FALSE(webview_get_state()->loading);

  // The same name again: a new file beside the first, which stays as it was.
  http.route("/report", attachment("second", "report.txt"));
  seen.clear();
  webview_navigate(http.url("/report").c_str());
  webview_download second = until_ended();
  ASSERT_EQ(second.status, WEBVIEW_DOWNLOAD_DONE);
  EXPECT_STREQ(second.name, "report (1).txt");
  EXPECT_EQ(test_read_file(downloads() + "/report (1).txt"), "second");
  EXPECT_EQ(test_read_file(first.path), body);
  ASSERT_TRUE(pump_until([] { return !webview_get_state()->loading; }));
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/page"));
}

TEST_F(download_fixture, a_broken_or_cancelled_download_says_so_and_leaves_no_file) {
  test_http_response broken = attachment(std::string(200000, 'b'), "broken.bin");
  broken.cut_after = 50000;
  http.route("/broken", broken);
  http.route("/slow", attachment(std::string(4 << 20, 's'), "slow.bin", 50));
  http.route_html("/page", "<!doctype html><title>Page</title>");
  start();
  LOAD(http.url("/page"));
  webview_navigate(http.url("/broken").c_str());
  EXPECT_EQ(until_ended().status, WEBVIEW_DOWNLOAD_FAILED);

  seen.clear();
  webview_navigate(http.url("/slow").c_str());
  ASSERT_TRUE(pump_until([&] {
    watch();
    return !seen.empty() && seen.back().received > 0;
  }));
  EXPECT_TRUE(webview_cancel_download());
  webview_download end = until_ended();
  EXPECT_EQ(end.status, WEBVIEW_DOWNLOAD_CANCELLED);
  EXPECT_STREQ(end.name, "slow.bin");
  EXPECT_FALSE(webview_cancel_download());  // nothing runs any more
  struct stat st;
  EXPECT_NE(stat((downloads() + "/broken.bin").c_str(), &st), 0);
  EXPECT_NE(stat((downloads() + "/slow.bin").c_str(), &st), 0);
  EXPECT_EQ(std::string(webview_get_state()->url), http.url("/page"));
}

}  // namespace
