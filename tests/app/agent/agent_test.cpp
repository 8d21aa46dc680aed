// Page actions against a host that records what it is asked and answers on its result ring when the
// test says so; the real page engine's run is in mcp_sdk_test.
#include "app/agent/agent.h"
#include "app/agent/agent_internal.h"
#include "app/agent/mcp.h"
#include "mcp_test_client.h"
#include "platform/plat_file.h"
#include "platform/plat_process.h"
#include "test_support.h"

#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stands in for the page: calls are written down as text, and nothing is answered until a test
// pushes onto the ring. last_id is the request that a pushed result should name.
struct fake_host {
  bool ready = true;
  std::vector<std::string> calls;  // "script <id> <text>", "cdp <id> <method> <params>", "capture <id> <path>"
  std::deque<std::pair<int, std::string>> ring;
  int last_id = 0;
};

fake_host *H;

// Builds the callback table over h. The callbacks capture nothing and get h back through the user
// pointer, so h must outlive the table's use.
agent_host host_of(fake_host *h) {
  agent_host a{};
  a.user = h;
  a.ready = [](void *u) { return ((fake_host *)u)->ready; };
  a.execute_script = [](void *u, int id, const char *s) {
    ((fake_host *)u)->calls.push_back("script " + std::to_string(id) + " " + s);
    ((fake_host *)u)->last_id = id;
  };
  a.call_cdp = [](void *u, int id, const char *m, const char *p) {
    ((fake_host *)u)->calls.push_back("cdp " + std::to_string(id) + " " + m + " " + p);
    // Calls sent with id -1 expect no result, so they must not replace the id that is waiting. For
    // Enter, the key down goes out as -1 and the key up carries the request's id.
    if (id > 0) ((fake_host *)u)->last_id = id;
  };
  a.capture_png = [](void *u, int id, const char *path) {
    ((fake_host *)u)->calls.push_back("capture " + std::to_string(id) + " " + path);
    ((fake_host *)u)->last_id = id;
  };
  // Hands over one result per call and returns false once the ring is empty, which tells the
  // caller to stop.
  a.pop_result = [](void *u, int *id, std::string *text) {
    fake_host *h = (fake_host *)u;
    if (h->ring.empty()) return false;
    *id = h->ring.front().first;
    *text = h->ring.front().second;
    h->ring.pop_front();
    return true;
  };
  a.wants_focus_emulation = true;
  // A round size that makes expected values easy to work out: a scroll without a position goes to
  // the middle, 500 and 400, and a pointer at 250, 200 is a quarter of the way along both axes.
  a.viewport = [](void *, double *w, double *h) {
    *w = 1000;
    *h = 800;
    return true;
  };
  return a;
}

std::vector<std::string> answers;
int marker;

// Runs the page actions against fake_host with answers collected in a list. The agent's state is
// global, so it is reset before and after each test, and the host and road are unhooked before the
// fixture's own members go away.
struct Agent : ::testing::Test {
  fake_host host;
  test_temp_dir dir;
  // The clock given to the agent. It stands still, and tests pass now plus an offset to reach a
  // time limit without waiting.
  double now = 100;

  void SetUp() override {
    H = &host;
    agent_reset();
    agent_host a = host_of(&host);
    agent_set_host(&a);
    agent_set_dir(dir.path);
    answers.clear();
    agent_ctl_road road{};
    road.send = [](void *, const void *, const char *answer) { answers.push_back(answer); };
    agent_set_ctl_road(&road);
  }
  void TearDown() override {
    agent_reset();
    agent_set_host(nullptr);
    agent_set_ctl_road(nullptr);
  }

