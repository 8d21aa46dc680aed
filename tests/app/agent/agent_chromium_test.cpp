// Page actions on real headless Chromium: pages served on 127.0.0.1 by the test.
#include "app/agent/agent_internal.h"
#include "page_fixture.h"

#include <vector>

namespace {

// Answers in the order they came. The road's send callback captures nothing, so it can only reach
// them as a global; SetUp empties the list for each test.
std::vector<std::string> answers;
// Only its address is used, as a non-null ctl_cmd that marks a request as coming over the control
// road.
int marker;

// Each handler leaves its trace in document.title, which the tests read back. The form's handler
// returns false, so a submit does not navigate away. The button's middle is x = 300 + 120/2 = 360
// and y = 100 + 40/2 = 120.
const char *const PAGE = R"(<!doctype html><html><head><title>start</title></head><body>
<form id=f onsubmit="document.title='submitted:'+document.getElementById('q').value;return false">
<input id=q name=q style="position:absolute;left:20px;top:20px;width:200px;height:30px">
<button type=submit style="position:absolute;left:20px;top:200px">Go</button></form>
<button id=press type=button onclick="document.title='clicked'"
 style="position:absolute;left:300px;top:100px;width:120px;height:40px">Press Me</button>
<script>document.addEventListener('keydown',e=>{if(e.key==='Escape')document.title='escaped'})</script>
</body></html>)";

struct AgentChromium : page_fixture {
  void SetUp() override {
    page_fixture::SetUp();
    answers.clear();
    agent_ctl_road road{};
    road.send = [](void *, const void *, const char *answer) { answers.push_back(answer); };
    agent_set_ctl_road(&road);
    http.route_html("/form", PAGE);
    http.route_html("/short", "<!doctype html><body>" + std::string(100, 's') + "</body>");
    http.route_html("/long", "<!doctype html><body>" + std::string(30000, 'l') + "</body>");
    start();
    agent_focus_emulation();
  }
  void TearDown() override {
    agent_set_ctl_road(nullptr);
    page_fixture::TearDown();
  }
  // Starts one action and turns the loop until its answer comes, for at most 30 s. The count is
  // taken before the start because a refused action can answer inside agent_page_start.
  std::string run(const char *name, const std::string &args) {
    size_t before = answers.size();
    agent_road road;
    road.ctl_cmd = &marker;
    agent_page_start(name, args.c_str(), &road, plat_seconds());
    if (!pump_until([&] { return answers.size() > before; }, 30)) return "<no answer>";
    return answers.back();
  }
  std::string title() { return run("page.eval", R"({"js":"document.title"})"); }
  // A click's mouse events go out without waiting, on the agent's own session: the page may run the
  // next script first, so look again for a while (a loaded machine takes seconds).
  std::string title_after_click(const std::string &want) {
    std::string t;
    // Up to 250 looks with 0.02 s of turning between them, about 5 s plus the scripts' own time.
    // The last title read is returned even when it is not the wanted one, so a failed check shows
    // it.
    for (int i = 0; i < 250 && (t = title()) != want; i++) pump_until([] { return false; }, 0.02);
    return t;
  }
};

}  // namespace

