// Whether this machine has a GPU this user can draw with: a DRM render node it can open. Without
// one, OpenGL runs on a software rasteriser, which costs more than drawing in software directly.
#pragma once

bool plat_gpu_present(void);
// The probe over a folder of device nodes (normally /dev/dri).
bool plat_gpu_probe(const char *dri_dir);
