/*
 * Lets exactly "0" or "1" in the environment decide; any other value falls through to the probe.
 */
#include "platform/engine/engine_gpu.h"

#include "platform/plat_gpu.h"

#include <cstdlib>
#include <cstring>

bool engine_gpu_usable(void) {
  const char *v = std::getenv("WICK_ENGINE_GPU");
  if (v && (!std::strcmp(v, "0") || !std::strcmp(v, "1"))) return v[0] == '1';
  return plat_gpu_present();
}
