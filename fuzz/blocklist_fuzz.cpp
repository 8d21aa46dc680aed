// The block-list loader and its commands on any file: block.list is always one JSON object; a file
// without a host name among its lines keeps the defaults blocking; adding and removing a host keeps
// every other line of the file.
#include "app/host/blocklist.h"
#include "app/host/request_filter.h"
#include "fuzz_store.h"

#include <cstring>
#include <vector>

// Splits at \n alone, so a \r stays with its line and a changed line ending shows up when lines
// are compared. A newline at the very end opens no further line: "a\n\nb\n" gives "a", "" and "b".
static std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return out;
}

static std::string trimmed(std::string l) {
  while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
  return l;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 15) return 0;
  std::string path = fuzz_store_dir().file("wickpane-block.txt");
  std::string text = fuzz_store_write(path, data, size);
  blocklist_set_path(path);
  blocklist_load(true);
  bool any_host = false, any_junk = false;
  for (const std::string &l : lines(text)) {
    std::string t = trimmed(l);
    if (t.empty() || t[0] == '#') continue;
    (request_filter_is_entry(t.data(), t.size()) ? any_host : any_junk) = true;
  }
  // Blank lines and # lines set neither flag, so a file of comments alone is not tested here, and
  // one valid entry among the junk is enough to skip the check.
  if (any_junk && !any_host) FUZZ_CHECK(request_filter_listed("doubleclick.net"), "junk switched the defaults off");
  // Both sizes must give a closed object, so an answer too long for 512 bytes may not simply be
  // cut at the buffer's end.
  for (size_t cap : {512u, 32768u}) {
    std::vector<char> answer(cap);
    FUZZ_CHECK(blocklist_tool("block.list", "{}", answer.data(), cap), "block.list not handled");
    FUZZ_CHECK(fuzz_is_json_object(answer.data()), "block.list is not one JSON object");
  }
  const char *host = "fuzz-added.example";
  // With the name already somewhere in the input, even in a comment, adding it may change nothing
  // and removing it may take an input line, so the checks below would not hold.
  if (text.find(host) != std::string::npos) return 0;
  FUZZ_CHECK(blocklist_set_host(host, true), "a new host was not added");
  FUZZ_CHECK(request_filter_listed("x.fuzz-added.example"), "an added host does not block");
  FUZZ_CHECK(test_read_file(path).compare(0, text.size(), text) == 0, "adding changed the lines before");
  FUZZ_CHECK(blocklist_set_host(host, false), "the added host was not removed");
  std::string after = test_read_file(path);
  std::vector<std::string> kept = lines(after);
  size_t k = 0;
  // Blank input lines are skipped but blank kept lines are not, so "a\n\nb" has to come back as
  // "a" and "b".
  for (const std::string &l : lines(text)) {
    if (trimmed(l).empty()) continue;
    FUZZ_CHECK(k < kept.size() && kept[k] == l, "removing a host dropped or changed another line");
    ++k;
  }
  FUZZ_CHECK(k == kept.size(), "removing a host left a line that was not there");
  return 0;
}
