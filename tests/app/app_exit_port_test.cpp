// Every way the window process ends says why on standard error, and a signal that ends it leaves
// through the normal shut-down (status 0); SIGPIPE does not end it at all.
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct run_result {
  int status;  // exit code, or 128 + signal
  std::string err;
};

// Starts the program in a fresh profile, waits until its main loop has written the layout, sends
// the signals in order (a short pause between them), and collects its status and standard error.
run_result run_and_signal(const std::vector<std::string> &args, const std::vector<int> &signals) {
  test_temp_dir dir;
  std::string err_path = dir.file("stderr.txt");
  std::string layout = dir.file("config/Quillmar/wickpane.ini");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    setenv("WICK_CHROMIUM", "/bin/false", 1);  // no page engine needed to quit
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    std::vector<char *> argv;
    std::string exe = std::string(WICK_BIN_DIR) + "/wickpane";
    argv.push_back(exe.data());
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  struct stat st{};
  for (int i = 0; i < 600 && !ended && stat(layout.c_str(), &st) != 0; ++i) {
    usleep(50000);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  for (int sig : signals) {
    if (ended) break;
    kill(pid, sig);
    usleep(300000);
  }
  if (!ended) waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), test_read_file(err_path)};
}

TEST(app_exit, signals_quit_through_shut_down_and_say_so) {
  struct { std::vector<int> signals; const char *says; } cases[] = {
      {{SIGTERM}, "exit: signal SIGTERM"},
      {{SIGINT}, "exit: signal SIGINT"},
      {{SIGHUP}, "exit: signal SIGHUP"},  // would end the process silently by default
      {{SIGPIPE, SIGTERM}, "exit: signal SIGTERM"},  // SIGPIPE is ignored: only the SIGTERM ends it
  };
  for (auto &c : cases) {
    run_result r = run_and_signal({"about:blank"}, c.signals);
    EXPECT_EQ(r.status, 0) << c.says << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("exit: status 0 after"), std::string::npos) << r.err;
  }
}

TEST(app_exit, a_failed_start_says_what_failed) {
  run_result r = run_and_signal({"--instance"}, {});
  EXPECT_EQ(r.status, 16);
  EXPECT_NE(r.err.find("exit: status 16: bad command line or window instance"), std::string::npos) << r.err;
}

}  // namespace
