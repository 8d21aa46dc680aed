// Runs the SDK client's node:test script while the test turns its loop.
#pragma once
#include "platform/plat_clock.h"

#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

// Returns node's exit status (0 = every test passed), or a negative number when it could not run.
inline int mcp_sdk_run(const std::string &script, const std::vector<std::string> &env_extra,
                       const std::function<void()> &turn, double limit = 150) {
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) env.push_back(*e);
  for (const std::string &e : env_extra) env.push_back(e);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string a0 = "node", a1 = "--test", a2 = "--test-reporter=spec", a3 = script;
  char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "node", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  double deadline = plat_seconds() + limit;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (plat_seconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    turn();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}
