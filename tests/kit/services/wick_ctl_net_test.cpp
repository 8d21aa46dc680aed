// The control service on real loopback sockets (ephemeral ports): answers, describe with paging,
// the state push, announcements, peers, confirmation of destructive commands, foreign users.
#include "ctl_fixture.h"
#include "kit/services/wick_flow.h"
#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Ctl = CtlFixture;

// A message with an address and no tag string. "/ping" pads to 8 bytes, which is the length given
// where a test calls plat_udp_send directly.
osc_packet msg(const std::string &a) { return osc_packet().str(a); }

TEST_F(Ctl, PingPongAndAcknowledgement) {
  client.send(ctl->port, msg("/ping"));
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 1; }));
  EXPECT_EQ(client.last(addr("pong"))->args, std::vector<std::string>{"1.0.6"});
  EXPECT_TRUE(commands.empty());  // a ping never reaches the application

  // The short address without the /quillmar prefix is accepted, yet the answer comes from the full
  // one that addr() builds.
  client.send(ctl->port, osc_packet().str("/wickpane/s/bar.reveal").str(",i").i32(12));
  ASSERT_TRUE(until([&] { return client.count(addr("ack")) == 1; }));
  EXPECT_EQ(reveal, 12.0f);
  const osc_message *ack = client.last(addr("ack"));
  EXPECT_EQ(ack->tags, ",ss");
  EXPECT_EQ(ack->args[0], "state.set");
  // The value was sent as an int32 and comes back as 12.0, because the setting is held as a float.
  EXPECT_EQ(ack->args[1], R"({"ok":true,"key":"bar.reveal","value":12.0})");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].sender_port, client.port);
  // The log of recent messages also keeps the ping, although that one was never handed to the
  // application.
  EXPECT_STREQ(ctl->recent[0].address, "/ping");
  EXPECT_STREQ(ctl->recent[1].address, "/wickpane/s/bar.reveal");
}

TEST_F(Ctl, AnnouncementAndStatePush) {
  ASSERT_TRUE(until([&] { return announce.count(addr("announce")) && listener.count(addr("announce")); }));
  EXPECT_EQ(announce.last(addr("announce"))->args, (std::vector<std::string>{"1.0.6", std::to_string(ctl->port)}));
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 1 && listener.count(addr("s/b")) == 1; }));
  EXPECT_EQ(feedback.last(addr("state"))->args[0], state);
  EXPECT_EQ(listener.last(addr("s/a"))->args[0], "1");
  // Numbers go out flat as floats even when the JSON holds a whole number; strings keep the tag s.
  EXPECT_EQ(listener.last(addr("s/a"))->tags, ",f");
  EXPECT_EQ(listener.last(addr("s/b"))->args[0], "x");

  // Unchanged within the second: nothing; a changed member: one flat value.
  state = R"({"a":2,"b":"x","my key/1":true,"list":[1]})";
  // The clock in now has not moved since the first publication, so the changed state has to wait
  // even though the service keeps running.
  settle();
  EXPECT_EQ(feedback.count(addr("state")), 1);
  now += 1.0;
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 2; }));
  // The space and the slash of "my key/1" would break an OSC address, so both arrive as
  // underscores.
  ASSERT_TRUE(until([&] { return listener.count(addr("s/my_key_1")) == 1; }));
  EXPECT_EQ(listener.last(addr("s/a"))->args[0], "2");
  EXPECT_EQ(listener.count(addr("s/b")), 1);
  // An array has no flat form: it travels only inside the whole state text.
  EXPECT_EQ(listener.count(addr("s/list")), 0);

  // A "state" command: published again at once, every flat value included.
  client.send(ctl->port, msg("/state"));
  // s/b did not change, so its second arrival shows that the command resends all flat values and
  // not just the differences.
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 3 && listener.count(addr("s/b")) == 2; }));
  EXPECT_EQ(announce.count(addr("announce")), 1);  // the next one is due in 30 s
  now += 30.0;
  ASSERT_TRUE(until([&] { return announce.count(addr("announce")) == 2; }));
}

