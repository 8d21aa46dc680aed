// Runs headless Chromium on a local file and returns the DOM after load: lets tests check page scripts
// in the real engine without the page host.
#pragma once
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


// Runs headless Chromium on a file and returns the serialised DOM after load ("" when it cannot run).
inline std::string dump_dom(const std::string &file, const std::string &profile) {
  std::vector<std::string> args = {"chromium", "--headless", "--disable-gpu", "--no-first-run", "--mute-audio",
                                   "--user-data-dir=" + profile, "--window-size=800,600", "--dump-dom",
                                   "file://" + file};
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    int devnull = open("/dev/null", O_WRONLY);  // the engine's own log lines are not the test's
    if (devnull >= 0) dup2(devnull, 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

inline bool have_chromium(void) {
  const char *path = getenv("PATH");
  std::string p = path ? path : "";
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t end = p.find(':', pos);
    if (end == std::string::npos) end = p.size();
    if (access((p.substr(pos, end - pos) + "/chromium").c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}


// The text of the page's <pre id="out"> element ("" when absent).
inline std::string dom_output(const std::string &dom) {
  size_t a = dom.find("<pre id=\"out\">");
  if (a == std::string::npos) return "";
  a += 14;
  size_t b = dom.find("</pre>", a);
  return b == std::string::npos ? "" : dom.substr(a, b - a);
}
