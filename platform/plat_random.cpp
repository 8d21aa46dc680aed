/*
 * Fills buffers from getrandom and renders such bytes as hex text, high nibble first.
 */
#include "platform/plat_random.h"

#include <cerrno>
#include <sys/random.h>

bool plat_random_bytes(void *out, size_t count) {
  unsigned char *p = static_cast<unsigned char *>(out);
  while (count) {
    ssize_t n = getrandom(p, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // getrandom may deliver fewer bytes than asked, so the loop moves on and requests the rest.
    p += n;
    count -= (size_t)n;
  }
  return true;
}

std::string plat_random_hex(size_t count) {
  std::string bytes(count, '\0'), hex;
  if (!plat_random_bytes(bytes.data(), count)) return hex;
  static const char digits[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}