TEST_F(Ctl, PeersGetTheStateWhileLive) {
  udp_end other{0x7F000002};  // another loopback address: a peer the state goes to directly
  ASSERT_GE(other.sock, 0);
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 1; }));
  // The ping is what makes this address a peer: from now on the state is also sent straight to it,
  // on the feedback port.
  plat_udp_send(other.sock, PLAT_UDP_LOOPBACK, ctl->port, msg("/ping").b.data(), 8);
  ASSERT_TRUE(until([&] { other.drain(); return other.count(addr("pong")) == 1; }));
  state = R"({"a":3})";
  now += 1.0;
  // One change adds two copies, so the count goes from 1 to 3. Once the peer has lapsed, the next
  // change adds only the broadcast and the count stops at 4.
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 3; }));  // the peer, then the broadcast
  now += 121.0;
  state = R"({"a":4})";
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 4; }));
  settle();
  EXPECT_EQ(feedback.count(addr("state")), 4);  // the peer heard 121 s ago gets nothing
}

TEST_F(Ctl, DescribeInPagesThenConfirmation) {
  answer = [](const wick_ctl_cmd &c) -> std::string {
    if (strcmp(c.name, "describe")) return R"({"ok":true})";
    // The first page is made awkward on purpose: the bare 7 is no function and must be skipped,
    // and next tells the service to ask again from 20.
    if (c.page == 0)
      return R"({"ok":true,"functions":[{"id":"back","does":"Back one page."},7,)"
             R"({"id":"update.install","does":"Puts it in.","destructive":true}],"next":20})";
    return R"({"ok":true,"functions":[{"id":"navigate","does":"Goes to a url.","params":{"url":"string"}},)"
           R"({"fn":"page.click","words":"A real click.","params":"x number"}]})";
  };
  // Describe lists the state keys of the last publication, so without this wait the total could
  // lack those two.
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 1; }));  // the state keys a and b
  client.send(ctl->port, msg("/describe"));
  ASSERT_TRUE(until([&] { return client.count(addr("describe/end")) == 1; }));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].page, 1);
  // The next value of page 0 comes back as the from argument of the second request.
  EXPECT_STREQ(commands[1].args, R"({"from":20})");
  EXPECT_EQ(client.last(addr("describe/end"))->args[0], "14");  // 8 built-ins, 4 functions, 2 keys
  std::map<std::string, std::vector<std::string>> routes;
  // The map keeps one entry for each address and would hide a route sent twice; the count of 14
  // below is what catches a repeat.
  for (const osc_message &m : client.got)
    if (m.address == addr("describe/route")) routes[m.args[0]] = m.args;
  EXPECT_EQ(client.count(addr("describe/route")), 14);  // built-ins are not repeated on page 1
  // A route carries its address, its type, its description and a flag that is 1 for a destructive
  // function.
  EXPECT_EQ(routes[addr("fn/back")], (std::vector<std::string>{addr("fn/back"), "json", "Back one page.", "0"}));
  EXPECT_EQ(routes[addr("fn/update.install")][3], "1");
  EXPECT_EQ(routes[addr("fn/navigate")][2], "Goes to a url.");
  // This entry uses fn and words in place of id and does, and its params are plain text, which is
  // added to the description in brackets.
  EXPECT_EQ(routes[addr("fn/page.click")][2], "A real click. (x number)");
  EXPECT_EQ(routes[addr("s/b")][1], "string");
  EXPECT_EQ(routes[addr("s/{key}")][1], "any");

  // Now update.install is held: the sender is asked for the number.
  size_t handed = commands.size();
  // The service knows that this function is destructive from the describe answer above, so that
  // exchange has to come first.
  client.send(ctl->port, msg("/fn/update.install"));
  ASSERT_TRUE(until([&] { return client.count(addr("confirm")) == 1; }));
  // The command waits inside the service: the application has not seen it yet.
  EXPECT_EQ(commands.size(), handed);
  const osc_message *ask = client.last(addr("confirm"));
  EXPECT_EQ(ask->args[0], "/fn/update.install");
  std::string number = ask->args[1];
  // Another address that learned the number releases nothing.
  udp_end thief{0x7F000002};
  osc_packet stolen = osc_packet().str("/confirm").str(",s").str(number);
  plat_udp_send(thief.sock, PLAT_UDP_LOOPBACK, ctl->port, stolen.b.data(), (int)stolen.b.size());
  // The ping follows the stolen number from the same socket, so its pong means that the number has
  // already been looked at. Without it the unchanged count could just mean that nothing had
  // arrived yet.
  plat_udp_send(thief.sock, PLAT_UDP_LOOPBACK, ctl->port, msg("/ping").b.data(), 8);
  ASSERT_TRUE(until([&] { thief.drain(); return thief.count(addr("pong")) == 1; }));
  EXPECT_EQ(commands.size(), handed);
  // The sender's address confirms, here from a second socket of the controller, as an int32: released once.
  udp_end second{PLAT_UDP_LOOPBACK};
  second.send(ctl->port, osc_packet().str("/confirm").str(",i").i32(std::stoi(number)));
  // The same number a second time must do nothing, since the first use spent it. The ping below
  // gives this copy time to be handled before the count is checked again.
  second.send(ctl->port, osc_packet().str("/confirm").str(",i").i32(std::stoi(number)));
  ASSERT_TRUE(until([&] { return commands.size() == handed + 1; }));
  EXPECT_STREQ(commands.back().name, "update.install");
  // The released command carries the confirmation in its arguments, although the original message
  // had none.
  EXPECT_STREQ(commands.back().args, R"({"confirm":true})");
  client.send(ctl->port, msg("/ping"));
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 1; }));
  EXPECT_EQ(commands.size(), handed + 1);
  // Pre-confirmed: passes at once. Too late: nothing.
  client.send(ctl->port, osc_packet().str("/fn/update.install").str(",s").str(R"({"confirm":"on"})"));
  ASSERT_TRUE(until([&] { return commands.size() == handed + 2; }));
  client.send(ctl->port, msg("/fn/update.install"));
  ASSERT_TRUE(until([&] { return client.count(addr("confirm")) == 2; }));
  // The clock is moved past the time for which a held command waits, so the number sent next is
  // the right one but has expired.
  now += 5.1;
  client.send(ctl->port, osc_packet().str("/confirm").str(",s").str(client.last(addr("confirm"))->args[1]));
  client.send(ctl->port, msg("/ping"));
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 2; }));
  EXPECT_EQ(commands.size(), handed + 2);
}

