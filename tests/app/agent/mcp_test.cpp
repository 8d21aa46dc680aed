/*
 * Exercises the MCP server over real loopback sockets, from HTTP refusals to tool calls, slow
 * clients and port takeover. The server runs in the test's own thread and moves on when mcp_poll
 * is called, so a test sends bytes, polls with a time it chose, and then reads. Tool calls leave
 * the server through hooks that record into fake_browser, and answers come back through
 * mcp_reply_tool, at once or later in the test. The time passed to mcp_poll is the test's own
 * number, so timeouts of 30 s run without waiting, but it must not go backwards within a test.
 */
#include "app/agent/mcp.h"
#include "app/agent/mcp_internal.h"
#include "kit/ui/wick_json.h"
#include "mcp_test_client.h"
#include "platform/plat_tcp.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/fsuid.h>
#include <unistd.h>
#include <vector>

// The instance id in UUID form. A server created without one does not listen, as
// PrivateWindowNeverListens checks.
static const char *const ID = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

// The browser's side, as the hooks see it: records what reached it.
struct fake_browser {
  // Read again through fake_enabled whenever the server asks, so a test can flip it while the
  // server runs.
  bool enabled = true;
  std::vector<std::string> dispatched;
  std::vector<std::string> page_calls;
  // The three pending fields are what a later mcp_reply_tool needs. They are filled only while
  // answer_pages is false.
  mcp_server *pending_srv = nullptr;
  int pending_conn = -1;
  std::string pending_id;
  bool answer_pages = true;
};

// Covers both ways a dispatch hook may answer: "describe" returns a string of its own and leaves
// out untouched, other names write into out and return it.
static const char *fake_dispatch(void *user, const char *name, const char *args, char *out, int cap) {
  fake_browser *b = (fake_browser *)user;
  b->dispatched.push_back(std::string(name) + " " + args);
  if (std::string(name) == "describe") return "{\"ok\":true,\"app\":\"wickpane\"}";
  snprintf(out, (size_t)cap, "{\"ok\":true,\"ran\":\"%s\"}", name);
  return out;
}

static bool fake_enabled(void *user) { return ((fake_browser *)user)->enabled; }

// Stands in for a page, which may answer inside the call or long after it. The connection number
// and the request id together address the answer.
static void fake_page_tool(void *user, mcp_server *srv, int conn, const char *rpc_id, const char *name,
                           const char *args, double) {
  fake_browser *b = (fake_browser *)user;
  b->page_calls.push_back(std::string(name) + " " + args);
  if (b->answer_pages) {
    // The inner ok:false is the page's own value and the outer ok:true is the tool's outcome.
    // ToolCallsGoWhereTheirNamesSay relies on this to check that only the outer one decides
    // isError.
    mcp_reply_tool(srv, conn, rpc_id, "{\"ok\":true,\"result\":{\"ok\":false}}", nullptr);
  } else {
    b->pending_srv = srv;
    b->pending_conn = conn;
    // Copied into a std::string because the answer is sent after this call has returned.
    b->pending_id = rpc_id;
  }
}

// Each test gets its own server and its own browser record, so calls counted in one test cannot
// leak into another.
struct McpServer : ::testing::Test {
  fake_browser browser;
  mcp_server *srv = nullptr;
  int port = 0;
  double now = 100;

  void SetUp() override {
    mcp_options o{};
    // Port 0 lets the kernel pick a free port, so tests do not collide with a running program; the
    // number is read back with mcp_port.
    o.port = 0;
    o.instance_id = ID;
    o.hooks.user = &browser;
    o.hooks.dispatch = fake_dispatch;
    o.hooks.enabled = fake_enabled;
    o.hooks.page_tool = fake_page_tool;
    srv = mcp_create(&o);
    // Polled once before the port is read, so the server has had a turn in which to start
    // listening.
    mcp_poll(srv, now);
    port = mcp_port(srv);
    ASSERT_GT(port, 0);
  }
  // Destroys whatever srv holds at the end, so a test that destroys the server itself must put
  // another one in its place.
  void TearDown() override { mcp_destroy(srv); }

  // Opens a new connection for each call. The default Host names port 9158 although the server
  // listens elsewhere, so the port in that header is not compared with the real one.
  http_answer post(const std::string &body, const std::string &extra = "Host: 127.0.0.1:9158\r\n",
                   const std::string &type = "application/json") {
    return http_exchange(srv, port, http_post("/mcp", body, extra, type), now);
  }
};

