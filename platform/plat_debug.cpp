/*
 * Formats each warning into a fixed buffer, writes it to stderr as one prefixed line and counts
 * it.
 */
#include "platform/plat_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

static std::atomic<int> g_warn_count{0};

void wick_debug_warn(const char *fmt, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 1023 characters is cut, still null-terminated.
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "wickframe: %s\n", line);
  g_warn_count.fetch_add(1, std::memory_order_relaxed);
}

int wick_debug_warn_count(void) { return g_warn_count.load(std::memory_order_relaxed); }
