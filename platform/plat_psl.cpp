/*
 * Cuts a host name down to its registrable domain through libpsl, turning away empty hosts and IP
 * literals before the list is consulted.
 */
#include "platform/plat_psl.h"

#include <libpsl.h>

// psl_latest takes the newer of the built-in list and the system's file.
static const psl_ctx_t *psl_context(void) {
  static const psl_ctx_t *ctx = [] {
    const psl_ctx_t *c = psl_latest(nullptr);
    return c ? c : psl_builtin();
  }();
  return ctx;
}

static bool is_ip_literal(const std::string &host) {
  if (host.find(':') != std::string::npos || host.find('[') != std::string::npos) return true;
  for (char c : host)
    if (!(c >= '0' && c <= '9') && c != '.') return false;
  return true;
}

std::string plat_psl_registrable_domain(const std::string &host) {
  if (host.empty() || is_ip_literal(host)) return std::string();
  const psl_ctx_t *ctx = psl_context();
  if (!ctx) return std::string();
  const char *r = psl_registrable_domain(ctx, host.c_str());
  return r ? std::string(r) : std::string();
}
