// The page scripts run in the real engine: a local page that loads them the way the host injects them
// (bridge first, before the page's own script), then reports what they did into its DOM.
#include "app/host/page_scripts.h"

#include "kit/ui/wick_json.h"
#include "chromium_dump.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Plays the host's side and has to come before the page scripts, which post through it. It records
// every message and keeps the code of the last cursor message. The catch is there for messages
// that are not JSON, such as the plain string posted later.
const char *harness_head = R"(<!doctype html><html><head><meta charset="utf-8"><script>
window.__msgs = []; window.__cur = null;
window.__wickHostPost = (m) => { __msgs.push(m); try { const o = JSON.parse(m); if (o.t === 'cur') __cur = o.k; } catch (e) {} };
</script>
)";

// Holds one element for each case and a script that runs the page scripts against them. The
// results gather in R and are written out as JSON in the last step, so an uncaught error earlier
// on leaves the output empty and the test fails at the parse.
const char *harness_body = R"(</head><body>
<style>body{margin:0} .btn{width:40px;height:10px;display:inline-block;padding:0} .btn.hid{display:none}</style>
<div id="ptr" style="cursor:pointer">click</div>
<div id="txt">plain words</div>
<div id="nosel" style="user-select:none">fixed label</div>
<div id="empty" style="width:20px;height:20px"></div>
<div id="ns" style="cursor:ns-resize">edge</div>
<div id="urlmove" style="cursor:url(x.png) 2 2, move">drag</div>
<a id="lnk" href="https://example.org/"><span id="inlink">link</span></a>
<div contenteditable="true"><b id="ed"></b></div>
<input id="inp" type="text">
<button class="btn hid">hidden</button>
<button class="btn" id="signin">Sign In</button>
<div id="many"></div>
<pre id="out"></pre>
<script>
const R = {};
for (let i = 0; i < 500; i++) { const b = document.createElement('button'); b.className = 'btn'; b.textContent = 'b' + i; many.appendChild(b); }
R.bridge = typeof (window.chrome && chrome.webview && chrome.webview.postMessage);
__msgs.length = 0;
chrome.webview.postMessage({ t: 'cur', k: '1' });
chrome.webview.postMessage('plain');
R.forwarded = __msgs.slice();
const sc = document.getElementById('wick-scroll');
R.scroll_in_head = !!sc && sc.parentNode === document.head;
const cs = document.getElementById('wick-cursor');
R.cursor_hidden = !!cs && !cs.disabled && getComputedStyle(document.getElementById('ptr')).cursor === 'none';
const code = (id) => { document.getElementById(id).dispatchEvent(new MouseEvent('mouseover', { bubbles: true })); return __cur; };
R.codes = {};
for (const id of ['ptr', 'txt', 'nosel', 'ns', 'empty', 'urlmove', 'inlink', 'ed', 'inp']) R.codes[id] = code(id);
R.cursor_restored = !cs.disabled;
__wickCurSet(false);
R.shown = cs.disabled;
__wickCurSet(true);
R.hidden_again = !cs.disabled;
const els = __wickAgent.els();
R.els_count = els.length;
R.first = els[0];
R.hidden_skipped = els.every((e) => e.text !== 'hidden');
R.at_text = __wickAgent.at({ text: 'sign in' });
R.at_bad_selector = __wickAgent.at({ sel: '[[bad' });
R.at_none = __wickAgent.at({ text: 'no such words' });
let inputs = 0;
inp.addEventListener('input', () => inputs++);
R.fill = __wickAgent.fill({ sel: '#inp', value: 'hello' });
R.filled = inp.value + ':' + inputs;
R.fill_ref = __wickAgent.fill({ ref: 0, value: 'x' });
R.info_ready = __wickAgent.info().ready;
try { window.__wickAgent = { els: () => [] }; } catch (e) {}
R.agent_kept = __wickAgent.els().length === 300;
R.media_guard = window.__wickMedia === true && typeof window.__wickMediaBack === 'function';
document.getElementById('out').textContent = JSON.stringify(R);
</script></body></html>)";

