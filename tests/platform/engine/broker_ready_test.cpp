/*
 * Runs short shell scripts as child processes and checks that the ready wait is true only when the
 * byte arrives on the inherited descriptor, not when the child exits early or stays silent.
 */
#include "platform/engine/broker_ready.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

// Runs script as a stand-in broker and reports what the window side saw.
bool ready_from(const std::string &script) {
  int fd = -1;
  int pid = broker_ready_spawn({"/bin/sh", "-c", script}, &fd);
  EXPECT_GT(pid, 0);
  EXPECT_GE(fd, 0);
  bool ready = broker_ready_wait(fd, 60.0);
  // A script may still be in its 30 second sleep, so waitpid would block without the kill first.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return ready;
}

TEST(broker_ready, byte_on_the_named_descriptor_means_ready_while_the_broker_runs) {
  EXPECT_TRUE(ready_from("test \"$WICK_BROKER_READY_FD\" = 3 && printf x >&3; exec 3>&-; sleep 30"));
}

TEST(broker_ready, a_broker_that_ends_without_the_byte_is_not_ready) {
  EXPECT_FALSE(ready_from("exit 4"));
}

TEST(broker_ready, a_silent_broker_runs_out_the_wait) {
  int fd = -1;
  int pid = broker_ready_spawn({"/bin/sh", "-c", "sleep 30"}, &fd);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(broker_ready_wait(fd, 0.05));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace
