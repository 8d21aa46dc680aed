/*
 * Turns the command line into an app_args, then lets the environment and the private flag override
 * it. app_parse_args resets the whole struct first, so app_apply_restore_env has to run after it.
 */
#include "app/app_args.h"

#include "app/session.h"

#include <cstdlib>
#include <cstring>

bool app_parse_args(int argc, char **argv, app_args *out) {
  *out = app_args{};
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (std::strcmp(a, "--new") == 0) {
      if (argc - i - 1 < 4) continue;  // fewer than four numbers: ignored
      out->fresh = true;
      out->new_x = std::atoi(argv[i + 1]);
      out->new_y = std::atoi(argv[i + 2]);
      out->new_w = std::atoi(argv[i + 3]);
      out->new_h = std::atoi(argv[i + 4]);
      // Steps over the four numbers so that none of them is taken for the address.
      i += 4;
    } else if (std::strcmp(a, "--instance") == 0) {
      if (i + 1 >= argc || !instance_id_valid(argv[i + 1])) return false;
      out->has_instance = true;
      out->instance = argv[++i];
    } else if (std::strcmp(a, "--private") == 0) {
      out->private_window = true;
    } else if (std::strcmp(a, "--restore") == 0) {
      if (i + 1 < argc) out->restore = argv[++i];
    } else if (a[0] != '-') {
      out->url = a;
    }
  }
  return true;
}

// A value of 1 to 259 characters replaces the restore file and drops the address and the fresh
// placement; an empty or longer one is ignored.
void app_apply_restore_env(app_args *a) {
  const char *v = std::getenv("WICKPANE_RESTORE");
  if (v && *v && std::strlen(v) < 260) {
    a->restore = v;
    a->url.clear();
    a->fresh = false;
  }
  // Windows this process starts must not inherit it.
  unsetenv("WICKPANE_RESTORE");
  // Comes last so that a private window restores nothing, whether the file came from the command
  // line or the variable.
  if (a->private_window) {
    a->fresh = true;
    a->restore.clear();
  }
}