// Returns the member's raw JSON text, so strings keep their quotes and objects their exact
// spelling. The marker for a missing member is not valid JSON and cannot be mistaken for a value.
std::string member(const wick_json_value *obj, const char *name) {
  wick_json_iter it;
  wick_json_iter_init(&it, obj);
  wick_json_value k, v;
  while (wick_json_next_member(&it, &k, &v))
    if (wick_json_key_is(&k, name)) return std::string(v.start, (size_t)v.len);
  return "<absent>";
}

}  // namespace

TEST(PageScriptsChromium, ScriptsBehaveInTheEngine) {
  if (!have_chromium()) GTEST_SKIP() << "chromium is not installed";
  test_temp_dir dir;
  std::string page = harness_head;
  const page_script *list = nullptr;
  size_t n = page_scripts_list(&list);
  // Keeps the order of the list, because later scripts may rely on what the bridge has set up.
  // Each gets its own element, so an error in one does not stop the next.
  for (size_t i = 0; i < n; ++i) page += std::string("<script>") + list[i].text + "</script>\n";
  page += harness_body;
  ASSERT_TRUE(test_write_file(dir.file("page.html"), page));
  std::string dom = dump_dom(dir.file("page.html"), dir.file("profile"));
  size_t a = dom.find("<pre id=\"out\">"), b = dom.find("</pre>", a);
  ASSERT_NE(a, std::string::npos) << dom.substr(0, 2000);
  // 14 is the length of the opening tag, so the text starts right after it.
  std::string out = dom.substr(a + 14, b - a - 14);
  wick_json_value root;
  ASSERT_TRUE(wick_json_parse(out.data(), out.size(), &root, nullptr, 0)) << out;

  EXPECT_EQ(member(&root, "bridge"), "\"function\"");
  EXPECT_EQ(member(&root, "forwarded"), "[\"plain\"]");  // objects are not forwarded
  EXPECT_EQ(member(&root, "scroll_in_head"), "true");
  EXPECT_EQ(member(&root, "cursor_hidden"), "true");
  // The code follows the effective cursor. urlmove skips its image and uses the move fallback,
  // inlink inherits the pointer from its link, and ed counts as text through its editable parent
  // although it is empty. nosel has words but gets 0 because they cannot be selected.
  EXPECT_EQ(member(&root, "codes"), "{\"ptr\":\"1\",\"txt\":\"2\",\"nosel\":\"0\",\"ns\":\"5\",\"empty\":\"0\","
                                    "\"urlmove\":\"3\",\"inlink\":\"1\",\"ed\":\"2\",\"inp\":\"2\"}");
  EXPECT_EQ(member(&root, "cursor_restored"), "true");
  EXPECT_EQ(member(&root, "shown"), "true");
  EXPECT_EQ(member(&root, "hidden_again"), "true");
  // The page has 500 generated buttons alone, so this is the cap on the list and not the number of
  // elements.
  EXPECT_EQ(member(&root, "els_count"), "300");
  // The link comes before the buttons in the document, so it gets ref 0 and is not lost to the
  // cap.
  EXPECT_NE(member(&root, "first").find("\"ref\":0,\"tag\":\"a\",\"type\":\"\",\"text\":\"link\",\"href\":\"https://example.org/\""),
            std::string::npos) << member(&root, "first");
  EXPECT_EQ(member(&root, "hidden_skipped"), "true");
  // The button reads "Sign In" and is found by "sign in", so case does not matter in the search.
  EXPECT_NE(member(&root, "at_text").find("\"ok\":true"), std::string::npos) << member(&root, "at_text");
  // querySelector throws on a malformed selector. The agent has to turn that into an ordinary
  // failure, the same answer as for words that are not found.
  EXPECT_EQ(member(&root, "at_bad_selector"), "{\"ok\":false}");
  EXPECT_EQ(member(&root, "at_none"), "{\"ok\":false}");
  EXPECT_EQ(member(&root, "fill"), "{\"ok\":true}");
  // The value is set and exactly one input event is fired, which is what page code listening for
  // typing relies on.
  EXPECT_EQ(member(&root, "filled"), "\"hello:1\"");
  // The harness script runs while the document is still being parsed, so the state cannot be
  // further along.
  EXPECT_EQ(member(&root, "info_ready"), "\"loading\"");
  // The page tried to replace the agent with one that returns an empty list. Getting 300 elements
  // afterwards shows the assignment had no effect.
  EXPECT_EQ(member(&root, "agent_kept"), "true");
  EXPECT_EQ(member(&root, "media_guard"), "true");
}
