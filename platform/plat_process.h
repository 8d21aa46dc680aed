// Processes: start with an argument vector (never through a shell), this process's id.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (a path, or a name looked up on PATH) with the given arguments, no descriptors
// inherited beyond stdin/stdout/stderr. Returns the child's pid, or -1. Nobody waits for the child:
// plat_reap_children (called by every start and by the main loop) collects those that ended.
int plat_spawn(const std::vector<std::string> &argv);
// Like plat_spawn with one extra environment variable set (and the rest inherited).
int plat_spawn_env(const std::vector<std::string> &argv, const char *env_name, const char *env_value);

void plat_reap_children(void);

unsigned long plat_pid(void);
bool plat_process_alive(int pid);
