// The session decision of a starting window: restore the last session, hand saved windows to new
// processes, or start plain.
#pragma once
#include "app/app_args.h"

#include <string>
#include <vector>

// How new window processes are started (tests record instead of starting).
typedef int (*app_spawn_fn)(const std::vector<std::string> &argv);

struct app_start_inputs {
  const app_args *args;
  int on_start;            // the on_start setting: not 0 = start with the home page
  const char *home;        // the home setting
  const char *exe;         // this executable
  app_spawn_fn spawn;      // none = the platform's process start
};

// Runs the decision; may set app_url and the session's placement and restored instance id.
// Returns the number of processes started.
int app_session_decide(const app_start_inputs *in);
