/*
 * Checks for the tools a drag test needs, and runs the drop window as a child process. The
 * constructor starts it with its stdout on a pipe, ready() blocks for a line from there, and the
 * destructor terminates and reaps it.
 */
#include "test_drop_target.h"

#include "test_support.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

bool test_drop_target_available(void) {
  return getenv("DISPLAY") && !test_run_command("command -v xdotool").empty() &&
         test_run_command("/usr/bin/python3 -c \"import gi; gi.require_version('Gtk','3.0')\" 2>/dev/null && echo ok") ==
             "ok\n";
}

test_drop_target::test_drop_target(const std::string &file, int x, int y, bool refuse) {
  // The leading exec makes the shell turn into python3, so pid is the window's own process and
  // SIGTERM reaches it directly.
  std::string cmd = "exec /usr/bin/python3 '" + std::string(WICK_SOURCE_DIR) + "/tests/support/drop_target.py' '" + file +
                    "' " + std::to_string(x) + " " + std::to_string(y) + (refuse ? " refuse" : "") + " 2>/dev/null";
  int fds[2];
  if (pipe(fds) != 0) return;
  pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(fds[1]);
  out = fdopen(fds[0], "r");
}

bool test_drop_target::ready() {
  char line[64] = "";
  return out && std::fgets(line, sizeof line, out) && std::string(line) == "ready\n";
}

test_drop_target::~test_drop_target() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (out) std::fclose(out);
}