  // A command over the control road; returns the answer given at once, or "" when it waits.
  std::string run(const char *name, const std::string &args) {
    // A longer list after the start means the action was answered on the spot. An empty string
    // therefore means the request is pending, which many tests check for.
    size_t before = answers.size();
    agent_road road;
    road.ctl_cmd = &marker;
    agent_page_start(name, args.c_str(), &road, now);
    return answers.size() > before ? answers.back() : std::string();
  }
  // Lets the page answer the last request with raw JSON text, then delivers.
  std::string answer_with(const std::string &raw) {
    size_t before = answers.size();
    // Answers whichever request reached the host last, so it must follow the run it belongs to.
    // The text returned when no answer came cannot be mistaken for a real one.
    host.ring.push_back({host.last_id, raw});
    agent_deliver_results(now);
    return answers.size() > before ? answers.back() : std::string("(nothing)");
  }
};

}  // namespace

// Takes each kind of action through its whole path: the call the host receives, the raw result the
// page gives back, and the answer made from it.
TEST_F(Agent, EachKindAnswersItsWay) {
  struct row {
    const char *name;
    const char *args;
    const char *call;  // what the host was asked last (its id replaced by #)
    // What the page puts on the ring, as JSON text.
    const char *raw;
    // What the caller gets once that result is delivered.
    const char *answer;
  } rows[] = {
      {"page.info", "{}", "script # window.__wickAgent?__wickAgent.info():null", "{\"url\":\"u\"}",
       "{\"ok\":true,\"page\":{\"url\":\"u\"}}"},
      {"page.elements", "{}", "script # window.__wickAgent?__wickAgent.els():null", "[{\"ref\":0}]",
       "{\"ok\":true,\"elements\":[{\"ref\":0}]}"},
      {"page.fill", "{\"sel\":\"#q\",\"value\":\"x\"}",
       "script # window.__wickAgent?__wickAgent.fill({\"sel\":\"#q\",\"value\":\"x\"}):{ok:false}", "{\"ok\":true}",
       "{\"ok\":true,\"filled\":{\"ok\":true}}"},
      // Arguments that are not a JSON object never reach the script as text.
      {"page.fill", "{\"sel\":", "script # window.__wickAgent?__wickAgent.fill({}):{ok:false}", "{\"ok\":false}",
       "{\"ok\":true,\"filled\":{\"ok\":false}}"},
      {"page.click", "{\"text\":\"sign in\"}",
       "script # window.__wickAgent?__wickAgent.at({\"text\":\"sign in\"}):{ok:false}", "{\"ok\":true,\"x\":10,\"y\":20.4}",
       "{\"ok\":true,\"x\":10,\"y\":20}"},
      {"page.hover", "{\"ref\":3}", "script # window.__wickAgent?__wickAgent.at({\"ref\":3}):{ok:false}",
       "{\"ok\":false}", "{\"ok\":false,\"error\":\"not found\"}"},
      {"page.click", "{\"x\":100,\"y\":200}", "script # true", "true", "{\"ok\":true}"},
      {"page.type", "{\"text\":\"hi \\\"you\\\"\"}", "cdp # Input.insertText {\"text\":\"hi \\\"you\\\"\"}", "{}",
       "{\"ok\":true}"},
      {"page.type", "{\"text\":\"x\"}", "cdp # Input.insertText {\"text\":\"x\"}", "{\"error\":\"refused\"}",
       "{\"ok\":false,\"error\":\"refused\"}"},
      {"page.key", "{\"key\":\"escape\"}",
       "cdp # Input.dispatchKeyEvent {\"type\":\"keyUp\",\"key\":\"Escape\",\"code\":\"Escape\",\"windowsVirtualKeyCode\":27}",
       "{}", "{\"ok\":true}"},
      {"page.scroll", "{\"dy\":300}",
       "cdp # Input.dispatchMouseEvent {\"type\":\"mouseWheel\",\"x\":500.0,\"y\":400.0,\"deltaX\":0.0,\"deltaY\":300.0}",
       "{}", "{\"ok\":true}"},
      {"page.eval", "{\"js\":\"1+1\"}", "script # 1+1", "2", "{\"ok\":true,\"result\":2}"},
      {"cdp", "{\"method\":\"Network.getAllCookies\"}", "cdp # Network.getAllCookies ", "{\"cookies\":[]}",
       "{\"ok\":true,\"result\":{\"cookies\":[]}}"},
      {"cdp", "{\"method\":\"Page.navigate\",\"params\":\"{\\\"url\\\":\\\"about:blank\\\"}\"}",
       "cdp # Page.navigate {\"url\":\"about:blank\"}", "{\"frameId\":\"F\"}",
       "{\"ok\":true,\"result\":{\"frameId\":\"F\"}}"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.args);
    host.calls.clear();
    // An empty return shows that the action waits for the page and was not refused.
    ASSERT_EQ(run(r.name, r.args), "");
    ASSERT_FALSE(host.calls.empty());
    // The last call is the one whose result ends the request. A click at given coordinates sends
    // its mouse events first and then the script "true", and a key ends with its key up.
    std::string call = host.calls.back();
    std::string id = std::to_string(host.last_id);
    // Ids run on from row to row, so the id is replaced before comparing. The spaces on both sides
    // keep it from matching inside the arguments: "script 7 1+1" becomes "script # 1+1".
    size_t at = call.find(' ' + id + ' ');
    ASSERT_NE(at, std::string::npos) << call;
    call.replace(at + 1, id.size(), "#");
    EXPECT_EQ(call, r.call);
    // The answer is shaped by the kind of action. A page value goes under a key such as page or
    // result, and a found point comes back in whole pixels, 20.4 as 20.
    EXPECT_EQ(answer_with(r.raw), r.answer);
    EXPECT_EQ(agent_pending_count(), 0);
  }
}

// Bad arguments are answered inside agent_page_start, with an error that names the argument at
// fault. The long parameters unescape to 6 + 2040 + 2 = 2048 bytes.
TEST_F(Agent, ImmediateFailures) {
  // 2,048 bytes of parameters: one more than a DevTools call may carry.
  std::string long_params = "{\"method\":\"Page.reload\",\"params\":\"{\\\"x\\\":\\\"" + std::string(2040, 'a') + "\\\"}\"}";
  struct row {
    const char *name;
    const char *args;
    const char *answer;
  } rows[] = {
      {"page.key", "{\"key\":\"F5\"}", "{\"ok\":false,\"error\":\"key\"}"},
      {"page.key", "{}", "{\"ok\":false,\"error\":\"key\"}"},
      {"page.type", "{\"text\":\"\"}", "{\"ok\":false,\"error\":\"text\"}"},
      {"page.eval", "{}", "{\"ok\":false,\"error\":\"js\"}"},
      {"page.eval", "{\"file\":\"/etc/passwd\"}", "{\"ok\":false,\"error\":\"file\"}"},
      {"page.eval", "{\"file\":\"../../etc/passwd\"}", "{\"ok\":false,\"error\":\"file\"}"},
      {"cdp", "{\"params\":\"{}\"}", "{\"ok\":false,\"error\":\"method\"}"},
      {"cdp", long_params.c_str(), "{\"ok\":false,\"error\":\"params\"}"},
      {"page.dance", "{}", "{\"ok\":false,\"error\":\"unknown\"}"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.args);
    EXPECT_EQ(run(r.name, r.args), r.answer);
  }
  EXPECT_TRUE(host.calls.empty());  // nothing of a refused call reached the page
  // With no page ready, even a well-formed action is refused at once and takes no slot.
  host.ready = false;
  EXPECT_EQ(run("page.info", "{}"), "{\"ok\":false,\"error\":\"no page\"}");
  EXPECT_EQ(agent_pending_count(), 0);
}

