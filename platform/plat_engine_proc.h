// Internal to the engine layer: finding and starting the engine binary, and the broker's socket.
#pragma once
#include <string>
#include <vector>

struct plat_engine_process {
  int pid = -1;
  int to_engine = -1;    // our end of the command pipe (the engine's fd 3)
  int from_engine = -1;  // our end of the reply pipe (the engine's fd 4)
};

// The engine binary: `configured` when set, else $WICK_CHROMIUM, else chromium on PATH.
// Empty when none is found.
std::string plat_engine_find_binary(const std::string &configured);

// The command line the engine is started with (without the binary itself).
std::vector<std::string> plat_engine_arguments(const std::string &user_data_dir, const std::vector<std::string> &extra);

// Starts the engine with its pipe pair. On failure returns false and sets *code to a result code
// in the 0x8007xxxx family (the low half is errno), so callers report it like a runtime error.
bool plat_engine_launch(const std::string &binary, const std::string &user_data_dir,
                        const std::vector<std::string> &extra, plat_engine_process *out, unsigned long *code);
// Asks the engine to end (SIGTERM), waits up to `grace` seconds, then kills it.
void plat_engine_kill(plat_engine_process *p, double grace);

// The broker's socket and lock file for a profile folder, in the runtime folder.
std::string plat_engine_socket_path(const std::string &user_data_dir);

// Connects to a listening broker and checks that it runs as this user. Returns a socket or -1.
int plat_engine_connect(const std::string &socket_path);
// Whether the peer of a connected Unix socket runs as this user.
bool plat_engine_peer_is_me(int fd);

// Result code for an errno value.
inline unsigned long plat_engine_code(int err) { return 0x80070000ul | ((unsigned long)err & 0xFFFFul); }
