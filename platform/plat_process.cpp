#include "platform/plat_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Children are not waited for; SIGCHLD ignored lets the kernel reap them.
static void reap_children_automatically(void) {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = SA_NOCLDWAIT;
  sigaction(SIGCHLD, &sa, nullptr);
}

static int spawn_with(const std::vector<std::string> &argv, char **envp) {
  if (argv.empty() || argv[0].empty()) return -1;
  reap_children_automatically();
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and its own process group.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), envp);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? (int)pid : -1;
}

int plat_spawn(const std::vector<std::string> &argv) { return spawn_with(argv, environ); }

int plat_spawn_env(const std::vector<std::string> &argv, const char *env_name, const char *env_value) {
  std::vector<std::string> env;
  std::string prefix = std::string(env_name) + "=";
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind(prefix, 0) != 0) env.emplace_back(*e);
  env.push_back(prefix + env_value);
  std::vector<char *> envp;
  for (std::string &s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  return spawn_with(argv, envp.data());
}

unsigned long plat_pid(void) { return (unsigned long)getpid(); }

bool plat_process_alive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }
