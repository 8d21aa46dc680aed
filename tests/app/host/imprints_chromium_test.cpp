// Imprint wrappers in the real engine: the host check, scripts run once per text, stylesheets adopted,
// replaced and removed, and a stylesheet that cannot end the script element it is pasted into.
#include "app/host/imprints.h"

#include "chromium_dump.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A wrapper as a function of the page's location, so one document can pose as several hosts.
std::string as_function(const char *name, const std::string &wrapper) {
  // The parameter hides the global location inside the wrapper, so the wrapper's text runs
  // unchanged while the caller picks the hostname.
  return "const " + std::string(name) + " = (location) => { " + wrapper + " };\n";
}

}  // namespace

// The wrappers are defined in the head and called one by one from the body. The page writes what
// it saw as JSON into its pre element, which is read back from the dumped DOM.
TEST(ImprintsChromium, WrappersRunWhereTheyShould) {
  if (!have_chromium()) GTEST_SKIP() << "chromium is not installed";
  test_temp_dir dir;
  std::string page = "<!doctype html><html><head><script>window.__hits = [];\n";
  page += as_function("NEWS", imprint_wrap("news.example.org", "js", "__hits.push('a:' + location.hostname)"));
  page += as_function("NEWS2", imprint_wrap("news.example.org", "js", "__hits.push('b:' + location.hostname)"));
  page += as_function("ALL", imprint_wrap("*", "js", "__hits.push('all:' + location.hostname)"));
  // This error has to stay inside its wrapper. If it escaped, the body script would stop at that
  // call and the output would be empty.
  page += as_function("THROWS", imprint_wrap("*", "js", "throw new Error('boom')"));
  // Unescaped, the closing script tag in this stylesheet would end the page's own script element
  // and spill the rest as text.
  page += as_function("CSS1", imprint_wrap("*", "css", "#p{color:rgb(1, 2, 3)}\np::after{content:\"</style></script>\"}"));
  page += as_function("CSS2", imprint_wrap("*", "css", "#p{color:rgb(4, 5, 6)}"));
  page += as_function("CSSNEWS", imprint_wrap("news.example.org", "css", "#p{font-size:31px}"));
  page += "const REMOVE = () => { " + imprint_removal_script("*") + "; };\n";
  // badnews.example.org ends in the site's name but without a dot before it, so it must not match,
  // while live.news.example.org must. The repeated call adds no second hit.
  page += R"(</script></head><body><p id="p">text</p><pre id="out"></pre><script>
const R = {};
for (const h of ['example.org', 'live.news.example.org', 'badnews.example.org']) NEWS({ hostname: h });
NEWS({ hostname: 'live.news.example.org' });  // the same text again in this document
NEWS2({ hostname: 'news.example.org' });      // a changed text runs
ALL({ hostname: 'any.example' });
THROWS({ hostname: 'any.example' });
CSS1({ hostname: 'any.example' });
R.color1 = getComputedStyle(p).color;
CSS2({ hostname: 'any.example' });
R.color2 = getComputedStyle(p).color;
R.sheets = document.adoptedStyleSheets.length;
CSSNEWS({ hostname: 'example.org' });
R.sheets_other_host = document.adoptedStyleSheets.length;
REMOVE();
R.sheets_removed = document.adoptedStyleSheets.length;
document.addEventListener('DOMContentLoaded', () => { R.hits = __hits; out.textContent = JSON.stringify(R); });
</script></body></html>)";
  ASSERT_TRUE(test_write_file(dir.file("page.html"), page));
  std::string out = dom_output(dump_dom(dir.file("page.html"), dir.file("profile")));
  // One sheet after CSS1 and CSS2 shows that the second replaced the first and was not stacked on
  // it.
  EXPECT_EQ(out, "{\"color1\":\"rgb(1, 2, 3)\",\"color2\":\"rgb(4, 5, 6)\",\"sheets\":1,\"sheets_other_host\":1,"
                 "\"sheets_removed\":0,\"hits\":[\"a:live.news.example.org\",\"b:news.example.org\",\"all:any.example\"]}");
}
