// The engine broker: one engine per user profile shared by every window process.
//
// The first window that needs the engine starts the broker's own executable beside this one (or,
// without it, this executable again) as
//   <exe> --engine-broker <user-data-dir> <engine-binary> [engine switches...]
// The broker owns the engine through its pipe pair and relays protocol messages to each window over
// a Unix socket in the runtime folder (mode 0600; peers of another user are refused). It renumbers
// request ids per window, routes session messages to the window that owns the session, sends
// browser-wide events to every window, closes a window's targets and contexts when it leaves, and
// ends (closing the engine) shortly after the last window has gone, or when the engine ends.
#pragma once
#include <string>
#include <vector>

// The program entry's internal argument that selects the broker.
#define PLAT_ENGINE_BROKER_ARG "--engine-broker"
// The broker's own executable, beside the browser's.
#define PLAT_ENGINE_BROKER_EXE "wickpane-broker"

// Runs the broker for argv as above (argv[1] is the internal argument); returns the exit status.
int plat_engine_broker_main(int argc, char **argv);

// Runs a broker until it ends (tests run one on a thread). Returns 0 after a normal end.
int plat_engine_broker_run(const std::string &user_data_dir, const std::string &binary,
                           const std::vector<std::string> &engine_args);
