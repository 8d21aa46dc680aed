#include "platform/plat_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char **environ;

// Started children are reaped here, never through a global SIGCHLD setting, so other code of the
// process (tests, helpers) can still wait for children of its own.
static std::mutex g_children_lock;
static std::vector<pid_t> g_children;

void plat_reap_children(void) {
  std::lock_guard<std::mutex> hold(g_children_lock);
  std::erase_if(g_children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

static int spawn_with(const std::vector<std::string> &argv, char **envp) {
  if (argv.empty() || argv[0].empty()) return -1;
  plat_reap_children();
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
  // Nothing past stderr reaches the child, whatever forgot its close-on-exec flag.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &files, &attr, args.data(), envp);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  std::lock_guard<std::mutex> hold(g_children_lock);
  g_children.push_back(pid);
  return (int)pid;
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