// Checks the input events an action is made of, and the pointer and label state that a click
// leaves behind for a short time.
TEST_F(Agent, KeysSendDownThenUpAndClicksMoveThePointer) {
  run("page.key", "{\"key\":\"Enter\"}");
  // The down and the up. Only the down is checked here, since the table test covers the up, which
  // carries the id that waits.
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0],
            "cdp -1 Input.dispatchKeyEvent {\"type\":\"keyDown\",\"key\":\"Enter\",\"code\":\"Enter\","
            "\"windowsVirtualKeyCode\":13,\"text\":\"\\r\"}");
  host.calls.clear();
  // Key names are matched without regard to case. The event's key is the character itself, a
  // blank, while its code is the name Space.
  run("page.key", "{\"key\":\"SPACE\"}");
  EXPECT_EQ(host.calls[0],
            "cdp -1 Input.dispatchKeyEvent {\"type\":\"keyDown\",\"key\":\" \",\"code\":\"Space\","
            "\"windowsVirtualKeyCode\":32,\"text\":\" \"}");
  host.calls.clear();
  // The y is given as a string on purpose: numbers in quotes are accepted as well.
  run("page.click", "{\"x\":250,\"y\":\"200\"}");
  // Mouse events go out with id -1, so they have no result to wait for. The last of the four calls
  // is the script "true", whose result ends the click.
  ASSERT_EQ(host.calls.size(), 4u);
  EXPECT_EQ(host.calls[0], "cdp -1 Input.dispatchMouseEvent {\"type\":\"mouseMoved\",\"x\":250.0,\"y\":200.0}");
  EXPECT_EQ(host.calls[1],
            "cdp -1 Input.dispatchMouseEvent {\"type\":\"mousePressed\",\"x\":250.0,\"y\":200.0,\"button\":\"left\","
            "\"clickCount\":1}");
  // The pointer counts as active for a time after the click; the end lies between 0.8 and 1.0 s.
  EXPECT_TRUE(agent_pointer_active(now + 0.8));
  EXPECT_FALSE(agent_pointer_active(now + 1.0));
  // The position is kept as a share of the viewport, not in pixels: 250/1000 and 200/800 are both
  // 0.25.
  EXPECT_FLOAT_EQ(agent_pointer_state()->x, 0.25f);
  EXPECT_FLOAT_EQ(agent_pointer_state()->y, 0.25f);
  EXPECT_EQ(agent_pointer_state()->cursor_kind, 1);
  // The label with the action's name outlasts the pointer: it is still there after 1.5 s and gone
  // after 1.7 s.
  ASSERT_NE(agent_tag_text(now + 1.5), nullptr);
  EXPECT_STREQ(agent_tag_text(now), "page.click");
  EXPECT_EQ(agent_tag_text(now + 1.7), nullptr);
}

TEST_F(Agent, TextComesWithItsFileAndInlineOnlyWhenShort) {
  run("page.text", "{}");
  std::string a = answer_with("\"Hello \\u00e9\"");
  // The process id keeps windows that share a folder apart, and the request id keeps one window's
  // files apart.
  std::string path = dir.file("text-" + std::to_string(plat_pid()) + "-" + std::to_string(host.last_id) + ".txt");
  // The count is in UTF-8 bytes: "Hello " is 6 and the accented letter 2, which makes 8. The
  // inline text keeps its JSON escape, while the file holds the decoded bytes.
  EXPECT_EQ(a, "{\"ok\":true,\"chars\":8,\"file\":\"" + path + "\",\"text\":\"Hello \\u00e9\"}");
  EXPECT_EQ(test_read_file(path), "Hello \xc3\xa9");

  run("page.text", "{}");
  std::string long_text(30000, 'w');
  a = answer_with("\"" + long_text + "\"");
  EXPECT_NE(a.find("\"chars\":30000"), std::string::npos);
  // The answer still gives the size, but the text itself has to be read from the file.
  EXPECT_EQ(a.find("\"text\""), std::string::npos);

  // A keyed result too long to send goes to a file named by its key and request.
  run("page.elements", "{}");
  // 24000 digits and two brackets make the 24002 bytes reported. The reply then carries the size
  // and the file in place of the elements key, and the file holds the page's JSON unchanged.
  std::string big = "[" + std::string(24000, '1') + "]";
  a = answer_with(big);
  std::string file = dir.file("elements-" + std::to_string(plat_pid()) + "-" + std::to_string(host.last_id) + ".json");
  EXPECT_EQ(a, "{\"ok\":true,\"bytes\":24002,\"file\":\"" + file + "\"}");
  EXPECT_EQ(test_read_file(file), big);
}

