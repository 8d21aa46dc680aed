/*
 * Starts programs without a shell, follows them until they end, and reads facts about processes
 * from /proc. Every start goes through spawn_with, and its kept flag decides who collects the
 * child. Ordinary children are listed in g_children and collected by plat_reap_children; kept ones
 * stay off the list and belong to whoever calls plat_child_poll or plat_child_kill.
 */
#include "platform/plat_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char **environ;

// Started children are reaped here, never through a global SIGCHLD setting, so other code of the
// process (tests, helpers) can still wait for children of its own.
static std::mutex g_children_lock;
// Guarded by g_children_lock. A kept child must not be added, or reaping would consume the exit
// status its starter is waiting for.
static std::vector<pid_t> g_children;

void plat_reap_children(void) {
  std::lock_guard<std::mutex> hold(g_children_lock);
  // waitpid gives 0 only while the child runs. A collected child gives its pid and one that can no
  // longer be waited for gives -1; both leave the list.
  std::erase_if(g_children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// pass_fd (when >= 0) reaches the child as descriptor pass_as. A kept child is left for its starter
// to collect; its stdin and stdout go to /dev/null.
static int spawn_with(const std::vector<std::string> &argv, char **envp, const char *dir = nullptr, int pass_fd = -1,
                      int pass_as = -1, bool kept = false) {
  if (argv.empty() || argv[0].empty()) return -1;
  // Has to come before the lock further down: it takes the same mutex, which is not recursive.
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
  // A mask of blocked signals survives exec, so without this the child would inherit the calling
  // thread's.
  posix_spawnattr_setsigmask(&attr, &none);
  // Zero makes the child's own pid its group number, which plat_child_kill relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  // Nothing past stderr reaches the child, whatever forgot its close-on-exec flag.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // File actions run in the order they are added, so the copy must be made before the closing
  // below, which may take pass_fd itself: with pass_fd 7 and pass_as 3, everything from 4 up is
  // closed.
  if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&files, pass_fd, pass_as);
  if (kept) {
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&files, pass_fd >= 0 ? pass_as + 1 : 3);
  // The folder changes before the program is run, so a relative path in argv[0] is resolved from
  // dir.
  if (dir && *dir) posix_spawn_file_actions_addchdir_np(&files, dir);
  pid_t pid = -1;
  int rc = kept ? posix_spawn(&pid, args[0], &files, &attr, args.data(), envp)
                : posix_spawnp(&pid, args[0], &files, &attr, args.data(), envp);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  if (kept) return (int)pid;
  std::lock_guard<std::mutex> hold(g_children_lock);
  g_children.push_back(pid);
  return (int)pid;
}

int plat_spawn(const std::vector<std::string> &argv) { return spawn_with(argv, environ); }

int plat_spawn_in(const std::vector<std::string> &argv, const std::string &dir) {
  return spawn_with(argv, environ, dir.c_str());
}

// The inherited environment without the names set in extra, then extra.
static std::vector<std::string> environment_with(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string &x : extra) {
      size_t eq = x.find('=');
      // The comparison includes the '=', so "A=1" replaces an inherited "A=0" but leaves "AB=0"
      // alone.
      if (eq != std::string::npos && std::strncmp(*e, x.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

static int spawn_env_with(const std::vector<std::string> &argv, const char *env_name, const char *env_value,
                          int pass_fd, int pass_as) {
  std::vector<std::string> env = environment_with({std::string(env_name) + "=" + env_value});
  std::vector<char *> envp;
  // These pointers borrow from env, which must stay unchanged until the spawn returns.
  for (std::string &s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  return spawn_with(argv, envp.data(), nullptr, pass_fd, pass_as);
}

int plat_spawn_env(const std::vector<std::string> &argv, const char *env_name, const char *env_value) {
  return spawn_env_with(argv, env_name, env_value, -1, -1);
}

int plat_spawn_pass_fd(const std::vector<std::string> &argv, int fd, int child_fd, const char *env_name) {
  // Numbers below 3 would displace the child's stdin, stdout or stderr.
  if (fd < 0 || child_fd < 3) return -1;
  return spawn_env_with(argv, env_name, std::to_string(child_fd).c_str(), fd, child_fd);
}

int plat_child_start(const plat_child_args &args) {
  std::vector<std::string> env = environment_with(args.env);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pid = spawn_with(args.argv, envp.data(), nullptr, -1, -1, true);
  // Set at once, before the child has started workers of its own (they inherit it).
  if (pid > 0 && args.nice) setpriority(PRIO_PROCESS, (id_t)pid, getpriority(PRIO_PROCESS, 0) + args.nice);
  return pid;
}

int plat_child_poll(int pid, int *exit_code) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do r = waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  if (r < 0) return -1;
  // Without WUNTRACED only an ended child is reported, so one that did not exit was ended by a
  // signal; SIGKILL, 9, gives 137. The child is now collected, and a further poll returns -1.
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return 1;
}

void plat_child_kill(int pid) {
  // Zero would address this process's own group, and -1 every process it may signal. The child
  // must not have been collected yet, since its pid could by then name another process.
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // Blocks until the child is gone, retrying when a signal interrupts the wait, so no zombie
  // remains.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string plat_find_program(const char *name) {
  if (!name || !*name || std::strchr(name, '/')) return {};
  const char *path = getenv("PATH");
  std::string all = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t at = 0;
  // Entries are cut at each ':'. In "/a:/b" they start at 0 and 3, then at becomes 6 and the loop
  // ends.
  while (at <= all.size()) {
    size_t end = all.find(':', at);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(at, end - at);
    if (!dir.empty() && dir[0] == '/') {
      std::string full = dir + "/" + name;
      struct stat st;
      // Folders usually carry execute permission too, so access alone would accept them.
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    }
    at = end + 1;
  }
  return {};
}

unsigned long plat_pid(void) { return (unsigned long)getpid(); }

// Signal 0 only tests for existence. EPERM means the process exists but may not be signalled by
// us; an ended child not yet collected also counts as alive.
bool plat_process_alive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

unsigned long long plat_process_start_time(int pid) {
  if (pid <= 0) return 0;
  FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The name in parentheses may hold blanks and parentheses: count fields after the last ')'.
  char *p = std::strrchr(buf, ')');
  if (!p) return 0;
  // The name is field 2, so the first token after the parenthesis counts as 3, and the start time
  // is field 22.
  int field = 2;
  unsigned long long start = 0;
  for (char *tok = std::strtok(p + 1, " "); tok; tok = std::strtok(nullptr, " "))
    if (++field == 22) {
      start = std::strtoull(tok, nullptr, 10);
      break;
    }
  return start;
}

int plat_process_wait_exit(int pid, unsigned long long start_time, double seconds) {
  if (pid <= 0) return -1;
  int fd = (int)syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return errno == ESRCH ? 1 : -1;
  // Checked after the descriptor is held, so the pid cannot be reused between the check and the wait.
  if (start_time && plat_process_start_time(pid) != start_time) {
    close(fd);
    return 1;
  }
  // A pidfd becomes readable when its process ends, which works for processes that are not our
  // children. Zero or negative seconds check once without waiting; 2.5 gives 2500 milliseconds.
  pollfd p{fd, POLLIN, 0};
  int ms = seconds <= 0 ? 0 : (int)(seconds * 1000);
  int rc;
  do rc = poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  close(fd);
  return rc > 0 ? 1 : rc == 0 ? 0 : -1;
}

std::vector<std::string> plat_own_args(void) {
  std::vector<std::string> args;
  FILE *f = std::fopen("/proc/self/cmdline", "re");
  if (!f) return args;
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  std::fclose(f);
  size_t at = 0;
  // Each argument ends in a NUL, so the loop stops after the last one without adding an empty
  // entry, while an empty argument in the middle is kept.
  while (at < all.size()) {
    size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}
