/*
 * Small wrappers over files, shell commands, environment variables and fork that the other test
 * helpers build on. Most report failure by an empty string or false, so callers have to check the
 * result.
 */
#include "test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

test_temp_dir::test_temp_dir() {
  std::string tmpl = (fs::temp_directory_path() / "wicktest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in tmpl; on failure path stays empty and the
  // destructor removes nothing.
  char *made = mkdtemp(tmpl.data());
  path = made ? made : "";
}

test_temp_dir::~test_temp_dir() {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

std::string test_shared_dir(void) {
  std::error_code ec;
  return fs::is_directory(WICK_SHARED_DIR, ec) ? std::string(WICK_SHARED_DIR) : std::string();
}

bool test_write_file(const std::string &path, const std::string &text) {
  std::error_code ec;
  // An error here is not checked because opening the file below then fails and gives false.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary);
  f << text;
  return bool(f);
}

std::string test_read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string test_run_command(const std::string &cmd) {
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

void test_use_profile(const test_temp_dir &dir) {
  setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
}

int test_fork_as_nobody(void) {
  pid_t pid = fork();
  // Groups go before the user, since giving up root first would take away the right to change
  // them.
  if (pid == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
    _exit(2);
  return (int)pid;
}
