// The OSC parser and router: packets in, command names and argument JSON out.
#include "kit/services/wick_ctl_internal.h"
#include "kit/ui/wick_json.h"
#include "osc_packet.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Holds std::string copies of the command, so a test can compare them after the wick_ctl_cmd
// filled by the parser has gone out of scope. For a ping or a dropped packet only kind is set:
// name and args stay empty and cmd_kind stays 0.
struct parsed {
  int kind;
  std::string name;
  std::string args;
  int cmd_kind;
};

// Every test starts from a service with no routes, so only the built-in addresses can match. A
// test about routes fills the member vector and then calls use_routes, which initialises the same
// service again with that table. The vector should not be changed after that call, since its data
// pointer was handed over.
struct ParseTest : ::testing::Test {
  std::unique_ptr<wick_ctl> ctl = std::make_unique<wick_ctl>();
  std::vector<wick_ctl_route> routes;
  void SetUp() override { wick_ctl_init(ctl.get(), "wickpane", 9156, "1.0.6", nullptr, 0); }
  void use_routes() { wick_ctl_init(ctl.get(), "wickpane", 9156, "1.0.6", routes.data(), (int)routes.size()); }

  // Runs one packet through the parser and also checks, for each command or confirmation, that the
  // arguments parse as a JSON object. Every test that goes through here gets that check without
  // asking, and the mutation test at the end rests on it.
  parsed parse(const osc_packet &p) {
    wick_ctl_cmd cmd{};
    int k = wick_ctl_parse(ctl.get(), p.b.data(), (int)p.b.size(), &cmd, nullptr);
    parsed r{k, "", "", 0};
    if (k == WICK_CTL_COMMAND || k == WICK_CTL_CONFIRM) {
      r.name = cmd.name;
      r.args = cmd.args;
      r.cmd_kind = cmd.kind;
      wick_json_value v;
      EXPECT_TRUE(wick_json_parse(cmd.args, strlen(cmd.args), &v, nullptr, 0)) << cmd.args;
      EXPECT_EQ(v.type, WICK_JSON_OBJECT) << cmd.args;
    }
    return r;
  }
  // A message with one string argument.
  static osc_packet msg_s(const std::string &addr, const std::string &s) { return osc_packet().str(addr).str(",s").str(s); }
};

// Each dropped packet breaks one rule, and the 255-character address shows the last length that
// still passes.
TEST_F(ParseTest, MalformedPacketsAreDropped) {
  // An OSC packet is a multiple of four bytes long. Padded properly, this address would take 8
  // bytes.
  EXPECT_EQ(parse(osc_packet().bytes({'/', 'p', 'i', 'n', 'g', 0, 0})).kind, WICK_CTL_NOTHING);  // 7 bytes
  EXPECT_EQ(parse(osc_packet().str("/s/" + std::string(253, 'k'))).kind, WICK_CTL_NOTHING);   // 256 characters
  parsed ok = parse(osc_packet().str("/s/" + std::string(252, 'k')));                         // 255 characters
  EXPECT_EQ(ok.name, "state.get");
  EXPECT_EQ(parse(osc_packet().str("/s/bar.reveal").str("i").i32(12)).kind, WICK_CTL_NOTHING);  // no ","
  EXPECT_EQ(parse(osc_packet().bytes({'/', 'p', 'i', 'n', 'g', 'x', 'y', 'z'})).kind, WICK_CTL_NOTHING);  // no NUL
  // The count of 32 includes the comma. The arguments are missing as well, but that alone would
  // still give a command with empty arguments, so it is the tag count that drops this one.
  EXPECT_EQ(parse(osc_packet().str("/fn/go").str("," + std::string(31, 'i'))).kind, WICK_CTL_NOTHING);  // 32 tags
  // A command name of 64 characters is refused, not shortened, as a shortened name could be that
  // of another command.
  EXPECT_EQ(parse(osc_packet().str("/fn/" + std::string(64, 'n'))).kind, WICK_CTL_NOTHING);
  EXPECT_EQ(parse(osc_packet().str("nothing")).kind, WICK_CTL_NOTHING);  // no leading "/"
}