TEST_F(Ctl, DescribeAppLineHasNoAcknowledgement) {
  // There is no next member here, so a single page ends the description.
  answer = [](const wick_ctl_cmd &) -> std::string { return R"({"functions":[{"id":"back","does":"Back."}]})"; };
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 1; }));
  client.send(ctl->port, msg("/describe/app"));
  client.send(ctl->port, msg("/describe/app/json"));
  // The JSON form was asked for last, so once it is here the plain line should have been answered
  // too, and the checks for zero acknowledgements and routes can follow.
  ASSERT_TRUE(until([&] { return client.count(addr("describe/app/json")) == 1; }));
  EXPECT_EQ(client.count(addr("ack")), 0);
  EXPECT_EQ(client.count(addr("describe/route")), 0);
  const osc_message *line = client.last(addr("describe/app"));
  ASSERT_NE(line, nullptr);
  // The tags fix the order for listeners: three strings, a number, a string, and last the number
  // of routes, which is args[5].
  EXPECT_EQ(line->tags, ",sssisi");
  EXPECT_EQ(line->args[5], "11");  // 8 built-ins, 1 function, 2 state keys
  std::string json = client.last(addr("describe/app/json"))->args[0];
  char expect[400];
  // Both ports are chosen at run time, so the expected text is built here and then compared as a
  // whole, member order included.
  snprintf(expect, sizeof expect,
           R"({"app":"wickpane","version":"1.0.6","platform":"linux","port":%d,"feedback":%d,"routes":11,)"
           R"("describe":"/quillmar/wickpane/describe","spec":"QUILLMAR_OSC_SPEC.md 7"})",
           ctl->port, ctl->feedback_port);
  EXPECT_EQ(json, expect);
}

TEST_F(Ctl, AFloodWaitsForTheNextFrames) {
  for (int i = 0; i < 100; i++) client.send(ctl->port, msg("/ping"));
  plat_sleep(0.5);  // the receiver checks every sender before it queues the datagram
  // A single frame, run by hand: until() would go on through several and hide how much one of them
  // takes.
  pump();
  EXPECT_EQ(ctl->polled, WICK_CTL_POLL_BUDGET);  // one frame examines at most the budget
  // The rest stays queued and is answered in later frames; all 100 pongs arrive, so nothing is
  // lost to the budget.
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 100; }));
}

