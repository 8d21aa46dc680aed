/*
 * Finds the engine binary, starts it with a pair of pipes for the DevTools protocol, ends it, and
 * gives windows and broker a way to meet on a per-profile Unix socket. A launch fills a
 * plat_engine_process with the pid and the parent's two pipe ends, and the kill later relies on
 * the process group set up at that launch. The socket path depends only on the profile folder's
 * text and the runtime folder, so separate processes reach the same name without talking first.
 * Both ends of a connection can then check that the other runs as the same user.
 */
#include "platform/plat_engine_proc.h"

#include "platform/engine/engine_gpu.h"

#include "platform/plat_paths.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static bool is_executable(const std::string &path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

// A name with a slash is tested as a path and never looked up in PATH; a bare one is tried in each
// PATH folder in order. Empty PATH entries are skipped rather than taken as the current folder. An
// empty result means nothing executable was found.
std::string plat_engine_find_binary(const std::string &configured) {
  std::string want = configured;
  if (want.empty()) {
    const char *env = getenv("WICK_CHROMIUM");
    if (env && *env) want = env;
  }
  if (want.empty()) want = "chromium";
  if (want.find('/') != std::string::npos) return is_executable(want) ? want : std::string();
  const char *path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && is_executable(dir + "/" + want)) return dir + "/" + want;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> plat_engine_arguments(const std::string &udd, const std::vector<std::string> &extra) {
  std::vector<std::string> a = {
      "--headless",
      "--remote-debugging-pipe",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--user-data-dir=" + udd,
  };
  // Software drawing unless the machine has a GPU this user can reach.
  if (!engine_gpu_usable()) a.push_back("--disable-gpu");
  // The engine's sandbox cannot run as root; ordinary users keep it.
  if (geteuid() == 0) a.push_back("--no-sandbox");
  for (const std::string &e : extra) a.push_back(e);
  a.push_back("about:blank");
  return a;
}

// Moves a descriptor above the low numbers so the dup2 onto 3 and 4 never meets itself.
static int lift(int fd) {
  int up = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return up;
}

bool plat_engine_launch(const std::string &binary, const std::string &udd, const std::vector<std::string> &extra,
                        plat_engine_process *out, unsigned long *code) {
  *out = plat_engine_process{};
  if (binary.empty() || !is_executable(binary)) {
    *code = plat_engine_code(ENOENT);
    return false;
  }
  // This holds for the whole process: a write to an engine that has ended then fails with EPIPE
  // instead of killing the caller.
  signal(SIGPIPE, SIG_IGN);
  int cmd[2], rep[2];
  if (pipe2(cmd, O_CLOEXEC) != 0) {
    *code = plat_engine_code(errno);
    return false;
  }
  if (pipe2(rep, O_CLOEXEC) != 0) {
    *code = plat_engine_code(errno);
    close(cmd[0]);
    close(cmd[1]);
    return false;
  }
  // A descriptor already at 3 or 4 could be overwritten by the other dup2, or keep its
  // close-on-exec flag and vanish at exec.
  for (int *fd : {&cmd[0], &cmd[1], &rep[0], &rep[1]}) *fd = lift(*fd);

  std::vector<std::string> args = plat_engine_arguments(udd, extra);
  args.insert(args.begin(), binary);
  // These pointers lead into the strings of args, so args must not change until the spawn is done.
  std::vector<char *> argv;
  for (std::string &s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With --remote-debugging-pipe the engine reads commands on 3 and writes answers on 4.
  posix_spawn_file_actions_adddup2(&fa, cmd[0], 3);
  posix_spawn_file_actions_adddup2(&fa, rep[1], 4);
  // The engine is chatty on stderr; keep it only when asked.
  if (!getenv("WICK_ENGINE_LOG")) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals survive exec, so without this the engine would inherit the ignored SIGPIPE.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Group 0 makes the engine leader of a new group whose id is its pid, which is what lets
  // plat_engine_kill signal -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While the parent held the answer pipe's write end, reading would never report end of file
  // after the engine's exit.
  close(cmd[0]);
  close(rep[1]);
  if (rc != 0) {
    close(cmd[1]);
    close(rep[0]);
    *code = plat_engine_code(rc);
    return false;
  }
  out->pid = pid;
  out->to_engine = cmd[1];
  out->from_engine = rep[0];
  return true;
}

static void sleep_ms(int ms) {
  struct timespec ts{ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

void plat_engine_kill(plat_engine_process *p, double grace) {
  if (p->pid <= 0) return;
  // The whole process group: the engine's helpers go with it.
  kill(-p->pid, SIGTERM);
  int waited = 0;
  for (; waited < (int)(grace * 1000); waited += 20) {
    int st = 0;
    pid_t r = waitpid(p->pid, &st, WNOHANG);
    // ECHILD means the child was already reaped elsewhere; the null signal then tells whether the
    // pid still exists.
    if (r == p->pid || (r < 0 && errno == ECHILD && kill(p->pid, 0) != 0)) break;
    sleep_ms(20);
  }
  // Sent even when the leader ended in time, since helpers in its group may remain.
  kill(-p->pid, SIGKILL);
  waitpid(p->pid, nullptr, WNOHANG);
  p->pid = -1;
}

std::string plat_engine_socket_path(const std::string &udd) {
  // FNV-1a of the folder keeps the name short and fixed per profile.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : udd) h = (h ^ c) * 1099511628211ull;
  // The name takes 16 + 16 + 5 = 37 characters, well within the buffer.
  char name[64];
  snprintf(name, sizeof name, "wickpane-engine-%016llx.sock", (unsigned long long)h);
  return plat_join(plat_runtime_dir(), name);
}

bool plat_engine_peer_is_me(int fd) {
  struct ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == geteuid();
}

int plat_engine_connect(const std::string &path) {
  struct sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must leave room for its terminating NUL, which the copy below includes.
  if (path.size() >= sizeof addr.sun_path) return -1;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || !plat_engine_peer_is_me(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}