// The long prefix, the application name alone and no prefix at all lead to the same commands,
// while another application's name gives nothing.
TEST_F(ParseTest, AddressesReduceToThisApplication) {
  parsed st = parse(osc_packet().str("/quillmar/wickpane/state"));
  EXPECT_EQ(st.kind, WICK_CTL_COMMAND);
  EXPECT_EQ(st.name, "state");
  EXPECT_EQ(st.args, "{}");
  EXPECT_EQ(parse(osc_packet().str("/quillmar/otherapp/ping")).kind, WICK_CTL_NOTHING);
  EXPECT_EQ(parse(osc_packet().str("/wickpane/ping")).kind, WICK_CTL_PING);
  // A tag string holding only the comma means no arguments, the same as having no tag string.
  EXPECT_EQ(parse(osc_packet().str("/ping").str(",")).kind, WICK_CTL_PING);
  EXPECT_EQ(parse(osc_packet().str("/describe")).name, "describe");
  // The description commands share one name and are told apart by the kind: 1 for the application
  // form, 2 for its JSON form.
  EXPECT_EQ(parse(osc_packet().str("/describe/app")).cmd_kind, 1);
  parsed j = parse(osc_packet().str("/quillmar/wickpane/describe/app/json"));
  EXPECT_EQ(j.name, "describe");
  EXPECT_EQ(j.cmd_kind, 2);
}

// The same address reads or writes a row. With an argument it becomes state.set, without one
// state.get.
TEST_F(ParseTest, StateRows) {
  parsed set = parse(osc_packet().str("/s/bar.reveal").str(",i").i32(12));
  EXPECT_EQ(set.name, "state.set");
  EXPECT_EQ(set.args, R"({"key":"bar.reveal","value":12})");
  parsed get = parse(osc_packet().str("/wickpane/s/bar.reveal"));
  EXPECT_EQ(get.name, "state.get");
  EXPECT_EQ(get.args, R"({"key":"bar.reveal"})");
  EXPECT_EQ(parse(osc_packet().str("/s/a/b")).kind, WICK_CTL_NOTHING);  // not a key: routes, none match
  // A quote in the key has to be escaped in the arguments, or it would end the JSON string early.
  EXPECT_EQ(parse(osc_packet().str("/s/my\"key").str(",s").str("x")).args, R"({"key":"my\"key","value":"x"})");
}