TEST_F(Ctl, OversizeAnswerIsNotSent) {
  // The text alone is as long as the datagram limit, so with its quotes, the address and the tags
  // the answer cannot fit.
  std::string big(WICK_CTL_DATAGRAM, 'x');
  answer = [&](const wick_ctl_cmd &) { return "\"" + big + "\""; };
  client.send(ctl->port, msg("/fn/go"));
  client.send(ctl->port, msg("/ping"));
  // The pong shows that the service carries on after the answer it had to give up.
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 1; }));
  settle();
  EXPECT_EQ(client.count(addr("ack")), 0);
}

TEST_F(Ctl, ClosedWhenDisabledAndRetriedWhenThePortIsTaken) {
  udp_end squatter{PLAT_UDP_LOOPBACK};
  // The service is set up again on a port that another socket holds, so opening it must fail.
  wick_ctl_init(ctl.get(), "wickpane", squatter.port, "1.0.6", nullptr, 0);
  point_ports();
  EXPECT_FALSE(wick_ctl_tick(ctl.get(), 10, true, false));
  EXPECT_TRUE(ctl->open_failed);
  // The failed attempt was at 10 and the next is due 5 seconds later. Until then a tick does not
  // try, which the call at 14.9 proves although the port is free by that time.
  EXPECT_EQ(ctl->retry_at, 15);
  plat_udp_close(squatter.sock);
  squatter.sock = -1;
  EXPECT_FALSE(wick_ctl_tick(ctl.get(), 14.9, true, false));
  EXPECT_FALSE(wick_ctl_is_open(ctl.get()));
  EXPECT_TRUE(wick_ctl_tick(ctl.get(), 15, true, false));  // opened: a publication is due at once
  EXPECT_TRUE(wick_ctl_is_open(ctl.get()));
  // Same time, but disabled: the socket closes at once, without waiting for any interval.
  EXPECT_FALSE(wick_ctl_tick(ctl.get(), 15, false, false));
  EXPECT_FALSE(wick_ctl_is_open(ctl.get()));
  // Port 0 means that there is no service: even an enabled tick leaves it closed.
  wick_ctl_init(ctl.get(), "wickpane", 0, "1.0.6", nullptr, 0);
  EXPECT_FALSE(wick_ctl_tick(ctl.get(), 20, true, false));
  EXPECT_FALSE(wick_ctl_is_open(ctl.get()));
}

// A datagram from a socket of another user is dropped without an answer.
TEST_F(Ctl, AnotherUsersSocketIsIgnored) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to send from another user's socket";
  // Two pipes keep the processes in step: ready tells the parent that the datagrams are sent, and
  // hold keeps the child alive until the parent closes its end.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  int port = ctl->port;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    // The child must drop its own copy of the writing end, or the read on hold would never see the
    // end of the pipe.
    close(hold[1]);
    // The user id goes last, because a process that is no longer root may not change its groups or
    // group id.
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    int s = plat_udp_open(PLAT_UDP_LOOPBACK, 0);
    osc_packet set = osc_packet().str("/s/bar.reveal").str(",i").i32(30);
    plat_udp_send(s, PLAT_UDP_LOOPBACK, port, set.b.data(), (int)set.b.size());
    plat_udp_send(s, PLAT_UDP_LOOPBACK, port, msg("/ping").b.data(), 8);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(3);
    read(hold[0], &c, 1);  // keeps the socket open until the service has looked at it
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Both datagrams count, the setting and the ping, so the foreign user does not even learn that a
  // service is there.
  ASSERT_TRUE(until([&] { return ctl->dropped_foreign == 2; }));
  client.send(ctl->port, msg("/ping"));
  ASSERT_TRUE(until([&] { return client.count(addr("pong")) == 1; }));
  // Closing the writing end lets the child's read return 0, and it exits with 0. Codes 2 and 3
  // mean that it failed to change user or to report.
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(reveal, 5.0f);
  EXPECT_TRUE(commands.empty());
  close(ready[0]);
}

