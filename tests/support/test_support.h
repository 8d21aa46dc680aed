// Helpers shared by the tests.
#pragma once
#include <string>

// A fresh folder under the system temp folder, removed with everything in it when destroyed.
struct test_temp_dir {
  std::string path;
  test_temp_dir();
  ~test_temp_dir();
  std::string file(const std::string &name) const { return path + "/" + name; }
  test_temp_dir(const test_temp_dir &) = delete;
  test_temp_dir &operator=(const test_temp_dir &) = delete;
};

// The shared data folder beside the repository, or "" when it is absent (tests then skip, saying so).
std::string test_shared_dir(void);

// Writes a whole file (creating parents). Returns false on failure.
bool test_write_file(const std::string &path, const std::string &text);
std::string test_read_file(const std::string &path);

// Runs a shell command line and returns what it printed on stdout ("" when it could not run).
std::string test_run_command(const std::string &cmd);

// Points the browser's folders (XDG config, data and runtime) into dir: a profile of the test's own.
void test_use_profile(const test_temp_dir &dir);

// Forks a child that runs as the user and group 65534 (nobody) with no supplementary groups:
// returns 0 in the child (which has _exit(2)-ed when the switch failed), the pid in the parent.
int test_fork_as_nobody(void);