TEST_F(Agent, EveryRequestHasItsOwnScratchFiles) {
  std::vector<std::string> paths;
  for (int i = 0; i < 10; i++) {
    run("page.snapshot", "{}");
    std::string call = host.calls.back();
    // A recorded call reads "capture <id> <path>". "capture " is 8 characters, so the search from
    // 8 finds the blank after the id and the path is what follows.
    paths.push_back(call.substr(call.find(' ', 8) + 1));
  }
  // Requests 1 and 9 apart, both pending, never share a picture file.
  for (size_t i = 0; i < paths.size(); i++)
    for (size_t j = i + 1; j < paths.size(); j++) EXPECT_NE(paths[i], paths[j]);
  // None of the snapshots was answered, so all ten still hold their slots while the texts below
  // are requested.
  EXPECT_EQ(agent_pending_count(), 10);
  // Texts: only the newest eight files are kept.
  std::vector<std::string> texts;
  for (int i = 0; i < 9; i++) {
    run("page.text", "{}");
    host.ring.push_back({host.last_id, "\"t\""});
    texts.push_back(dir.file("text-" + std::to_string(plat_pid()) + "-" + std::to_string(host.last_id) + ".txt"));
  }
  // One delivery takes all nine results off the ring in the order they were pushed. The ninth file
  // pushes out the first, so texts[1] is the oldest one left.
  agent_deliver_results(now);
  EXPECT_FALSE(plat_file_exists(texts[0]));
  EXPECT_TRUE(plat_file_exists(texts[1]));
  EXPECT_TRUE(plat_file_exists(texts[8]));
}

// The accepted half of the file rule; ImmediateFailures has the paths that are refused. What
// reaches the page is the file's content, not its name.
TEST_F(Agent, ScriptFileMustLieInTheScratchFolder) {
  ASSERT_TRUE(test_write_file(dir.file("long.js"), "6*7"));
  // A bare name is looked up in the scratch folder, not in the process's working directory.
  run("page.eval", "{\"file\":\"long.js\"}");
  EXPECT_EQ(host.calls.back(), "script " + std::to_string(host.last_id) + " 6*7");
  EXPECT_EQ(answer_with("42"), "{\"ok\":true,\"result\":42}");
  // An absolute path is accepted too, as long as it leads into that folder.
  run("page.eval", "{\"file\":\"" + dir.file("long.js") + "\"}");
  EXPECT_EQ(answer_with("42"), "{\"ok\":true,\"result\":42}");
}

TEST_F(Agent, BusyWhenFullAndNoAnswerAfterTwentySeconds) {
  // Fills each slot with a request that the page leaves unanswered.
  for (int i = 0; i < AGENT_SLOTS; i++) ASSERT_EQ(run("page.info", "{}"), "");
  EXPECT_EQ(run("page.info", "{}"), "{\"ok\":false,\"error\":\"busy\"}");
  // The refused call never reached the host, so last_id still belongs to the last accepted
  // request. Ids are consecutive, so with 4 slots and a last id of 12 the first would be 9.
  int first = host.last_id - AGENT_SLOTS + 1;
  // Delivery also ends overdue requests, so it has to be called even when the page has sent
  // nothing. The limit is tested from both sides, 19.9 and 20.1 s.
  agent_deliver_results(now + 19.9);
  EXPECT_EQ(agent_pending_count(), AGENT_SLOTS);
  agent_deliver_results(now + 20.1);
  EXPECT_EQ(agent_pending_count(), 0);
  // The one "busy" answer and a "no answer" for each slot.
  ASSERT_EQ(answers.size(), 1u + AGENT_SLOTS);
  EXPECT_EQ(answers.back(), "{\"ok\":false,\"error\":\"no answer\"}");
  // The page's late answer finds no request and is dropped.
  host.ring.push_back({first, "{}"});
  agent_deliver_results(now + 21);
  EXPECT_EQ(answers.size(), 1u + AGENT_SLOTS);
}