// Another user listening on the push ports gets the state without its private members; this
// user's listeners get all of it.
TEST_F(Ctl, PrivateMembersReachOnlyThisUsersListeners) {
  static const char *const keys[] = {"url", "title"};
  // The service is told which members are private; nothing in the state text itself marks them.
  wick_ctl_set_private_keys(ctl.get(), keys, 2);
  state = R"({"url":"http://127.0.0.1/a?token=s3cret","title":"Secret title","a":1})";
  now += 1.0;
  ASSERT_TRUE(until([&] { return feedback.count(addr("state")) == 2 && listener.count(addr("s/title")) == 1; }));
  // This user's own listeners get the text unchanged, which is the baseline for the checks on the
  // other user below.
  EXPECT_EQ(feedback.last(addr("state"))->args[0], state);
  EXPECT_EQ(listener.last(addr("s/url"))->args[0], "http://127.0.0.1/a?token=s3cret");

  int ready[2], hold[2], seen[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  ASSERT_EQ(pipe(seen), 0);
  int child = test_fork_as_nobody();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    close(seen[0]);
    udp_end push{PLAT_UDP_ANY}, flat{PLAT_UDP_ANY};  // where a broadcast and 127.0.0.1 both arrive
    // The child's ports are picked at run time, so it sends both numbers to the parent through the
    // ready pipe.
    int ports[2] = {push.port, flat.port};
    if (write(ready[1], ports, sizeof ports) != (ssize_t)sizeof ports) _exit(3);
    // Non-blocking, so that read gives -1 while the parent holds its end open and 0 once it is
    // closed. The loop can then keep draining its sockets in between.
    fcntl(hold[0], F_SETFL, O_NONBLOCK);
    size_t told = 0;
    char c;
    while (read(hold[0], &c, 1) < 0) {  // until the parent closes its end
      push.drain();
      flat.drain();
      std::vector<osc_message> all = push.got;
      all.insert(all.end(), flat.got.begin(), flat.got.end());
      for (; told < all.size(); told++) {
        // One line holds the address, a tab and the first argument; the check for the emptied
        // state below relies on this form.
        std::string line = all[told].address + "\t" + (all[told].args.empty() ? "" : all[told].args[0]) + "\n";
        if (write(seen[1], line.data(), line.size()) < 0) _exit(4);
      }
      plat_sleep(0.001);
    }
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  close(seen[1]);
  int ports[2];
  ASSERT_EQ(read(ready[0], ports, sizeof ports), (ssize_t)sizeof ports);
  // From here the push goes to the child's sockets, while this user's listeners stay on the old
  // ports.
  ctl->feedback_port = ports[0];
  ctl->listener_port = ports[1];
  fcntl(seen[0], F_SETFL, O_NONBLOCK);
  std::string got;
  // Takes what the child has reported so far without waiting and adds it to got, so earlier lines
  // stay available to the final checks.
  auto heard = [&] {
    char b[4096];
    ssize_t n;
    while ((n = read(seen[0], b, sizeof b)) > 0) got.append(b, (size_t)n);
    return got;
  };
  client.send(ctl->port, msg("/state"));  // everything again, flat values included
  ASSERT_TRUE(until([&] { return heard().find(addr("s/a")) != std::string::npos; }));
  // The checks below are about what must not arrive, so late datagrams get time to come in and are
  // read before the child is let go.
  settle();
  heard();
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // In the whole state the private members stay, with empty values, so its shape is the same for
  // every listener. As flat values they are not sent at all, which the last check covers.
  EXPECT_NE(got.find(addr("state") + "\t" + R"({"url":"","title":"","a":1})"), std::string::npos) << got;
  EXPECT_EQ(got.find("s3cret"), std::string::npos) << got;
  EXPECT_EQ(got.find("Secret title"), std::string::npos) << got;
  EXPECT_EQ(got.find(addr("s/url")), std::string::npos) << got;
  close(ready[0]);
  close(seen[0]);
}

TEST(PlatUdpTable, OwnersOfTheSendersPort) {
  const char *v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
      "  1: 0100007F:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1 2 0 0\n"
      "  2: 00000000:1F91 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 1 2 0 0\n"
      "  3: 0200007F:1F92 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1 2 0 0\n"
      "  4: 0100007F:1F92 00000000:0000 07 00000000:00000000 00:00000000 00000000    33        0 1 2 0 0\n";
  int m = 0;
  EXPECT_TRUE(plat_udp_table_all_owned(v4, false, PLAT_UDP_LOOPBACK, 0x1F90, 1000, &m));
  EXPECT_EQ(m, 1);
  EXPECT_FALSE(plat_udp_table_all_owned(v4, false, PLAT_UDP_LOOPBACK, 0x1F90, 0, nullptr));
  EXPECT_TRUE(plat_udp_table_all_owned(v4, false, PLAT_UDP_LOOPBACK, 0x1F91, 0, nullptr));  // 0.0.0.0 sends too
  EXPECT_TRUE(plat_udp_table_all_owned(v4, false, 0x7F000002, 0x1F92, 1000, nullptr));
  EXPECT_FALSE(plat_udp_table_all_owned(v4, false, PLAT_UDP_LOOPBACK, 0x1F92, 1000, nullptr));
  m = 0;
  // With no matching row the result is still true, as no row has a wrong owner. A caller must look
  // at the count too before it accepts a sender.
  EXPECT_TRUE(plat_udp_table_all_owned(v4, false, PLAT_UDP_LOOPBACK, 0x1F99, 1000, &m));
  EXPECT_EQ(m, 0);  // nobody: the caller refuses, as no socket proves the sender
  const char *v6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
      "  1: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000    44        0 1 2 0 0\n"
      "  2: 0000000000000000FFFF00000100007F:1F91 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1 2 0 0\n"
      "  3: 00000000000000000000000001000000:1F92 00000000000000000000000000000000:0000 07 00000000:00000000 00:00000000 00000000    44        0 1 2 0 0\n";
  EXPECT_FALSE(plat_udp_table_all_owned(v6, true, PLAT_UDP_LOOPBACK, 0x1F90, 1000, nullptr));  // dual stack ::
  EXPECT_TRUE(plat_udp_table_all_owned(v6, true, PLAT_UDP_LOOPBACK, 0x1F91, 1000, nullptr));
  m = 0;
  EXPECT_TRUE(plat_udp_table_all_owned(v6, true, PLAT_UDP_LOOPBACK, 0x1F92, 1000, &m));  // ::1 cannot send IPv4
  EXPECT_EQ(m, 0);
}

}  // namespace