// One line per refusal: what the request carries, the status and body it gets.
TEST_F(McpServer, RefusalsTable) {
  // A request that would succeed on its own, so a row built on it is refused for the one thing the
  // row changes.
  const std::string ping = rpc("1", "ping");
  struct row {
    const char *what;
    std::string request;
    const char *status;
    const char *body;
  } rows[] = {
      {"an Origin, even our own", http_post("/mcp", ping, "Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:9158\r\n"),
       "403 Forbidden", "{\"error\":\"not from a page\"}"},
      {"another host", http_post("/mcp", ping, "Host: example.com\r\n"), "403 Forbidden",
       "{\"error\":\"not from a page\"}"},
      {"a host that only begins like ours", http_post("/mcp", ping, "Host: localhost.evil.example\r\n"),
       "403 Forbidden", "{\"error\":\"not from a page\"}"},
      {"no host at all", http_post("/mcp", ping, ""), "403 Forbidden", "{\"error\":\"not from a page\"}"},
      {"text/plain", http_post("/mcp", ping, "Host: localhost:9158\r\n", "text/plain"),
       "415 Unsupported Media Type", "{}"},
      {"a GET of the endpoint", "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "405 Method Not Allowed", "{}"},
      {"a query string", http_post("/mcp?x=1", ping), "405 Method Not Allowed", "{}"},
      {"another window's path", http_post("/mcp/00000000-0000-4000-8000-000000000000", ping),
       "405 Method Not Allowed", "{}"},
      {"a notification", http_post("/mcp", "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}"),
       "202 Accepted", ""},
      {"a body that is not JSON", http_post("/mcp", "{\"id\":1,"), "400 Bad Request",
       "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}"},
      {"a batch", http_post("/mcp", "[" + ping + "]"), "400 Bad Request",
       "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"invalid request\"}}"},
      {"an empty body", http_post("/mcp", ""), "400 Bad Request",
       "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}"},
      {"an id of 64 bytes", http_post("/mcp", rpc("\"" + std::string(62, 'x') + "\"", "ping")), "400 Bad Request",
       "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"id too long\"}}"},
      {"a protocol version this server does not speak",
       http_post("/mcp", ping, "Host: 127.0.0.1\r\nMCP-Protocol-Version: 1999-01-01\r\n"), "400 Bad Request",
       "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"unsupported protocol version\"}}"},
      {"an unknown method", http_post("/mcp", rpc("7", "resources/list")), "200 OK",
       "{\"jsonrpc\":\"2.0\",\"id\":7,\"error\":{\"code\":-32601,\"message\":\"method not found\"}}"},
  };
  // The rows share one server, each over a new connection, so a refusal must also leave the server
  // able to take the next request.
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    http_answer a = http_exchange(srv, port, r.request, now);
    EXPECT_EQ(a.status, r.status);
    EXPECT_EQ(a.body, r.body);
    // Every answer ends its connection. http_read depends on that, since it reads until the socket
    // closes and does not look at Content-Length.
    EXPECT_NE(a.head.find("Connection: close"), std::string::npos);
  }
  // A refused request must not reach the browser, not even once.
  EXPECT_TRUE(browser.dispatched.empty());
}

