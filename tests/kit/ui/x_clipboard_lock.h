// The X clipboard is one per display: test programs that own it hold this lock while they run, so
// CTest may run them side by side on the same Xvfb.
#pragma once
#include <cstdio>
#include <string>

#include <SDL.h>

#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "test_support.h"

struct x_clipboard_lock {
  int fd = plat_lock_file_wait(plat_join(plat_runtime_dir(), "wick-test-x-clipboard.lock"));
  ~x_clipboard_lock() { plat_lock_file_release(fd); }
  x_clipboard_lock() = default;
  x_clipboard_lock(const x_clipboard_lock &) = delete;
  x_clipboard_lock &operator=(const x_clipboard_lock &) = delete;
};

// xclip hands the selection to a forked child: wait until another reader sees `expect` among the
// clipboard's text (or, with a target such as "TARGETS", in that target's answer).
inline bool x_clipboard_wait_for(const std::string &expect, const char *target = nullptr) {
  std::string cmd = "timeout 2 xclip -selection clipboard -o";
  if (target) cmd += std::string(" -t ") + target;
  cmd += " 2>/dev/null";
  for (int i = 0; i < 200; i++) {
    std::string out = test_run_command(cmd);
    if (out.find(expect) != std::string::npos) return true;
    SDL_Delay(10);
  }
  return false;
}
