/*
 * Finds processes by reading /proc directly. Each lookup lists the numeric entries once and then
 * reads files per process, and a process that vanishes in between reads as empty text and drops
 * out of the result.
 */
#include "test_procs.h"

#include <cstdio>
#include <dirent.h>
#include <unistd.h>

namespace {

std::vector<int> all_pids() {
  std::vector<int> out;
  DIR *d = opendir("/proc");
  if (!d) return out;
  while (dirent *de = readdir(d)) {
    // The whole name must be a number: "123" passes, while "self" and "12x" do not.
    char *end = nullptr;
    long pid = strtol(de->d_name, &end, 10);
    if (end && !*end && pid > 0) out.push_back((int)pid);
  }
  closedir(d);
  return out;
}

// A whole /proc file ("" when the process is gone; it may go while being read).
std::string proc_file(int pid, const char *name) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + name, out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

int parent_of(int pid) {
  std::string line = proc_file(pid, "stat");
  // The command name stands in parentheses and may itself hold spaces or ')', so parsing starts
  // after the last one: "12 (a) b) S 7" gives parent 7.
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  int ppid = -1;
  if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return -1;
  return ppid;
}

}  // namespace

std::string test_cmdline(int pid) {
  std::string s = proc_file(pid, "cmdline");
  for (char &c : s)
    if (c == '\0') c = ' ';
  return s;
}

std::vector<int> test_find_processes(const std::vector<std::string> &parts) {
  std::vector<int> out;
  for (int pid : all_pids()) {
    if (pid == getpid()) continue;
    std::string cmd = test_cmdline(pid);
    // A process with an empty command line is left out even when parts is empty.
    bool all = !cmd.empty();
    for (const std::string &p : parts) all = all && cmd.find(p) != std::string::npos;
    if (all) out.push_back(pid);
  }
  return out;
}

std::vector<int> test_descendants(int pid) {
  std::vector<int> pids = all_pids(), out, frontier = {pid};
  while (!frontier.empty()) {
    int at = frontier.back();
    frontier.pop_back();
    for (int p : pids)
      if (parent_of(p) == at) {
        out.push_back(p);
        frontier.push_back(p);
      }
  }
  return out;
}
