/*
 * Obtains a broker ahead of need and holds it in one process-wide slot. Prelaunch fills the slot
 * with either a connected descriptor or a spawned process and its ready descriptor. Take empties
 * the slot and, when the profile matches, hands those descriptors to the caller, who then owns
 * them.
 */
#include "platform/engine/engine_prelaunch.h"

#include "platform/engine/broker_ready.h"
#include "platform/plat_engine_broker.h"
#include "platform/plat_engine_proc.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_mu;
bool g_held = false;
std::string g_profile;
engine_spawned g_spawned;

}  // namespace

plat_engine_config engine_launch_config(const plat_engine_config &config) {
  plat_engine_config launch = config;
  if (launch.device_scale > 0) {
    char buf[64];
    // %.6g drops trailing zeros: 1.5 gives "1.5" and 2.0 gives "2".
    std::snprintf(buf, sizeof buf, "%.6g", (double)launch.device_scale);
    launch.extra_args.push_back(std::string("--force-device-scale-factor=") + buf);
  }
  return launch;
}

std::string engine_broker_exe(void) {
  std::string self = plat_exe_path();
  size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    std::string own = self.substr(0, slash + 1) + PLAT_ENGINE_BROKER_EXE;
    if (access(own.c_str(), X_OK) == 0) return own;
  }
  // Without an executable broker beside this program, the program itself is started in the
  // broker's role.
  return self;
}

std::vector<std::string> engine_broker_argv(const plat_engine_config &launch, const std::string &binary) {
  std::vector<std::string> argv = {launch.broker_exe.empty() ? engine_broker_exe() : launch.broker_exe,
                                   PLAT_ENGINE_BROKER_ARG, launch.user_data_dir, binary};
  for (const std::string &a : launch.extra_args) argv.push_back(a);
  return argv;
}

void plat_engine_prelaunch(const plat_engine_config *config) {
  if (!config || !config->use_broker || config->broker_exe == "-" || config->user_data_dir.empty()) return;
  // Held across the connect and the spawn, so two concurrent calls cannot both start a broker.
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_held) return;
  std::string binary = plat_engine_find_binary(config->binary);
  if (binary.empty() || !plat_make_dirs(config->user_data_dir)) return;
  engine_spawned s;
  s.connected_fd = plat_engine_connect(plat_engine_socket_path(config->user_data_dir));
  // A broker already listening for this profile is reused; a new one is spawned only when the
  // connect fails.
  if (s.connected_fd < 0) {
    s.pid = broker_ready_spawn(engine_broker_argv(engine_launch_config(*config), binary), &s.ready_fd);
    if (s.pid < 0) return;
  }
  g_held = true;
  g_profile = config->user_data_dir;
  g_spawned = s;
}

bool engine_prelaunch_take(const std::string &user_data_dir, engine_spawned *out) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_held) return false;
  // Cleared before the profile is compared, so a mismatched take also uses up the held launch.
  g_held = false;
  engine_spawned s = g_spawned;
  g_spawned = engine_spawned{};
  if (g_profile != user_data_dir) {
    // Closing these tells that broker nothing: it ends when no window comes.
    if (s.ready_fd >= 0) close(s.ready_fd);
    if (s.connected_fd >= 0) close(s.connected_fd);
    return false;
  }
  *out = s;
  return true;
}
