// Processes: start with an argument vector (never through a shell), this process's id.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (a path, or a name looked up on PATH) with the given arguments, no descriptors
// inherited beyond stdin/stdout/stderr. Returns the child's pid, or -1. Nobody waits for the child:
// plat_reap_children (called by every start and by the main loop) collects those that ended.
int plat_spawn(const std::vector<std::string> &argv);
// Like plat_spawn, the child starting in folder dir.
int plat_spawn_in(const std::vector<std::string> &argv, const std::string &dir);
// Like plat_spawn with one extra environment variable set (and the rest inherited).
int plat_spawn_env(const std::vector<std::string> &argv, const char *env_name, const char *env_value);
// Like plat_spawn, the child also holding fd as its descriptor child_fd (3 or above, nothing between
// it and stderr), and env_name set to that number.
int plat_spawn_pass_fd(const std::vector<std::string> &argv, int fd, int child_fd, const char *env_name);

void plat_reap_children(void);

// A child its starter waits for itself: plat_reap_children never collects it, so its exit status
// stays readable. It runs in a process group of its own (the group of its pid) with stdin and stdout
// on /dev/null, stderr inherited.
struct plat_child_args {
  std::vector<std::string> argv;  // argv[0] is run as given (a path; no search)
  std::vector<std::string> env;   // "NAME=value" entries set in the child only; the rest is inherited
  int nice = 0;                   // added to the child's niceness
};
int plat_child_start(const plat_child_args &args);  // the pid, or -1
// 0 still running; 1 ended, *exit_code its exit status (128 + the signal when a signal ended it);
// -1 not a child of ours (or already collected).
int plat_child_poll(int pid, int *exit_code);
// Kills the child's whole process group (the workers it started too) and collects the child.
void plat_child_kill(int pid);
// The first regular executable file of that name in an absolute folder of PATH; "" when none.
// Relative entries (and so the current folder) are never searched.
std::string plat_find_program(const char *name);

unsigned long plat_pid(void);
bool plat_process_alive(int pid);

// When the process started, in clock ticks since boot (0 when it is gone or unknown): with the pid it
// names one process, so a pid reused by a stranger is told apart.
unsigned long long plat_process_start_time(int pid);
// Waits for the process (with that start time, when not 0) to end: 1 it ended (or was never there),
// 0 still running after seconds, -1 it cannot be waited for.
int plat_process_wait_exit(int pid, unsigned long long start_time, double seconds);
// This process's own command line, as it was started.
std::vector<std::string> plat_own_args(void);
