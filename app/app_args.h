// The command line and the restore variable of a window process.
#pragma once
#include <string>

struct app_args {
  bool fresh;             // "--new" with four numbers
  int new_x, new_y, new_w, new_h;
  bool has_instance;      // "--instance" with a valid id
  std::string instance;
  bool private_window;    // "--private"
  std::string restore;    // window file to restore ("--restore" or WICKPANE_RESTORE)
  std::string url;        // address to open (the last one given)
};

// Scans the arguments after the program name. Returns false when "--instance" lacks a valid id
// (the program then ends with exit code 16).
bool app_parse_args(int argc, char **argv, app_args *out);

// Applies WICKPANE_RESTORE (read, then removed from the environment) and the private-window rule.
void app_apply_restore_env(app_args *a);