TEST_F(ParseTest, ArgumentTypes) {
  struct row {
    osc_packet p;
    const char *args;
  };
  // JSON has no way to write these values, so the float and double rows below expect null for
  // them.
  float nanf = std::nanf(""), inff = INFINITY;
  // The h row sends its high word first: 1 and then 0 make 1 * 2^32 = 4294967296. Doubles are
  // written with 17 significant digits, which is why 0.1 ends in a 1. In the UTF-8 row the lone ff
  // and the c3 before the bracket each become one replacement character, while the bracket and the
  // valid pair c3 a9 stay. Text starting with a brace is taken as the whole argument object,
  // leading space included, and gives an empty object when it does not parse; an array stays a
  // string.
  std::vector<row> rows = {
      {osc_packet().str("/fn/go").str(",h").u32(0x00000001).u32(0), R"({"value":4294967296})"},
      {osc_packet().str("/fn/go").str(",f").f32(0.5f), R"({"value":0.5})"},
      {osc_packet().str("/fn/go").str(",d").f64(0.1), R"({"value":0.10000000000000001})"},
      {osc_packet().str("/fn/go").str(",F"), R"({"value":false})"},
      {osc_packet().str("/fn/go").str(",N"), R"({"value":null})"},
      {osc_packet().str("/fn/go").str(",Ii").i32(-7), R"({"value":-7})"},  // I is skipped
      {msg_s("/fn/go", "12.5"), R"({"value":12.5})"},
      {msg_s("/fn/go", "12.5x"), R"({"value":"12.5x"})"},
      {msg_s("/fn/go", ""), R"({"value":""})"},
      // Only finite decimal numbers become numbers.
      {msg_s("/fn/go", "inf"), R"({"value":"inf"})"},
      {msg_s("/fn/go", "nan"), R"({"value":"nan"})"},
      {msg_s("/fn/go", "0x10"), R"({"value":"0x10"})"},
      {msg_s("/fn/go", "1e999"), R"({"value":"1e999"})"},
      {osc_packet().str("/fn/go").str(",f").f32(nanf), R"({"value":null})"},
      {osc_packet().str("/fn/go").str(",f").f32(inff), R"({"value":null})"},
      {osc_packet().str("/fn/go").str(",d").f64(-INFINITY), R"({"value":null})"},
      // Escapes, and invalid UTF-8 repaired.
      {msg_s("/fn/go", "a\"b\\c\nd\te"), R"({"value":"a\"b\\c\nd\u0009e"})"},
      {msg_s("/fn/go", "x\xff\xc3(y\xc3\xa9"), "{\"value\":\"x\xEF\xBF\xBD\xEF\xBF\xBD(y\xC3\xA9\"}"},
      // A blob ends the reading; what came before stays.
      {osc_packet().str("/fn/go").str(",ib").i32(3).u32(4).u32(0), R"({"value":3})"},
      // An argument running past the end ends the reading.
      {osc_packet().str("/fn/go").str(",i"), R"({})"},
      // T then s: the first collected argument; the raw first string is not taken as JSON.
      {osc_packet().str("/fn/go").str(",Ts").str("{\"a\":1}"), R"({"value":true})"},
      {msg_s("/fn/go", " {\"a\":[1,2]}"), R"( {"a":[1,2]})"},
      {msg_s("/fn/go", "{not json"), R"({})"},
      {msg_s("/fn/go", "[1]"), R"({"value":"[1]"})"},
      {msg_s("/flow/mark", "this bit"), R"({"value":"this bit"})"},
  };
  // The comparison is on the exact text, so spacing and number format count. Rows that expect an
  // empty object must still be commands: unreadable arguments do not drop the message.
  for (row &r : rows) {
    parsed got = parse(r.p);
    EXPECT_EQ(got.kind, WICK_CTL_COMMAND);
    EXPECT_EQ(got.args, r.args);
  }
  EXPECT_EQ(parse(msg_s("/flow/on", "1")).name, "flow.on");
}

TEST_F(ParseTest, StringLimits) {
  // {"value":V} fills at most 2,047 bytes; one more is no command rather than a cut object.
  EXPECT_EQ(parse(msg_s("/fn/go", std::string(2035, 'a'))).args.size(), 2047u);
  // The frame around a quoted string takes 12 bytes: 9 up to the colon, two quotes and the closing
  // brace. So 2035 + 12 = 2047 fits and 2036 + 12 = 2048 does not.
  EXPECT_EQ(parse(msg_s("/fn/go", std::string(2036, 'a'))).kind, WICK_CTL_NOTHING);
  // Too long to quote: dropped, and reading goes on; 2,048 bytes or more: reading ends.
  auto then_int = [](const std::string &s) { return osc_packet().str("/fn/go").str(",si").str(s).i32(4); };
  EXPECT_EQ(parse(then_int(std::string(2047, 'a'))).args, R"({"value":4})");
  // The limit counts escaped bytes. Each 01 byte grows to a six-character escape, so 500 of them
  // need 3000 bytes and the string is passed over, leaving the integer as the first value.
  EXPECT_EQ(parse(then_int(std::string(500, '\x01'))).args, R"({"value":4})");
  // Here the integer after the string is never reached, so no value is collected at all.
  EXPECT_EQ(parse(then_int(std::string(2048, 'a'))).args, "{}");
}

