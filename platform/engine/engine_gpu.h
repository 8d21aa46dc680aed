// Whether the engine may draw with the machine's GPU: a DRM render node this user can open. Without
// one the engine keeps the software path (--disable-gpu). WICK_ENGINE_GPU=0 or 1 overrides the probe.
#pragma once

bool engine_gpu_usable(void);
// The probe over a folder of device nodes (normally /dev/dri), without the override.
bool engine_gpu_probe(const char *dri_dir);