namespace {

// The flow commands answer from the activity log: off and keeping nothing until an application starts
// it (the browser never does); once started, on and off by "flow/on", marks and commands recorded.
TEST_F(Ctl, FlowCommandsAnswerFromTheActivityLog) {
  // Sends a packet, waits until n acknowledgements have come in since the test began, and returns
  // the JSON of the newest. n is a running total, so a step that is acknowledged elsewhere still
  // uses up a number.
  auto ack_of = [&](const osc_packet &p, size_t n) {
    client.send(ctl->port, p);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda that
    // returns a string cannot do.
    EXPECT_TRUE(until([&] { return client.count(addr("ack")) == (int)n; }));
    const osc_message *a = client.last(addr("ack"));
    return a && a->args.size() == 2 ? a->args[1] : std::string();
  };
  // The command itself succeeds, but on stays false because no log has been started.
  EXPECT_EQ(ack_of(osc_packet().str("/flow/on").str(",i").i32(1), 1), R"({"ok":true,"on":false})");
  EXPECT_EQ(ack_of(osc_packet().str("/flow/mark").str(",s").str("this bit"), 2), R"({"ok":false})");

  test_temp_dir dir;
  ASSERT_TRUE(wick_flow_start(dir.path.c_str(), dir.path.c_str(), "wickpane", "desk", "r1"));
  EXPECT_EQ(ack_of(osc_packet().str("/flow/on").str(",i").i32(1), 3), R"({"ok":true,"on":true})");
  EXPECT_EQ(ctl->flow_on, 1);
  client.send(ctl->port, osc_packet().str("/wickpane/fn/reload"));
  EXPECT_TRUE(until([&] { return !commands.empty(); }));
  // This is number 5 because the reload above was acknowledged as number 4.
  EXPECT_EQ(ack_of(osc_packet().str("/flow/mark").str(",s").str("this bit"), 5), R"({"ok":true})");
  EXPECT_EQ(ack_of(osc_packet().str("/flow/on").str(",i").i32(0), 6), R"({"ok":true,"on":false})");
  std::string log = test_run_command("cat " + dir.path + "/wickpane/*/desk.jsonl");
  // The log holds the full address although the command was sent with the short one.
  EXPECT_NE(log.find(R"("p":"/quillmar/wickpane/fn/reload")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("by":"agent")"), std::string::npos) << "a sender on 127.0.0.0/8";
  EXPECT_NE(log.find(R"("x":{"text":"this bit"})"), std::string::npos);
  // Switching the log on and off leaves no entry of its own.
  EXPECT_EQ(log.find("flow.on"), std::string::npos);
  // The log was started apart from the control object, so it is ended here, before dir goes out of
  // scope.
  wick_flow_stop();
}

}  // namespace