// A bundle is an 8-byte name, an 8-byte time tag and then elements, each behind a 4-byte
// big-endian size. The size of the first element therefore lies in bytes 16 to 19, and the tests
// below change byte 19, its lowest.
TEST_F(ParseTest, Bundles) {
  osc_packet ping = osc_packet().str("/ping");
  osc_packet b = osc_packet::bundle(ping);
  EXPECT_EQ(parse(b).kind, WICK_CTL_PING);
  osc_packet nest = ping;
  for (int i = 0; i < 4; i++) nest = osc_packet::bundle(nest);
  EXPECT_EQ(parse(nest).kind, WICK_CTL_PING);  // four deep
  EXPECT_EQ(parse(osc_packet::bundle(nest)).kind, WICK_CTL_NOTHING);  // five deep
  osc_packet big = b;
  // The ping is 8 bytes long, so the size now claims 9 where only 8 are left.
  big.b[19] = (uint8_t)(ping.b.size() + 1);  // element larger than the rest
  EXPECT_EQ(parse(big).kind, WICK_CTL_NOTHING);
  osc_packet zero = b;
  // The upper size bytes are already 0, so this makes the whole size 0. A reader that moved on by
  // the size alone would never get past such an element.
  zero.b[19] = 0;
  EXPECT_EQ(parse(zero).kind, WICK_CTL_NOTHING);
  EXPECT_EQ(parse(osc_packet().str("#bundle").u32(0).u32(1)).kind, WICK_CTL_NOTHING);  // 16 bytes, no element
}

// A confirmation needs its number: without one there is nothing to match it to, and the message is
// dropped.
TEST_F(ParseTest, Confirmations) {
  parsed c = parse(osc_packet().str("/confirm").str(",i").i32(4711));
  EXPECT_EQ(c.kind, WICK_CTL_CONFIRM);
  EXPECT_EQ(c.args, R"({"nonce":4711})");
  EXPECT_EQ(parse(osc_packet().str("/confirm")).kind, WICK_CTL_NOTHING);
}

TEST_F(ParseTest, RoutesWithCaptures) {
  // The route table keeps only a pointer to this text, so the string has to outlive the table;
  // static sees to that. Its tail is 64 characters long, one more than a capture can hold.
  static const std::string long_pad = "q/" + std::string(64, 'k');
  // Routes are tried in table order and the first that fits wins, so pad hides pad.fallback. The
  // row with a null pattern is skipped and does not end the table, since kill is found behind it.
  // Names in the third column are filled first from the captures and then from the message's
  // arguments.
  routes = {
      {"p/*/*/*/*/*", "five", "a", 0},           // needs a fifth capture: never matches
      {"p/a/b/c/d/e", "exact", nullptr, 0},
      {"q/*", "q.capture", "name", 0},
      {long_pad.c_str(), "q.exact", nullptr, 0},
      {"deck/*/play", "deck.play", "deck,loud:bool", 0},
      {"pad/*", "pad", "name", 0},
      {"pad/*", "pad.fallback", "name", 0},
      {nullptr, "ignored", nullptr, 0},
      {"kill", "kill", nullptr, 1},
      {"mix/*", "mix", "ch,level,on:bool", 0},
  };
  use_routes();
  // The capture 2 fills deck and comes out as a number. The argument then goes to the next name,
  // loud, whose bool mark turns the word yes into true.
  parsed d = parse(msg_s("/deck/2/play", "yes"));
  EXPECT_EQ(d.name, "deck.play");
  EXPECT_EQ(d.args, R"({"deck":2,"loud":true})");
  EXPECT_EQ(parse(msg_s("/deck/2/play", "no")).args, R"({"deck":2,"loud":false})");
  EXPECT_EQ(parse(osc_packet().str("/deck/a/b/c/d/e")).kind, WICK_CTL_NOTHING);  // no route fits
  EXPECT_EQ(parse(osc_packet().str("/p/a/b/c/d/e")).name, "exact");
  EXPECT_EQ(parse(osc_packet().str("/" + long_pad)).name, "q.exact");  // a 64-byte capture: next route
  EXPECT_EQ(parse(osc_packet().str("/deck/2/play/x")).kind, WICK_CTL_NOTHING);  // path longer than pattern
  EXPECT_EQ(parse(osc_packet().str("/pad/kick")).args, R"({"name":"kick"})");
  EXPECT_EQ(parse(osc_packet().str("/pad/" + std::string(64, 'k'))).kind, WICK_CTL_NOTHING);
  // A capture of 63 bytes is the longest accepted; with 64 neither of the two pad routes fits.
  EXPECT_EQ(parse(osc_packet().str("/pad/" + std::string(63, 'k'))).name, "pad");
  // The 1 in the route's last column is what adds the confirm member.
  EXPECT_EQ(parse(osc_packet().str("/kill")).args, R"({"confirm":true})");
  // Values run out before the names; a numeric bool is true unless 0.
  EXPECT_EQ(parse(osc_packet().str("/mix/3").str(",f").f32(0.25f)).args, R"({"ch":3,"level":0.25})");
  // T carries no bytes of its own, so the bool is true from the tag alone, and the trailing 0 in
  // the packet is left unread.
  EXPECT_EQ(parse(osc_packet().str("/mix/3").str(",iT").i32(1).i32(0)).args, R"({"ch":3,"level":1,"on":true})");
}