TEST_F(AgentChromium, ClickFillKeysAndText) {
  ASSERT_NO_FATAL_FAILURE(load(http.url("/form")));
  // NOTE: a page that has just loaded may not take input before its first frames are drawn.
  run("page.eval", R"js({"js":"window.__drawn=0;requestAnimationFrame(()=>requestAnimationFrame(()=>window.__drawn=1));0"})js");
  // The flag is set in the second of two nested animation frames, so the first has been through by
  // then. Running out of tries is not a failure in itself; the click checks below decide.
  for (int i = 0; i < 250 && run("page.eval", R"({"js":"window.__drawn"})") != R"({"ok":true,"result":1})"; i++)
    pump_until([] { return false; }, 0.02);
  EXPECT_EQ(run("page.click", R"({"x":360,"y":120})"), R"({"ok":true})");
  EXPECT_EQ(title_after_click(R"({"ok":true,"result":"clicked"})"), R"({"ok":true,"result":"clicked"})");

  // Puts the title back, or the second click's check would pass on what the first one left.
  EXPECT_EQ(run("page.eval", R"({"js":"document.title='start'"})"), R"({"ok":true,"result":"start"})");
  // The text is matched without regard to case. The answer carries the point that was found, while
  // a click given by coordinates answers with ok alone.
  std::string at = run("page.click", R"({"text":"press me"})");
  EXPECT_EQ(at, R"({"ok":true,"x":360,"y":120})");
  EXPECT_EQ(title_after_click(R"({"ok":true,"result":"clicked"})"), R"({"ok":true,"result":"clicked"})");

  // The outer ok says the script ran; the inner object is what the page's own fill returned.
  EXPECT_EQ(run("page.fill", R"({"sel":"#q","value":"abc"})"), R"({"ok":true,"filled":{"ok":true}})");
  EXPECT_EQ(run("page.key", R"({"key":"Enter"})"), R"({"ok":true})");
  EXPECT_EQ(title(), R"({"ok":true,"result":"submitted:abc"})");
  EXPECT_EQ(run("page.key", R"({"key":"escape"})"), R"({"ok":true})");
  EXPECT_EQ(title(), R"({"ok":true,"result":"escaped"})");
  EXPECT_EQ(run("page.key", R"({"key":"F5"})"), R"({"ok":false,"error":"key"})");

  // Only the start of the number is fixed: 20 + 200/2 gives 120, and the field's border and
  // padding move the middle a few pixels further right.
  EXPECT_EQ(run("page.click", R"({"sel":"#q"})").rfind(R"({"ok":true,"x":12)", 0), 0u);  // the field's middle
  // Typing goes to whatever has the focus, so the click before it is needed. It landed to the
  // right of the short text, which puts the caret after "abc".
  EXPECT_EQ(run("page.type", R"({"text":"xyz"})"), R"({"ok":true})");
  EXPECT_EQ(run("page.eval", R"({"js":"document.getElementById('q').value"})"), R"({"ok":true,"result":"abcxyz"})");

  std::string els = run("page.elements", "{}");
  EXPECT_NE(els.find(R"("tag":"button")"), std::string::npos) << els;
  EXPECT_NE(els.find("Press Me"), std::string::npos);
  // The params are JSON text inside a JSON string, hence the second level of escaping.
  EXPECT_NE(run("cdp", R"({"method":"Runtime.evaluate","params":"{\"expression\":\"6*7\",\"returnByValue\":true}"})")
                .find(R"("value":42)"),
            std::string::npos);
}

TEST_F(AgentChromium, TextInlineOnlyWhenShortAndSnapshotIsAPng) {
  ASSERT_NO_FATAL_FAILURE(load(http.url("/short")));
  std::string a = run("page.text", "{}");
  EXPECT_NE(a.find(R"("chars":100,)"), std::string::npos) << a;
  EXPECT_NE(a.find(R"("text":")" + std::string(100, 's') + "\""), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(load(http.url("/long")));
  a = run("page.text", "{}");
  EXPECT_NE(a.find(R"("chars":30000,)"), std::string::npos) << a.substr(0, 200);
  EXPECT_EQ(a.find(R"("text")"), std::string::npos);

  a = run("page.snapshot", "{}");
  size_t at = a.find(R"("file":")");
  ASSERT_EQ(a.rfind(R"({"ok":true,)", 0), 0u) << a;
  // The key with its opening quote is 8 characters and the closing quote and brace are 2, so 10
  // come off the length. This holds only while file is the last key of the answer.
  std::string path = a.substr(at + 8, a.size() - at - 10);
  std::string png = test_read_file(path);
  ASSERT_GT(png.size(), 8u);
  // A PNG starts with an 8-byte signature whose bytes 1 to 3 spell its name.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}
