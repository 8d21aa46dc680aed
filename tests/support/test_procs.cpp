#include "test_procs.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::vector<int> all_pids() {
  std::vector<int> out;
  DIR *d = opendir("/proc");
  if (!d) return out;
  while (dirent *de = readdir(d)) {
    char *end = nullptr;
    long pid = strtol(de->d_name, &end, 10);
    if (end && !*end && pid > 0) out.push_back((int)pid);
  }
  closedir(d);
  return out;
}

int parent_of(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(f, line);
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string state;
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

}  // namespace

std::string test_cmdline(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (char &c : s)
    if (c == '\0') c = ' ';
  return s;
}

std::vector<int> test_find_processes(const std::vector<std::string> &parts) {
  std::vector<int> out;
  for (int pid : all_pids()) {
    if (pid == getpid()) continue;
    std::string cmd = test_cmdline(pid);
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
