/*
 * Decides in strict order, and the first match ends it: restore the named file, start plain, or,
 * when the scan finds no live window, either delete the orphans and open home or share them out.
 */
#include "app/app_start.h"

#include "app/app_state.h"
#include "app/session.h"
#include "platform/plat_file.h"
#include "platform/plat_process.h"

int app_session_decide(const app_start_inputs *in) {
  const app_args &a = *in->args;
  app_spawn_fn spawn = in->spawn ? in->spawn : plat_spawn;
  if (!a.restore.empty()) {
    session_restore_file(a.restore.c_str());
    return 0;
  }
  if (a.fresh || a.has_instance) return 0;
  std::string orphans[16];
  int live = 0;
  int count = session_scan_windows(orphans, 16, &live);
  if (live > 0) return 0;
  if (in->on_start != 0) {
    for (int i = 0; i < count; ++i) plat_file_delete(orphans[i]);
    app_set_url(in->home);
    return 0;
  }
  // With three orphans and no address, this window takes the first and two are spawned.
  int first_handed = 0;
  if (count > 0 && a.url.empty()) {
    session_restore_file(orphans[0].c_str());
    first_handed = 1;
  }
  int started = 0;
  for (int i = first_handed; i < count; ++i)
    if (spawn({in->exe, "--restore", orphans[i]}) > 0) ++started;  // a failed start is ignored
  return started;
}
