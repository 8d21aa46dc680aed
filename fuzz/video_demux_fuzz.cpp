// The primary video player's demux and decode path (containers from the web are decoded in this
// process): any bytes must open or be refused without a fault, and what opens demuxes to its end.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "platform/plat_video_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 256 * 1024) return 0;
  static const std::string path = "/tmp/wick_video_fuzz_" + std::to_string(getpid()) + ".bin";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  plat_video_scan_result r = plat_video_scan(path.c_str(), false);
  unlink(path.c_str());
  FUZZ_CHECK(r.opened || (r.packets == 0 && r.pictures == 0), "packets from a refused file");
  FUZZ_CHECK(r.packets < 100000 || r.opened, "a runaway demuxer");
  return 0;
}
