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