// The label is the packet's own first string, so a bundle is labelled as a bundle and not by the
// address inside it. Using the buffer twice shows that the second call overwrites the first label.
TEST_F(ParseTest, LabelIsTheFirstString) {
  osc_packet p = osc_packet().str("/fn/update.install");
  wick_ctl_cmd cmd{};
  char label[160];
  wick_ctl_parse(ctl.get(), p.b.data(), (int)p.b.size(), &cmd, label);
  EXPECT_STREQ(label, "/fn/update.install");
  osc_packet b = osc_packet::bundle(p);
  wick_ctl_parse(ctl.get(), b.b.data(), (int)b.b.size(), &cmd, label);
  EXPECT_STREQ(label, "#bundle");
}

}  // namespace

namespace {

// Mutated packets never read out of bounds, and every command they give has valid JSON arguments.
TEST_F(ParseTest, MutatedPacketsGiveValidJsonOrNothing) {
  // These routes bring captures, bool names and the confirm member into the mutated runs. The mix
  // route has four names for two captures, so it also takes values from the arguments.
  routes = {{"deck/*/play", "deck.play", "deck,loud:bool", 0}, {"mix/*/*", "mix", "a,b,c:bool,d", 1}};
  use_routes();
  // Each seed starts as a well-formed packet, so a few edits leave many packets close enough to
  // valid to get deep into the parser.
  std::vector<osc_packet> seeds = {
      osc_packet().str("/s/bar.reveal").str(",i").i32(12),
      osc_packet().str("/fn/go").str(",sfdhTFNIs").str("12.5").f32(1.5f).f64(2.5).u32(0).u32(7).str("{\"a\":[1]}"),
      osc_packet().str("/deck/2/play").str(",s").str("yes"),
      osc_packet().str("/mix/\xff/2").str(",sif").str("\"\\").i32(-1).f32(0),
      osc_packet::bundle(osc_packet::bundle(osc_packet().str("/confirm").str(",s").str("77"))),
  };
  // A fixed start value makes every run use the same packets, so a failure can be repeated.
  uint32_t rng = 12345;
  auto next = [&] { return rng = rng * 1103515245u + 12345u; };
  int commands = 0;
  for (int round = 0; round < 20000; round++) {
    osc_packet p = seeds[round % seeds.size()];
    int edits = 1 + next() % 4;
    // A cut at position 0 empties the packet. The loop has to stop then, as the next line would
    // divide by a size of 0.
    for (int e = 0; e < edits && !p.b.empty(); e++) {
      size_t at = next() % p.b.size();
      switch (next() % 4) {
        case 0: p.b[at] = (uint8_t)next(); break;
        case 1: p.b.resize(at); break;
        case 2: p.b.insert(p.b.begin() + (long)at, (uint8_t)next()); break;
        // Seven bytes that mean something to OSC or JSON: the string end, the tag comma, the
        // slash, a letter, the brace, the quote and the backslash. The literal's own closing NUL
        // is not among the seven.
        case 3: p.b[at] = "\0,/s{\"\\"[next() % 7]; break;
      }
    }
    parsed r = parse(p);  // checks the JSON of every command
    commands += r.kind == WICK_CTL_COMMAND;
  }
  // Without this floor the test could pass with nearly every packet dropped and no arguments
  // checked.
  EXPECT_GT(commands, 1000);
}

}  // namespace
