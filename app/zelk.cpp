#include "app/zelk.h"

#include "app/apps_ini.h"
#include "platform/plat_lock.h"
#include "platform/plat_paths.h"
#include "platform/plat_process.h"

#include <sys/stat.h>
#include <unistd.h>

const char *const zelk_page_url = "https://www.quillmar.com/zelk";
static const char kExeName[] = "quillmar-zelk";
static const char kLockName[] = "QuillmarZelk.One";
static const double kStartWindow = 15;  // a started Zelk that has not taken its lock by then is not coming
static const double kTickEvery = 0.5;

static int g_state = ZELK_OFF;
static double g_started_at = 0;
static double g_next_tick = 0;

int zelk_state(void) { return g_state; }

const char *zelk_state_name(int state) {
  static const char *const kNames[] = {"off", "starting", "live", "missing"};
  return state >= 0 && state <= 3 ? kNames[state] : "off";
}

void zelk_reset(void) {
  g_state = ZELK_OFF;
  g_started_at = g_next_tick = 0;
}

// What apps.ini names is run: it must be a real program file, not a relative name resolved
// against wherever the browser happens to be, nor a folder or device.
static bool runnable(const std::string &path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

bool zelk_find_exe_in(const std::string &exe_dir, const std::string &apps_ini, std::string *path) {
  std::string beside = plat_join(exe_dir, kExeName);
  if (runnable(beside)) return *path = beside, true;
  std::string listed = apps_ini_value(apps_ini, "zelk=");
  if (runnable(listed)) return *path = listed, true;
  path->clear();
  return false;
}

bool zelk_find_exe(std::string *path) { return zelk_find_exe_in(plat_exe_dir(), apps_ini_path(), path); }

bool zelk_launch(bool tray) {
  std::string exe;
  if (!zelk_find_exe(&exe)) return false;
  std::vector<std::string> argv{exe};
  if (tray) argv.push_back("--tray");
  return plat_spawn_in(argv, exe.substr(0, exe.rfind('/') + 1)) > 0;
}

bool zelk_is_running(void) { return plat_lock_held(kLockName); }

void zelk_start(double now) {
  if (zelk_is_running()) {
    g_state = ZELK_LIVE;
  } else if (zelk_launch(true)) {
    g_state = ZELK_STARTING;
    g_started_at = now;
  } else {
    g_state = ZELK_MISSING;
  }
}

void zelk_tick(double now) {
  if (now < g_next_tick) return;
  g_next_tick = now + kTickEvery;
  if (zelk_is_running()) g_state = ZELK_LIVE;
  else if (g_state == ZELK_LIVE || (g_state == ZELK_STARTING && now - g_started_at >= kStartWindow)) g_state = ZELK_OFF;
}

bool zelk_press(double now) {
  switch (g_state) {
    case ZELK_MISSING: return true;
    case ZELK_LIVE: zelk_launch(false); return false;  // brings the running Zelk's window up
    default: zelk_start(now); return false;
  }
}
