// The constant tool list of tools/list, built once from the table below.
#include "app/agent/mcp_internal.h"

#include "kit/ui/wick_json.h"

#include <cstring>
#include <string>

namespace {

// One argument of a tool, which becomes one member of the schema's "properties" object. A null
// name marks an unused slot, and build_list stops at the first one it meets.
struct tool_prop {
  const char *name;
  const char *type;
  const char *description;
};

// One row of the table. Rows are filled by position, so a new field in the middle would shift the
// values of the rows below. Slots a row leaves out are zeroed, and those null pointers are what
// ends the loops in build_list.
struct tool_def {
  const char *name;
  const char *description;
  // page_click and page_hover fill all five slots, so for them the loop ends at the array's bound
  // and not at a null name. A sixth argument needs a larger bound here.
  tool_prop props[5];
  // Each entry has to repeat the name of one of the row's props, because nothing checks that the
  // two agree. The bound of 3 is written again as a number in build_list, so change both together.
  const char *required[3];
  bool has_required;  // tools with arguments list "required", empty when all are optional
};

// Arguments shared by several tools. The rows copy these values, so a new wording here reaches
// each tool that names the constant.
const tool_prop ID = {"id", "string", "Current ID"};
const tool_prop CLICK_X = {"x", "number", "page x (CSS px)"};
const tool_prop CLICK_Y = {"y", "number", "page y"};
const tool_prop REF = {"ref", "number", "a ref from page_elements"};
const tool_prop SEL = {"sel", "string", "a CSS selector"};
const tool_prop WORDS = {"text", "string", "the words on it"};

// The rows are sent in this order. Adding a row only announces a tool, since nothing here runs it.
// Where a description is split over source lines the compiler joins the pieces with nothing
// between them, so the space at the end of a piece has to stay.
const tool_def TOOLS[] = {
    {"instance_info", "Persistent ID and friendly name of this public window.", {}, {}, false},
    {"instance_name", "Name this window without changing its identity.",
     {ID, {"name", "string", "Friendly name"}}, {"id", "name"}, true},
    {"instance_focus", "Bring this instance forward.", {ID}, {"id"}, true},
    {"state", "The window: url, title, loading, history, whether it is Vantrel.", {}, {}, false},
    {"navigate", "Goes to a url, or searches the words.", {{"url", "string", "a url or search words"}}, {"url"}, true},
    {"back", "Back one page.", {}, {}, false},
    {"forward", "Forward one page.", {}, {}, false},
    {"reload", "Loads the page again.", {}, {}, false},
    {"stop", "Stops the load.", {}, {}, false},
    {"page_info", "The page: url, title, size, scroll, ready state.", {}, {}, false},
    {"page_text", "The page's visible words. Long pages also land in a file the answer names.", {}, {}, false},
    {"page_elements",
     "Everything that can be pressed or typed in: ref, tag, text, href, x, y, on (in view). Ask again after the "
     "page changes: refs are per ask.",
     {}, {}, false},
    {"page_snapshot", "The page as a picture (PNG), also saved to a file.", {}, {}, false},
    {"page_click", "A real left click: at x y, or on a ref, a selector, or the words on a link or button.",
     {CLICK_X, CLICK_Y, REF, SEL, WORDS}, {}, true},
    {"page_hover", "Moves the pointer there, no click.", {CLICK_X, CLICK_Y, REF, SEL, WORDS}, {}, true},
    {"page_fill", "Puts a value in a field (by ref or selector).",
     {REF, SEL, {"value", "string", "the value"}}, {"value"}, true},
    {"page_type", "Types text where the keys are (click a field first).", {{"text", "string", "the text"}},
     {"text"}, true},
    {"page_key",
     "Presses a key: Enter, Tab, Escape, Backspace, Delete, Space, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, "
     "PageUp, PageDown, Home, End.",
     {{"key", "string", "the key's name"}}, {"key"}, true},
    {"page_scroll", "Scrolls the page by pixels.", {{"dy", "number", "down"}, {"dx", "number", "right"}}, {}, true},
    {"page_eval", "Runs JavaScript in the page and returns its value.",
     {{"js", "string", "an expression or statements; the last value comes back"}}, {"js"}, true},
    {"cdp", "Any Chrome DevTools Protocol method.",
     {{"method", "string", "e.g. Network.getAllCookies"}, {"params", "string", "a JSON object, as a string"}},
     {"method"}, true},
    {"fizzet_say",
     "Fizzet, the mascot in the window's bottom left, says a short line to the person for 8 seconds: a word "
     "about what you are doing.",
     {{"text", "string", "40 characters show"}}, {"text"}, true},
    {"update_state", "The version, and what the updater is doing.", {}, {}, false},
    {"history_list",
     "Where this person has been, newest first: url, title, time. The whole record is a plain JSONL file the "
     "answer names.",
     {{"n", "number", "how many (50)"}, {"q", "string", "only places whose address or title has these letters"}},
     {}, true},
    {"bookmark_list", "The pages this person kept, newest first. They live in a plain JSON file the answer names.",
     {{"n", "number", "how many (50)"}, {"q", "string", "only ones whose address or title has these letters"}},
     {}, true},
    {"bookmark_add", "Keeps a page as a bookmark: the open page when no url is given.",
     {{"url", "string", "the address"}, {"title", "string", "its name"}}, {}, true},
    {"bookmark_remove", "Lets a bookmark go: the open page's when no url is given.",
     {{"url", "string", "the address"}}, {}, true},
    {"block_list", "The block list: hosts no page may call, and how many requests were refused on this page.", {},
     {}, false},
    {"block_seen",
     "Every other site the open page has called, with counts and which were blocked. Use it to find trackers "
     "worth blocking.",
     {}, {}, false},
    {"block_add", "Blocks a host and its subdomains on every site but its own.",
     {{"host", "string", "like tracker.example.com"}}, {"host"}, true},
    {"block_remove", "Lets a host through again.", {{"host", "string", "the host"}}, {"host"}, true},
    {"imprint_list", "The sites that carry the user's own CSS or JS.", {}, {}, false},
    {"imprint_get", "A site's CSS and JS imprint.",
     {{"site", "string", "a host like example.com, or * for every site"}}, {"site"}, true},
    {"imprint_set",
     "Puts the user's own CSS and/or JS on a site: applied now and on every load of it, in every window. An empty "
     "string removes that part. Read the page first (page_elements, page_eval) to find the selectors.",
     {{"site", "string", "a host like example.com (its subdomains too), or * for every site"},
      {"css", "string", "the whole stylesheet"},
      {"js", "string", "the whole script; runs when the page is laid out"}},
     {"site"}, true},
    {"imprint_remove", "Takes a site's imprint away.",
     {{"site", "string", "the host, or *"}, {"kind", "string", "css | js; leave out for both"}}, {"site"}, true},
    {"vantrel_close", "Closes Vantrel; a window that became Vantrel is the browser again.", {}, {}, false},
};

// Appends text to out as a quoted JSON string, in two passes: the first has no buffer and only
// measures, the second writes into room made at the end of out. For "back" the measured length is
// 6, the four letters and two quotes. The callers add no quotes of their own around these values.
// text must not be null, because strlen reads it.
void add_string(std::string *out, const char *text) {
  wick_json_writer w;
  wick_json_writer_init(&w, nullptr, 0);
  wick_json_write_string(&w, text, strlen(text));
  size_t at = out->size();
  // Grows by one byte more than was measured, 7 for "back", and the second pass is given that same
  // size as its capacity.
  out->resize(at + w.len + 1);
  // The address is taken after the resize, which may have moved the string's storage. w.len still
  // holds the measured length here, because arguments are evaluated before the call resets the
  // writer.
  wick_json_writer_init(&w, out->data() + at, w.len + 1);
  wick_json_write_string(&w, text, strlen(text));
  // Cuts the string back to the length the writer reports, so the spare byte doesn't end up inside
  // the JSON.
  out->resize(at + wick_json_writer_finish(&w));
}

// Joins the table into one JSON object. The row for back comes out as
// {"name":"back","description":"Back one page.","inputSchema":{"type":"object","properties":{}}}.
// Punctuation is appended by hand and only values pass through add_string, so each brace opened in
// a literal needs its match further down.
std::string build_list() {
  std::string s = "{\"tools\":[";
  bool first_tool = true;
  for (const tool_def &t : TOOLS) {
    // The comma goes before each element but the first, which leaves none trailing, as JSON
    // requires. The two inner loops do the same.
    if (!first_tool) s += ",";
    first_tool = false;
    s += "{\"name\":";
    add_string(&s, t.name);
    s += ",\"description\":";
    add_string(&s, t.description);
    s += ",\"inputSchema\":{\"type\":\"object\",\"properties\":{";
    bool first = true;
    for (const tool_prop &p : t.props) {
      // Props must be filled from the front without gaps, since whatever follows an empty slot
      // would be left out.
      if (!p.name) break;
      if (!first) s += ",";
      first = false;
      add_string(&s, p.name);
      s += ":{\"type\":";
      add_string(&s, p.type);
      s += ",\"description\":";
      add_string(&s, p.description);
      s += "}";
    }
    // Closes "properties" only. "required" belongs beside it inside inputSchema, so that object
    // stays open until the end of the row.
    s += "}";
    // The flag separates two cases that an empty list alone could not: page_scroll gets
    // "required":[], while back gets no such key at all.
    if (t.has_required) {
      s += ",\"required\":[";
      // The index is tested before the element is read, so a row with three required names would
      // not read past the array.
      for (int i = 0; i < 3 && t.required[i]; i++) {
        if (i) s += ",";
        add_string(&s, t.required[i]);
      }
      s += "]";
    }
    s += "}}";
  }
  s += "]}";
  return s;
}

}  // namespace

// The list is built on the first call and kept in a function static, whose initialisation C++
// makes safe across threads. Later calls return the same text, which the caller must not free. len
// may be null, and the size it receives leaves out the final zero byte.
const char *mcp_tool_list(size_t *len) {
  static const std::string list = build_list();
  if (len) *len = list.size();
  return list.c_str();
}
