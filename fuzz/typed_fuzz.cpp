// Typed text of the address field. A search carries the typed text, percent-encoded, in its query
// (decoding it gives the text back); completion only ever adds a tail to what was typed.
// Input: engine byte, the typed text, a NUL, then candidate addresses one per line.
#include "app/bar_typed.h"
#include "fuzz_check.h"

#include <cstring>
#include <vector>

static std::string trimmed(const std::string &t) {
  size_t b = t.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return t.substr(b, t.find_last_not_of(" \t") - b + 1);
}

static int hex(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  int engine = data[0] % 5;  // 4 is out of range: the first engine
  std::string rest((const char *)data + 1, size - 1);
  size_t nul = rest.find('\0');
  std::string typed = rest.substr(0, nul);
  std::string address = bar_typed_address(typed.c_str(), engine);
  std::string t = trimmed(typed.substr(0, 4095));
  FUZZ_CHECK(address.empty() == t.empty(), "blank text opens something, or text opens nothing");
  FUZZ_CHECK(address.size() < 4096, "an address past 4095 bytes");
  std::string prefix = bar_search_prefix(engine);
  if (!address.empty() && address.compare(0, prefix.size(), prefix) == 0 && address != t) {
    std::string back;
    for (size_t i = prefix.size(); i < address.size(); ++i) {
      char c = address[i];
      if (c == '+') back += ' ';
      else if (c == '%') {
        FUZZ_CHECK(i + 2 < address.size() && hex(address[i + 1]) >= 0 && hex(address[i + 2]) >= 0, "a broken escape");
        back += (char)(hex(address[i + 1]) * 16 + hex(address[i + 2]));
        i += 2;
      } else back += c;
    }
    FUZZ_CHECK(t.compare(0, back.size(), back) == 0, "the query does not give the typed text back");
  }
  if (nul == std::string::npos) return 0;
  std::vector<std::string> lines;
  for (size_t at = nul + 1; at <= rest.size();) {
    size_t nl = rest.find('\n', at);
    lines.push_back(rest.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  std::vector<const char *> urls;
  for (const std::string &l : lines) urls.push_back(l.c_str());
  std::string out;
  if (bar_completion(typed.c_str(), urls.data(), (int)urls.size(), &out)) {
    FUZZ_CHECK(out.size() > typed.size() && out.compare(0, typed.size(), typed) == 0,
               "completion changed what was typed");
    FUZZ_CHECK(out.size() < 4096, "a completion past 4095 bytes");
  }
  return 0;
}
