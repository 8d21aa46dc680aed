// Whether the engine may draw with the machine's GPU (plat_gpu_present). Without one the engine
// keeps the software path (--disable-gpu). WICK_ENGINE_GPU=0 or 1 overrides the probe.
#pragma once

bool engine_gpu_usable(void);