// A call made before the page is ready sends nothing and does not use up the one time, so the main
// loop can simply keep calling. The -1 means that no result is awaited.
TEST_F(Agent, FocusEmulationGoesOnOnceTheFirstTimeThePageIsReady) {
  host.ready = false;
  agent_focus_emulation();
  EXPECT_TRUE(host.calls.empty());
  host.ready = true;
  agent_focus_emulation();
  agent_focus_emulation();
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0], "cdp -1 Emulation.setFocusEmulationEnabled {\"enabled\":true}");
}

// Follows a tool call through the whole server: the HTTP request stays open while the page works,
// and the reply is written after the result has been delivered.
TEST_F(Agent, McpToolCallWaitsForThePage) {
  mcp_options o{};
  // Port 0 leaves the choice of a free port to the system; mcp_port tells which one it was.
  o.port = 0;
  o.instance_id = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  agent_mcp_hooks(&o.hooks);
  mcp_server *srv = mcp_create(&o);
  mcp_poll(srv, now);
  int s = plat_tcp_connect("127.0.0.1", mcp_port(srv));
  ASSERT_TRUE(send_all(s, http_post("/mcp", rpc("5", "tools/call", "{\"name\":\"page_snapshot\"}"))));
  // Several turns, since accepting the connection and reading the request need not happen in one.
  // The tool page_snapshot arrives as the action page.snapshot.
  for (int i = 0; i < 5; i++) mcp_poll(srv, now);
  ASSERT_EQ(agent_pending_count(), 1);
  std::string path = host.calls.back().substr(host.calls.back().find(' ', 8) + 1);
  // Plays the page's part in a capture. The picture has to be on disk before its result is
  // delivered, because the reply carries its bytes: these four, 89 50 4E 47 in hex, are "iVBORw=="
  // in base64.
  ASSERT_TRUE(test_write_file(path, "\x89PNG"));
  host.ring.push_back({host.last_id, "true"});
  agent_deliver_results(now);
  http_answer a = http_read(srv, s, now);
  plat_tcp_close(s);
  EXPECT_EQ(a.body, "{\"jsonrpc\":\"2.0\",\"id\":5,\"result\":{\"content\":[{\"type\":\"text\",\"text\":\"{\\\"ok\\\":true,"
                    "\\\"file\\\":\\\"" + path + "\\\"}\"},{\"type\":\"image\",\"mimeType\":\"image/png\",\"data\":\"iVBORw==\"}],"
                    "\"isError\":false}}");
  // page.eval over MCP takes the script whole, past the command record's size.
  s = plat_tcp_connect("127.0.0.1", mcp_port(srv));
  // 5000 letters, two quotes and ".length" make a script of 5009 characters; the check on the
  // host's call shows that nothing was cut off.
  std::string js = "'" + std::string(5000, 'a') + "'.length";
  ASSERT_TRUE(send_all(s, http_post("/mcp", rpc("6", "tools/call", "{\"name\":\"page_eval\",\"arguments\":{\"js\":\"" + js + "\"}}"))));
  for (int i = 0; i < 5; i++) mcp_poll(srv, now);
  EXPECT_EQ(host.calls.back(), "script " + std::to_string(host.last_id) + " " + js);
  host.ring.push_back({host.last_id, "5000"});
  agent_deliver_results(now);
  a = http_read(srv, s, now);
  plat_tcp_close(s);
  // The tool's JSON is a string inside the reply's JSON, so its quotes appear escaped in the body.
  EXPECT_NE(a.body.find("{\\\"ok\\\":true,\\\"result\\\":5000}"), std::string::npos) << a.body;
  mcp_destroy(srv);
}
