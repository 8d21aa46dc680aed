/*
 * Carries one readiness byte through a pipe from a started process back to its starter. The
 * starter spawns with the write end and then waits on the read end. The child takes the descriptor
 * named in its environment, then writes to it and closes it. Without a taken pipe, signalling does
 * nothing.
 */
#include "platform/engine/broker_ready.h"

#include "platform/plat_process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr const char *kReadyEnv = "WICK_BROKER_READY_FD";
constexpr int kReadyChildFd = 3;
int g_ready_fd = -1;

}  // namespace

int broker_ready_spawn(const std::vector<std::string> &argv, int *ready_fd) {
  *ready_fd = -1;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return plat_spawn(argv);
  int pid = plat_spawn_pass_fd(argv, p[1], kReadyChildFd, kReadyEnv);
  // The starter must drop its own write end, or the read end would never report the pipe closed
  // when the broker exits.
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return -1;
  }
  *ready_fd = p[0];
  return pid;
}

bool broker_ready_wait(int ready_fd, double seconds) {
  using clock = std::chrono::steady_clock;
  // A fixed deadline, so waits resumed after a signal don't extend the total.
  auto until = clock::now() + std::chrono::duration<double>(seconds);
  bool ready = false;
  for (;;) {
    int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) break;
    struct pollfd pf = {ready_fd, POLLIN, 0};
    int rc = poll(&pf, 1, left);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    char c = 0;
    ssize_t n = read(ready_fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the pipe closed without the byte.
    ready = n == 1;
    break;
  }
  close(ready_fd);
  return ready;
}

void broker_ready_take(void) {
  const char *v = getenv(kReadyEnv);
  if (!v) return;
  int fd = atoi(v);
  unsetenv(kReadyEnv);
  // Only a descriptor that is really a pipe is ours; the engine the broker starts must not hold it.
  struct stat st{};
  if (fd != kReadyChildFd || fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
  g_ready_fd = fd;
}

void broker_ready_signal(void) {
  if (g_ready_fd < 0) return;
  char c = 1;
  while (write(g_ready_fd, &c, 1) < 0 && errno == EINTR) {
  }
  close(g_ready_fd);
  g_ready_fd = -1;
}