TEST_F(McpServer, LoopbackHostsPassWithOrWithoutPort) {
  // The host name is compared without regard to case, and the port may be there or not.
  for (const char *host : {"127.0.0.1:9158", "localhost:9158", "LOCALHOST", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    http_answer a = post(rpc("\"p\"", "ping"), std::string("Host: ") + host + "\r\n");
    EXPECT_EQ(a.status, "200 OK");
    // The id comes back as the JSON it was sent as: a string id keeps its quotes, where the number
    // 7 in the table above stays bare.
    EXPECT_EQ(a.body, "{\"jsonrpc\":\"2.0\",\"id\":\"p\",\"result\":{}}");
  }
  browser.enabled = false;  // the agents.mcp setting off
  // The same request passed a moment ago, so the setting is asked for per request and takes effect
  // without a new server.
  EXPECT_EQ(post(rpc("1", "ping")).status, "403 Forbidden");
}

// The size limit is applied to the announced Content-Length. Only 5 of the 9,000,000 bytes are
// sent, so a server that waited for the body would run into its timeout instead of answering 413.
TEST_F(McpServer, TooLargeBodyIsRefusedBeforeItArrives) {
  int s = plat_tcp_connect("127.0.0.1", port);
  ASSERT_TRUE(send_all(s, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: 9000000\r\n\r\n{\"a\":"));
  http_answer a = http_read(srv, s, now);
  EXPECT_EQ(a.status, "413 Payload Too Large");
  EXPECT_EQ(a.body, "{}");
  plat_tcp_close(s);
}

TEST_F(McpServer, HeadWithoutEndIsRefusedAndDrained) {
  int s = plat_tcp_connect("127.0.0.1", port);
  // There is no blank line, so the head never ends. Each filler line is 102 bytes, and 686 of them
  // after the first 37 bytes make 70,009.
  std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (head.size() < 70000) head += "X-Filler: " + std::string(90, 'f') + "\r\n";
  ASSERT_TRUE(send_all(s, head));
  http_answer a = http_read(srv, s, now);
  // The client sees the status, not a reset, though the server never read all it sent.
  EXPECT_EQ(a.status, "431 Request Header Fields Too Large");
  EXPECT_EQ(a.body, "{}");
  plat_tcp_close(s);
}

// Two limits are at work: one for a client that sends nothing, and one for a request that keeps
// moving but does not finish.
TEST_F(McpServer, SilenceAndTricklingTimeOut) {
  int quiet = plat_tcp_connect("127.0.0.1", port);
  int trickle = plat_tcp_connect("127.0.0.1", port);
  mcp_poll(srv, now);
  std::string request = http_post("/mcp", rpc("1", "ping"));
  size_t at = 0;
  // 9.5 s of nothing: both still wait. Then the trickler sends a byte every 2 s.
  for (double t = now; t < now + 9.5; t += 0.5) mcp_poll(srv, t);
  bool w = false;
  // A wait of zero seconds that reports nothing readable: the quiet client has been neither
  // answered nor closed so far.
  EXPECT_EQ(plat_tcp_wait(&quiet, &w, 1, 0), 0);
  double t = now + 9.5;
  // Ten single bytes go out, from 9.5 s to 27.5 s, far fewer than the request needs.
  for (; t < now + 29; t += 2) {
    send_all(trickle, request.substr(at++, 1));
    mcp_poll(srv, t);
  }
  // t is 29.5 s past the start here. The quiet client is read first because the trickler is then
  // polled at 31 s, and time only moves forward.
  http_answer a = http_read(srv, quiet, t);
  EXPECT_EQ(a.status, "408 Request Timeout");
  http_answer b = http_read(srv, trickle, now + 31);
  // Its bytes kept arriving, so progress alone does not keep a request alive without end.
  EXPECT_EQ(b.status, "408 Request Timeout");
  plat_tcp_close(quiet);
  plat_tcp_close(trickle);
}

// With every slot taken, a newcomer gets in by pushing out the connection that has been idle
// longest, and just that one.
TEST_F(McpServer, FullTableGivesTheIdlestSlotToANewcomer) {
  std::vector<int> held;
  for (int i = 0; i < MCP_SLOTS; i++) held.push_back(plat_tcp_connect("127.0.0.1", port));
  // Accepts all the connections at the same time, so they start out equally idle.
  mcp_poll(srv, now);
  now += 0.5;
  // All silent: one sends a byte, so another is the idlest once the grace is over.
  ASSERT_TRUE(send_all(held[3], "P"));
  // The byte has to be read at 0.5 s to count as activity then. When the newcomer comes at 1.5 s,
  // held[3] has been idle for 1 s and the others for 1.5 s.
  mcp_poll(srv, now);
  now += 1.0;
  EXPECT_EQ(post(rpc("1", "ping")).status, "200 OK");
  // A counter inside the server, reached through mcp_internal.h. It shows that exactly one
  // connection was given up for the newcomer.
  EXPECT_EQ(srv->gave_way, 1);
  int closed = 0;
  for (int s : held) {
    char c;
    bool w = false;
    // Readable with a receive of 0 bytes means the server closed the connection. The wait comes
    // first so that recv is not tried on a socket with nothing to report.
    if (plat_tcp_wait(&s, &w, 1, 0) > 0 && plat_tcp_recv(s, &c, 1) == 0) closed++;
  }
  EXPECT_EQ(closed, 1);
  bool w = false;
  EXPECT_EQ(plat_tcp_wait(&held[3], &w, 1, 0), 0);  // the one that moved a byte stays
  for (int s : held) plat_tcp_close(s);
}

// Builds a tools/call request with the string id "c1". The arguments go in as raw JSON, so a
// caller can pass any text, even invalid UTF-8.
static std::string call(const std::string &name, const std::string &args = "{}") {
  return rpc("\"c1\"", "tools/call", "{\"name\":\"" + name + "\",\"arguments\":" + args + "}");
}

// Clients that trickle their requests and clients that never read their answers, more of them
// than there are slots, beside an agent: every call of the agent is answered.
TEST_F(McpServer, SlowClientsBesideAnAgent) {
  test_temp_dir dir;
  std::string png(6 << 20, 'x');  // an answer larger than what the kernel buffers for a client
  ASSERT_TRUE(test_write_file(dir.file("snap.png"), png));
  // Page answers are held back, so the test decides when each snapshot is sent and with which
  // file.
  browser.answer_pages = false;
  std::string request = http_post("/mcp", rpc("1", "ping"));
  std::vector<int> trickle;
  std::vector<size_t> at;
  // Eight more than the table holds, so some of these must already give way to later ones while
  // they connect.
  for (int i = 0; i < MCP_SLOTS + 8; i++) {
    trickle.push_back(plat_tcp_connect("127.0.0.1", port));
    at.push_back(0);
    mcp_poll(srv, now);  // the server runs in this thread: its backlog must not fill
  }
  std::vector<int> deaf;  // never read: each gets a snapshot of 8 MB
  for (int i = 0; i < 4; i++) {
    int s = plat_tcp_connect("127.0.0.1", port);
    ASSERT_TRUE(send_all(s, http_post("/mcp", call("page_snapshot"))));
    // Accepting, reading and calling the hook may take several turns. The loop stops as soon as
    // the hook has stored a connection number.
    for (int k = 0; k < 5 && browser.pending_conn < 0; k++) mcp_poll(srv, now);
    ASSERT_GE(browser.pending_conn, 0);
    // The server is given the path of the picture and sends its contents within the answer; the 6
    // MB become 8 MB in base64.
    mcp_reply_tool(srv, browser.pending_conn, browser.pending_id.c_str(), "{\"ok\":true,\"file\":\"snap.png\"}",
                   dir.file("snap.png").c_str());
    // Back to -1, so the next pass waits for its own request and does not answer the previous
    // connection again.
    browser.pending_conn = -1;
    deaf.push_back(s);
  }
  int answered = 0;
  for (int round = 0; round < 20; round++) {
    for (size_t i = 0; i < trickle.size(); i++) {
      // A trickler sends one more byte; one that was dropped comes back at once.
      if (!send_all(trickle[i], request.substr(at[i] % (request.size() - 1), 1))) {
        plat_tcp_close(trickle[i]);
        trickle[i] = plat_tcp_connect("127.0.0.1", port);
        at[i] = 0;
        mcp_poll(srv, now);
      }
      at[i]++;
    }
    mcp_poll(srv, now);
    // Half a second per round makes 10 s over the 20 rounds, which gives idle and stalled
    // connections time to be judged as such.
    now += 0.5;
    // The agent's request must get through in the very round it is made, against a table the
    // tricklers keep refilling.
    answered += post(rpc("2", "ping")).status == "200 OK";
  }
  EXPECT_EQ(answered, 20);
  int deaf_holding = 0;
  // Counts the slots in use that are still sending. Only the four deaf clients have large answers
  // waiting, so these are the ones that would show up here.
  for (const mcp_conn &c : srv->conns) deaf_holding += c.sock >= 0 && c.phase == MCP_PHASE_SEND;
  // Clients that do not read cannot hold their slots for good: at least three of the four are gone
  // by now.
  EXPECT_LE(deaf_holding, 1);
  for (int s : trickle) plat_tcp_close(s);
  for (int s : deaf) plat_tcp_close(s);
}

// A version the server knows is echoed. One that is missing, unknown or not a string gets the
// first entry of the server's list instead of an error, whereas an unknown MCP-Protocol-Version
// header is refused with 400.
TEST_F(McpServer, InitializeNegotiatesTheVersion) {
  struct row {
    std::string params;
    std::string version;
  } rows[] = {
      {"", mcp_protocol_versions[0]},
      {"{\"protocolVersion\":\"2025-03-26\"}", "2025-03-26"},
      {"{\"protocolVersion\":\"2025-06-18\",\"capabilities\":{}}", "2025-06-18"},
      {"{\"protocolVersion\":\"2031-01-01\"}", mcp_protocol_versions[0]},
      {"{\"protocolVersion\":{\"x\":1}}", mcp_protocol_versions[0]},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.params);
    // With empty params, rpc leaves the member out altogether, which is the first row's case.
    http_answer a = post(rpc("1", "initialize", r.params));
    ASSERT_EQ(a.status, "200 OK");
    EXPECT_NE(a.body.find("\"protocolVersion\":\"" + r.version + "\""), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("\"serverInfo\":{\"name\":\"wickpane\",\"version\":\"1.0.6\"}"), std::string::npos);
  }
}

TEST_F(McpServer, ToolListHasTheThirtySixTools) {
  http_answer a = post(rpc("2", "tools/list"));
  ASSERT_EQ(a.status, "200 OK");
  wick_json_value root;
  // Parses the whole body first, so the text cut out below comes from an answer known to be valid
  // JSON.
  ASSERT_TRUE(wick_json_parse(a.body.data(), a.body.size(), &root, nullptr, 0));
  // Takes what follows "result": (9 characters) up to the end; pop_back then removes the brace
  // that closes the outer object.
  std::string list = a.body.substr(a.body.find("\"result\":") + 9);
  list.pop_back();
  wick_json_value res, key, val, tools;
  ASSERT_TRUE(wick_json_parse(list.data(), list.size(), &res, nullptr, 0));
  wick_json_iter it;
  wick_json_iter_init(&it, &res);
  ASSERT_TRUE(wick_json_next_member(&it, &key, &tools));
  EXPECT_TRUE(wick_json_key_is(&key, "tools"));
  wick_json_iter_init(&it, &tools);
  std::vector<std::string> names;
  wick_json_value tool;
  while (wick_json_next_element(&it, &tool)) {
    wick_json_iter m;
    wick_json_iter_init(&m, &tool);
    // Reads just the first member of each tool and takes it for the name, so the server must write
    // "name" first.
    ASSERT_TRUE(wick_json_next_member(&m, &key, &val));
    char name[64];
    wick_json_string_copy(&val, name, sizeof name, nullptr);
    names.push_back(name);
  }
  // An ASSERT, because front, back and index 13 below need a list of this length.
  ASSERT_EQ(names.size(), 36u);
  EXPECT_EQ(names.front(), "instance_info");
  EXPECT_EQ(names[13], "page_click");
  EXPECT_EQ(names.back(), "vantrel_close");
  // A tool without parameters has no "required" member at all. One whose parameters are all
  // optional, such as page_scroll below, has an empty list.
  EXPECT_NE(a.body.find("{\"name\":\"back\",\"description\":\"Back one page.\",\"inputSchema\":{\"type\":\"object\","
                        "\"properties\":{}}}"),
            std::string::npos);
  EXPECT_NE(a.body.find("\"kind\":{\"type\":\"string\",\"description\":\"css | js; leave out for both\"}},"
                        "\"required\":[\"site\"]"),
            std::string::npos);
  EXPECT_NE(a.body.find("\"page_scroll\",\"description\":\"Scrolls the page by pixels.\",\"inputSchema\":{\"type\":"
                        "\"object\",\"properties\":{\"dy\":{\"type\":\"number\",\"description\":\"down\"},\"dx\":{"
                        "\"type\":\"number\",\"description\":\"right\"}},\"required\":[]}"),
            std::string::npos);
}


// A public name has an underscore where the browser's command has a dot: block_reset arrives as
// block.reset. Names outside the tool list are answered by the server itself.
TEST_F(McpServer, ToolCallsGoWhereTheirNamesSay) {
  struct row {
    std::string name;
    // Escaped twice over in the source: once for C++, and once because a tool result travels as a
    // JSON string inside the answer.
    std::string text;  // the tool result's text item, as JSON
    bool error;
  } rows[] = {
      {"state", "\"{\\\"ok\\\":true,\\\"ran\\\":\\\"state\\\"}\"", false},
      {"block_reset", "\"{\\\"ok\\\":true,\\\"ran\\\":\\\"block.reset\\\"}\"", false},
      {"history_list", "\"{\\\"ok\\\":true,\\\"ran\\\":\\\"history.list\\\"}\"", false},
      {"settings", "\"{\\\"ok\\\":false,\\\"error\\\":\\\"unknown tool\\\"}\"", true},
      {"app_quit", "\"{\\\"ok\\\":false,\\\"error\\\":\\\"unknown tool\\\"}\"", true},
      // The page answered {"ok":false} as its value: the tool itself succeeded.
      {"page_info", "\"{\\\"ok\\\":true,\\\"result\\\":{\\\"ok\\\":false}}\"", false},
      {"page_eval", "\"{\\\"ok\\\":false,\\\"error\\\":\\\"js\\\"}\"", true},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    http_answer a = post(call(r.name));
    ASSERT_EQ(a.status, "200 OK");
    // Compares the complete body. A tool that fails is still a JSON-RPC result under status 200,
    // and only isError tells the difference.
    EXPECT_EQ(a.body, "{\"jsonrpc\":\"2.0\",\"id\":\"c1\",\"result\":{\"content\":[{\"type\":\"text\",\"text\":" + r.text +
                          "}],\"isError\":" + (r.error ? "true" : "false") + "}}");
  }
  // Exact lists, in order: the two unknown tools reached no hook, and page_eval without its js
  // argument was refused before any page was asked.
  EXPECT_EQ(browser.dispatched, (std::vector<std::string>{"state {}", "block.reset {}", "history.list {}"}));
  EXPECT_EQ(browser.page_calls, (std::vector<std::string>{"page.info {}"}));

  // 2,108 bytes of arguments. Too long has to be reported as an error, because arguments cut short
  // would be broken JSON or a different command.
  std::string long_args = "{\"q\":\"" + std::string(2100, 'a') + "\"}";
  EXPECT_NE(post(call("history_list", long_args)).body.find("arguments too long"), std::string::npos);
}

// Every hook is left null. The requests still get past the enabled check, so a missing enabled
// hook counts as on, and each kind of tool has its own error text.
TEST_F(McpServer, WithoutADispatcherToolsAreNotAvailable) {
  mcp_options o{};
  o.port = 0;
  o.instance_id = ID;
  mcp_server *bare = mcp_create(&o);
  mcp_poll(bare, now);
  http_answer a = http_exchange(bare, mcp_port(bare), http_post("/mcp", call("state")), now);
  EXPECT_NE(a.body.find("not available"), std::string::npos);
  EXPECT_NE(a.body.find("\"isError\":true"), std::string::npos);
  a = http_exchange(bare, mcp_port(bare), http_post("/mcp", call("page_text")), now);
  EXPECT_NE(a.body.find("no page"), std::string::npos);
  mcp_destroy(bare);
}

// /discover takes a GET and returns the "describe" text as it is, without a JSON-RPC envelope
// around it.
TEST_F(McpServer, DiscoverAnswersTheDescribeText) {
  http_answer a = http_exchange(srv, port, "GET /discover HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", now);
  EXPECT_EQ(a.status, "200 OK");
  EXPECT_EQ(a.body, "{\"ok\":true,\"app\":\"wickpane\"}");
}

TEST_F(McpServer, PendingAnswerComesLaterOrTimesOut) {
  browser.answer_pages = false;
  int s = plat_tcp_connect("127.0.0.1", port);
  ASSERT_TRUE(send_all(s, http_post("/mcp", call("page_text"))));
  // A few turns to accept, read and dispatch. The size check after it also shows that further
  // polls do not hand the same call to the page twice.
  for (int i = 0; i < 5; i++) mcp_poll(srv, now);
  ASSERT_EQ(browser.page_calls.size(), 1u);
  bool w = false;
  EXPECT_EQ(plat_tcp_wait(&s, &w, 1, 0.01), 0);  // nothing yet
  mcp_reply_tool(browser.pending_srv, browser.pending_conn, browser.pending_id.c_str(), "{\"ok\":true,\"chars\":3}",
                 nullptr);
  http_answer a = http_read(srv, s, now + 1);
  EXPECT_NE(a.body.find("chars"), std::string::npos);
  plat_tcp_close(s);

  // A page that never answers: 504 after 30 s; a late answer then goes nowhere.
  s = plat_tcp_connect("127.0.0.1", port);
  ASSERT_TRUE(send_all(s, http_post("/mcp", call("page_text"))));
  // The request is taken in at 2 s. The poll at 31 s finds it 29 s old, still within the limit,
  // and the read at 33 s finds it 31 s old.
  for (int i = 0; i < 5; i++) mcp_poll(srv, now + 2);
  mcp_poll(srv, now + 31);
  a = http_read(srv, s, now + 33);
  EXPECT_EQ(a.status, "504 Gateway Timeout");
  plat_tcp_close(s);
  // The connection number and id are stale by now. The reply must be dropped without touching the
  // closed connection.
  mcp_reply_tool(srv, browser.pending_conn, browser.pending_id.c_str(), "{\"ok\":true}", nullptr);
}

// Writing to a socket whose other end is closed raises SIGPIPE by default, and that would end the
// whole test run.
TEST_F(McpServer, AnswerToAClientThatLeftDoesNotKillTheProcess) {
  browser.answer_pages = false;
  int s = plat_tcp_connect("127.0.0.1", port);
  ASSERT_TRUE(send_all(s, http_post("/mcp", call("page_snapshot"))));
  for (int i = 0; i < 5; i++) mcp_poll(srv, now);
  // Closed after the hook was called and before the answer, so the server learns of it only while
  // the call is pending or while it sends.
  plat_tcp_close(s);
  std::string big(4 << 20, 'x');  // large enough to meet the closed end while sending
  mcp_reply_tool(srv, browser.pending_conn, browser.pending_id.c_str(), big.c_str(), nullptr);
  for (int i = 0; i < 20; i++) mcp_poll(srv, now);
  // Not busy means the failed send was given up and does not keep its connection waiting for a
  // client that is gone.
  EXPECT_FALSE(mcp_busy(srv));
}

TEST_F(McpServer, LargeAnswerGoesOutAcrossTurnsWithoutStalling) {
  browser.answer_pages = false;
  test_temp_dir dir;
  std::string png(6 << 20, '\0');
  // A pattern instead of one repeated byte, so the first base64 characters can be checked against
  // known input.
  for (size_t i = 0; i < png.size(); i++) png[i] = (char)(i * 7);
  ASSERT_TRUE(test_write_file(dir.file("snap.png"), png));
  int s = plat_tcp_connect("127.0.0.1", port);
  ASSERT_TRUE(send_all(s, http_post("/mcp", call("page_snapshot"))));
  for (int i = 0; i < 5; i++) mcp_poll(srv, now);
  mcp_reply_tool(srv, browser.pending_conn, browser.pending_id.c_str(), "{\"ok\":true,\"file\":\"snap.png\"}",
                 dir.file("snap.png").c_str());
  for (int i = 0; i < 50; i++) mcp_poll(srv, now);  // the client reads nothing yet: every turn returns
  // The kernel's buffers cannot hold 8 MB, so part of the answer must still be waiting in the
  // server.
  EXPECT_TRUE(mcp_busy(srv));
  // Ten times the usual number of turns, since the answer leaves in pieces over many polls.
  http_answer a = http_read(srv, s, now, 4000);
  plat_tcp_close(s);
  ASSERT_EQ(a.status, "200 OK");
  size_t at = a.body.find("\"type\":\"image\",\"mimeType\":\"image/png\",\"data\":\"");
  ASSERT_NE(at, std::string::npos);
  // 46 is the length of the text searched for above. The 6,291,456 bytes make 2,097,152 groups of
  // three, so 8,388,608 base64 characters without padding, and then the closing text.
  EXPECT_EQ(a.body.size() - at, 46 + (png.size() + 2) / 3 * 4 + std::string("\"}],\"isError\":false}}").size());
  EXPECT_EQ(a.body.substr(at + 46, 8), "AAcOFRwj");  // bytes 0, 7, 14, 21, 28, 35
}

TEST_F(McpServer, OwnPortNeedsTheInstancePath) {
  // A second window: the shared port is taken, so it listens on its own.
  mcp_options o{};
  // Asks for the port the fixture's server already holds, as a second window would.
  o.port = port;
  o.instance_id = "11111111-2222-4333-8444-555555555555";
  o.hooks.user = &browser;
  o.hooks.dispatch = fake_dispatch;
  mcp_server *second = mcp_create(&o);
  mcp_poll(second, now);
  int own = mcp_port(second);
  ASSERT_GT(own, 0);
  ASSERT_NE(own, port);
  // On a port of its own a server answers only under /mcp/ plus its instance id. Plain /mcp
  // belongs to the shared port.
  EXPECT_EQ(http_exchange(second, own, http_post("/mcp", rpc("1", "ping")), now).status, "405 Method Not Allowed");
  EXPECT_EQ(http_exchange(second, own, http_post(std::string("/mcp/") + o.instance_id, rpc("1", "ping")), now).status,
            "200 OK");
  // The first window goes: the second takes the shared port over within 3 s and answers plain /mcp there.
  mcp_destroy(srv);
  // Cleared at once: a failing ASSERT below returns early, and TearDown must not destroy the same
  // server again.
  srv = nullptr;
  mcp_poll(second, now + 1);
  // One second is too early: the shared port is tried again at intervals, not in every poll,
  // although it is already free.
  EXPECT_FALSE(mcp_has_shared_listener(second));
  mcp_poll(second, now + 3.5);
  ASSERT_TRUE(mcp_has_shared_listener(second));
  EXPECT_EQ(http_exchange(second, port, http_post("/mcp", rpc("1", "ping")), now + 4).status, "200 OK");
  mcp_destroy(second);
  srv = mcp_create(nullptr);  // TearDown frees it
}

// No instance id is set, which is what marks a private window here. The polls at 100 and 104 lie
// more than 3 s apart, so a later retry must not open the port either.
TEST(McpServerPrivate, PrivateWindowNeverListens) {
  mcp_options o{};
  o.port = 0;
  mcp_server *srv = mcp_create(&o);
  EXPECT_FALSE(mcp_listen(srv));
  mcp_poll(srv, 100);
  mcp_poll(srv, 104);
  EXPECT_EQ(mcp_port(srv), 0);
  mcp_destroy(srv);
}

// A port that could not be recorded must not stay open. The hook sees a real port number, so the
// listener was up when it was called, and its false makes the server close it.
TEST(McpServerRecord, FailedInstanceFileWriteClosesTheListener) {
  mcp_options o{};
  o.port = 0;
  o.instance_id = ID;
  // The hook is a lambda without captures, as a plain function pointer requires, so it reports
  // through the user pointer.
  int seen = 0;
  o.hooks.user = &seen;
  o.hooks.record_port = [](void *user, int port) {
    *(int *)user = port;
    return false;
  };
  mcp_server *srv = mcp_create(&o);
  mcp_poll(srv, 100);
  EXPECT_GT(seen, 0);
  EXPECT_EQ(mcp_port(srv), 0);
  mcp_destroy(srv);
}

TEST_F(McpServer, AnotherUsersSocketIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a socket owned by another user";
  // A socket is owned by the file-system uid of its maker: make one as "nobody".
  setfsuid(65534);
  int s = plat_tcp_connect("127.0.0.1", port);
  // Switched back before any check, because a failing ASSERT would leave the rest of the run with
  // the other user's file rights.
  setfsuid(0);
  ASSERT_GE(s, 0);
  EXPECT_EQ(plat_tcp_peer_uid(s), 0);  // the server's end, seen from the client, is root's
  ASSERT_TRUE(send_all(s, http_post("/mcp", call("state"))));
  http_answer a = http_read(srv, s, now);
  // Closed without a single byte, unlike the 403 that a bad Host gets: another user's process is
  // not even told what is listening.
  EXPECT_TRUE(a.closed_without_answer);
  EXPECT_TRUE(browser.dispatched.empty());
  plat_tcp_close(s);
  // The same request from this user's own socket is answered.
  EXPECT_EQ(post(call("state")).status, "200 OK");
}

// Invalid UTF-8 grows when decoded (each bad byte becomes the three bytes of U+FFFD): the script and
// the style reach the browser whole, never cut.
TEST_F(McpServer, ScriptsWithInvalidUtf8ArriveWhole) {
  // Static because the hooks below are lambdas without captures. They copy the text, as the
  // pointers are used only during the call.
  static std::string got_js, got_css, got_imprint_js;
  mcp_options o{};
  o.port = 0;
  o.instance_id = ID;
  o.hooks.enabled = fake_enabled;
  o.hooks.user = &browser;
  o.hooks.page_eval = [](void *, mcp_server *s, int conn, const char *rpc_id, const char *js, double) {
    got_js = js;
    mcp_reply_tool(s, conn, rpc_id, "{\"ok\":true}", nullptr);
  };
  o.hooks.imprint_set = [](void *, const char *, const char *css, const char *js, char *, int) -> const char * {
    // A marker for a null part, so absent can be told from empty.
    got_css = css ? css : "(none)";
    got_imprint_js = js ? js : "(none)";
    return "{\"ok\":true}";
  };
  mcp_server *s = mcp_create(&o);
  mcp_poll(s, now);
  std::string bad(40, '\xff');
  std::string fffd;
  for (int i = 0; i < 40; ++i) fffd += "\xEF\xBF\xBD";
  http_answer a = http_exchange(s, mcp_port(s), http_post("/mcp", call("page_eval", "{\"js\":\"'" + bad + "';1\"}")), now);
  EXPECT_NE(a.body.find("\"isError\":false"), std::string::npos) << a.body;
  // 44 bytes go in and 124 come out, since each of the 40 bad bytes becomes three. A buffer sized
  // by the input would have lost the end, and the ';1 shows that it is there.
  EXPECT_EQ(got_js, "'" + fffd + "';1");
  a = http_exchange(s, mcp_port(s),
                    http_post("/mcp", call("imprint_set", "{\"site\":\"example.com\",\"css\":\"a{}" + bad +
                                                             "b{}\",\"js\":\"" + bad + "\"}")),
                    now);
  EXPECT_NE(a.body.find("\"isError\":false"), std::string::npos) << a.body;
  // The "b{}" after the grown part plays the same role for the style.
  EXPECT_EQ(got_css, "a{}" + fffd + "b{}");
  EXPECT_EQ(got_imprint_js, fffd);
  // A part that is there but no string is refused, not taken as absent.
  a = http_exchange(s, mcp_port(s), http_post("/mcp", call("imprint_set", "{\"site\":\"example.com\",\"css\":5,\"js\":\"x\"}")), now);
  // The number 5 has to be reported. Taken as absent, it would let the call go through with only
  // the script.
  EXPECT_NE(a.body.find("css and js: strings"), std::string::npos) << a.body;
  mcp_destroy(s);
}
