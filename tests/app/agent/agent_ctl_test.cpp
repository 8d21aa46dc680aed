// Page actions that came over the control service answer on it, later, as acknowledgements.
#include "app/agent/agent.h"
#include "../../kit/services/ctl_fixture.h"

#include <cstring>
#include <deque>
#include <string>
#include <utility>

namespace {

// Results the page has ready, as request id and JSON text. The host's callbacks capture nothing,
// so this and last_id are globals.
std::deque<std::pair<int, std::string>> ring;
int last_id = 0;

// Joins a real control service to a host whose page answers only when the test pushes onto the
// ring. The agent is taken off the service before the base fixture tears down.
struct AgentCtl : CtlFixture {
  void SetUp() override {
    CtlFixture::SetUp();
    agent_reset();
    agent_host h{};
    h.ready = [](void *) { return true; };
    h.execute_script = [](void *, int id, const char *) { last_id = id; };
    h.pop_result = [](void *, int *id, std::string *text) {
      if (ring.empty()) return false;
      *id = ring.front().first;
      *text = ring.front().second;
      ring.pop_front();
      return true;
    };
    agent_set_host(&h);
    agent_set_ctl(ctl.get());
  }
  void TearDown() override {
    agent_reset();
    agent_set_ctl(nullptr);
    agent_set_host(nullptr);
    CtlFixture::TearDown();
  }
  // The main loop's step for the control service, with page commands handed to the page actions.
  void agent_pump() {
    wick_ctl_tick(ctl.get(), now, true, false);
    wick_ctl_cmd cmd;
    while (wick_ctl_poll(ctl.get(), &cmd)) {
      if (strncmp(cmd.name, "page.", 5) == 0) agent_page_tool(&cmd, now);
      else wick_ctl_reply(ctl.get(), &cmd, R"({"ok":true})");
    }
    agent_deliver_results(now);
  }
  // Turns the loop up to 2000 times with 1 ms pauses. The count covers the whole test, so a second
  // wait has to ask for 2.
  bool agent_until(int acks) {
    for (int i = 0; i < 2000; i++) {
      agent_pump();
      client.drain();
      if (client.count(addr("ack")) >= acks) return true;
      plat_sleep(0.001);
    }
    return false;
  }
};

}  // namespace

TEST_F(AgentCtl, AnswerComesBackAsTheAcknowledgement) {
  client.send(ctl->port, osc_packet().str("/wickpane/fn/page.info"));
  // The command arrives over a socket and may take several turns. Once it is pending, last_id
  // holds the id that the result must carry.
  for (int i = 0; i < 200 && agent_pending_count() == 0; i++) {
    agent_pump();
    plat_sleep(0.001);
  }
  ASSERT_EQ(agent_pending_count(), 1);
  ring.push_back({last_id, R"({"url":"http://a.example/"})"});
  ASSERT_TRUE(agent_until(1));
  const osc_message *ack = client.last(addr("ack"));
  EXPECT_EQ(ack->args[0], "page.info");
  EXPECT_EQ(ack->args[1], R"({"ok":true,"page":{"url":"http://a.example/"}})");

  // A page that never answers: "no answer" on the same road after 20 s.
  client.send(ctl->port, osc_packet().str("/wickpane/fn/page.text"));
  for (int i = 0; i < 200 && agent_pending_count() == 0; i++) {
    agent_pump();
    plat_sleep(0.001);
  }
  ASSERT_EQ(agent_pending_count(), 1);
  // Moves the test's clock past the 20 s limit instead of waiting; the next delivery sees the
  // request as overdue.
  now += 21;
  ASSERT_TRUE(agent_until(2));
  EXPECT_EQ(client.last(addr("ack"))->args[1], R"({"ok":false,"error":"no answer"})");
}
