// Hosts and sites of addresses. A host is lower-case ASCII without the address's separators (a "?"
// stands for each non-ASCII byte) and reads back from an address made of it; a site is a tail of its
// host and its own site.
#include "app/host/webview_site.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::string url((const char *)data, size);
  url = url.substr(0, url.find('\0'));
  std::string host = webview_url_host(url.c_str());
  for (unsigned char c : host) {
    FUZZ_CHECK(c < 0x80 && !(c >= 'A' && c <= 'Z'), "a host with upper case or non-ASCII bytes");
    FUZZ_CHECK(c != '/' && c != '#' && c != '\\' && c != '@', "a host with a separator");
  }
  if (!host.empty() && host[0] != '[') FUZZ_CHECK(host.find(':') == std::string::npos, "a host with its port");
  if (host.empty()) return 0;
  if (host.find('?') == std::string::npos)
    FUZZ_CHECK(webview_url_host(("https://" + host + "/").c_str()) == host, "a host does not read back");
  std::string site = webview_site_key(host);
  FUZZ_CHECK(!site.empty() && site.size() <= host.size() &&
                 host.compare(host.size() - site.size(), site.size(), site) == 0,
             "a site that is not a tail of its host");
  FUZZ_CHECK(webview_site_key(site) == site, "a site that is not its own site");
  FUZZ_CHECK(!webview_other_site(host, host) && !webview_other_site(host, site), "a host of another site than itself");
  return 0;
}
