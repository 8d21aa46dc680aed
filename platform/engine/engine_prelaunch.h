// Start-up: the engine broker is spawned before the window and its fonts are set up, so the
// engine's own process start overlaps the window's. plat_engine_start takes over what was spawned
// here (it never spawns a second broker for the same profile), and every failure still shows there:
// a broker that ends without listening fails that start with its code.
#pragma once
#include "platform/plat_engine.h"

#include <string>
#include <vector>

// A spawned broker (its pid and the read end of its ready pipe, -1 when it has none: poll then), or
// a connection to a broker that already listened.
struct engine_spawned {
  int pid = -1;
  int ready_fd = -1;
  int connected_fd = -1;
};

// The configuration the broker (or a private engine) is launched with: the device scale as a switch.
plat_engine_config engine_launch_config(const plat_engine_config &config);
// The broker's own executable beside this one, or this one when it is missing.
std::string engine_broker_exe(void);
// The broker's command line for a launch configuration and a resolved engine binary.
std::vector<std::string> engine_broker_argv(const plat_engine_config &launch, const std::string &binary);

// Spawns the broker for config unless one already listens for its profile or one was spawned here
// before. Nothing is reported: the later plat_engine_start reports what went wrong.
void plat_engine_prelaunch(const plat_engine_config *config);
// In plat_engine_start: the broker spawned early for this profile, if any (taken once). A broker of
// another profile is left to end on its own.
bool engine_prelaunch_take(const std::string &user_data_dir, engine_spawned *out);
