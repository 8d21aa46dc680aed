// Splitting the current WAV take in two at a time: the file work runs on a thread of its own (the
// original kept in the trash), and the tick takes the result back and reloads both halves.
//
//   state     set by          next
//   IDLE      poll            RUNNING   wick_takes_split_at
//   RUNNING   split_at        FINISHED  the thread, after writing new path, result and kept flag
//   FINISHED  the thread      IDLE      wick_takes_split_poll, which joins and reads the result
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_split_keep.h"
#include "kit/files/wick_takes_bars.h"
#include "kit/files/wick_takes_internal.h"
#include "platform/plat_file.h"

namespace {

constexpr double kShortestSplit = 0.05;  // seconds: a shorter clip is not offered the split

bool ends_in_wav(const char *path) {
  size_t n = strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".wav") == 0;
}

void split_body(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  bool kept = false;
  b->split_result =
      wick_split_keeping_original(b->split_path, b->split_time, b->split_new_path, sizeof b->split_new_path, &kept);
  b->split_kept_beside = kept;
  b->split_state.exchange(WICK_SPLIT_FINISHED);
}

void reread_file(wick_take *k) {
  plat_file_id id = plat_file_identity(k->path);
  if (!id.exists) return;
  k->mtime = (double)(id.mtime_ns / 1000000);
  k->size = id.size;
}

}  // namespace

bool wick_takes_can_split(const wick_takes *t, const wick_take *take) {
  if (!t || !take || !t->voice || t->bars.split_state.load() != WICK_SPLIT_IDLE) return false;
  if (take->kind != 1 || t->loading || strcmp(take->path, t->current_path) != 0) return false;
  return ends_in_wav(take->path) && wick_voice_duration(t->voice) > kShortestSplit;
}

bool wick_takes_split_at(wick_takes *t, double seconds, double now) {
  if (!t) return false;
  wick_take *take = wick_takes_current(t);
  if (!wick_takes_can_split(t, take)) return false;
  wick_takes_bars_state *b = &t->bars;
  if (strlen(take->path) >= sizeof b->split_path) return false;
  snprintf(b->split_path, sizeof b->split_path, "%s", take->path);
  b->split_new_path[0] = 0;
  b->split_time = seconds;
  b->split_result = 0;
  b->split_kept_beside = 0;
  b->split_was_playing = wick_voice_is_playing(t->voice);
  wick_voice_stop(t->voice);
  t->current_path[0] = 0;
  t->loading = 0;
  wick_bar_springs_reset(&t->springs);
  b->split_state.exchange(WICK_SPLIT_RUNNING);
  try {
    b->split_thread = std::thread(split_body, t);
  } catch (const std::system_error &) {
    split_body(t);
  }
  wick_takes_bars_notice(t, "SPLITTING...", now);
  return true;
}

void wick_takes_split_poll(wick_takes *t) {
  wick_takes_bars_state *b = &t->bars;
  int32_t finished = WICK_SPLIT_FINISHED;
  if (!b->split_state.compare_exchange_strong(finished, WICK_SPLIT_IDLE)) return;
  if (b->split_thread.joinable()) b->split_thread.join();
  int index = wick_takes_find(t, b->split_path);
  bool playing = b->split_was_playing;
  // The tick has no clock of its own: the next drawing or event stamps the notice.
  if (b->split_result != 0) {
    wick_takes_bars_notice(t, b->split_result == -3   ? "TOO NEAR THE END"
                              : b->split_result == -2 ? "CANNOT SPLIT THIS FILE"
                                                      : "SPLIT FAILED",
                           -1);
    if (index >= 0) wick_takes_play(t, &t->takes[index], playing);
    return;
  }
  if (index >= 0) {
    wick_take *k = &t->takes[index];
    if (k->has_marks) wick_takes_clear_marks(t, k);
    reread_file(k);
    k->overview_ready = 0;
    if (wick_takes_enqueue(t, WICK_TAKES_OVERVIEW, k, true)) t->jobs_queued++;
  }
  if (t->folder_list) wick_list_refresh(t->folder_list);
  wick_takes_add_file(t, b->split_new_path, playing);
  const char *slash = strrchr(b->split_new_path, '/');
  std::string text = std::string("SPLIT  ") + (slash ? slash + 1 : b->split_new_path);
  if (b->split_kept_beside) text += "  (ORIGINAL KEPT BESIDE IT)";
  wick_takes_bars_notice(t, text.c_str(), -1);
}
