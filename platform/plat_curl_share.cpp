#include "platform/plat_curl_share.h"

#include <mutex>

void plat_curl_global_init(void) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int plat_curl_stop_progress(void *stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return plat_curl_stopped((const std::atomic<int> *)stop) ? 1 : 0;
}
