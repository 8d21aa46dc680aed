// The current take (none, loading, loaded) fed into the host's voice, the BROWSE previews and the
// per-frame tick that applies the worker's results.
#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/audio/wick_voice.h"
#include "kit/files/wick_takes_internal.h"

namespace {

// Carries a take from request to sound. A play request stops the voice, writes current_path, sets
// loading and queues a job; a later tick collects the finished results and loads the clip. An
// empty current_path means no take, a path with loading set means waiting, and a path without it
// means loaded. A BROWSE selection waits in pending_preview until the tick turns it into a
// preview. The tick also saves marks held back by a drag and advances the springs.
void apply_load(wick_takes *t, wick_takes_result *r) {
  bool current = strcmp(r->path, t->current_path) == 0;
  if (!r->ok && current) t->no_autoplay = 0;
  // A load for the current take applies once: a second job queued while it was loading would
  // otherwise restart the take the user is already hearing.
  if (r->ok && r->clip && t->voice && current && t->loading) {
    wick_clip *clip = r->clip;
    // The clip leaves the result here and goes to the voice; it comes back through
    // wick_voice_take_retired, and the tick destroys it then.
    r->clip = nullptr;
    double d = wick_clip_duration(clip);
    wick_clip_envelope(clip, t->envelope, wick_takes_envelope_n);
    t->envelope_ready = 1;
    t->player.follow = 1;
    // The visible part as a fraction of the take: 10 s of a 40 s take is 0.25. The floor is a
    // quarter second of sound, at least 0.02, so a 5 s take shows no less than 0.05.
    float span = t->view_seconds > 0 && d > 0 ? (float)(t->view_seconds / d) : 0.54f;
    float least = d > 0 ? std::min(1.0f, std::max(0.02f, (float)(0.25 / d))) : 0.02f;
    t->span = std::min(1.0f, std::max(span, least));
    wick_voice_load(t->voice, clip, !t->no_autoplay);
    t->no_autoplay = 0;
    wick_take *k = wick_takes_current(t);
    if (k && k->has_marks) {
      wick_voice_set_region(t->voice, k->mark_in, k->mark_out, true);
      wick_voice_seek(t->voice, k->mark_in);
    } else {
      wick_voice_set_region(t->voice, 0, 1, false);
    }
    t->loading = 0;
    return;
  }
  // A clip nobody took over, such as one for a take the user has left since, still belongs to the
  // result.
  if (r->clip) {
    wick_voice_clip_destroy(r->clip);
    r->clip = nullptr;
  }
  // The load gave nothing to play. With the path kept and loading off, wick_takes_play could take
  // it for a loaded take and toggle the voice.
  if (current && t->loading) {
    t->current_path[0] = 0;
    t->loading = 0;
  }
}

void apply_results(wick_takes *t) {
  wick_takes_result *results;
  int count;
  {
    // The lock covers only the handover of the array, so the worker need not wait while results
    // are applied. The array is then owned here and freed after the loop.
    std::lock_guard<std::mutex> hold(t->lock);
    results = t->results;
    count = t->result_count;
    t->results = nullptr;
    t->result_cap = t->result_count = 0;
  }
  wick_takes_split_poll(t);
  for (int i = 0; i < count; i++) {
    wick_takes_result *r = &results[i];
    if (r->kind == WICK_TAKES_OVERVIEW) t->jobs_done++;
    int index = wick_takes_find(t, r->path);
    if (index >= 0) {
      wick_take *k = &t->takes[index];
      if (r->ok) {
        memcpy(k->overview, r->overview, sizeof k->overview);
        k->overview_ready = 1;
        k->duration = r->duration;
      } else {
        k->unplayable = 1;
      }
    }
    if (r->kind == WICK_TAKES_LOAD) apply_load(t, r);
  }
  free(results);
  if (t->jobs_done >= t->jobs_queued) t->jobs_queued = t->jobs_done = 0;
}

void step_springs(wick_takes *t, double now) {
  if (t->springs_clock <= 0) t->springs_clock = now;
  // Steps of 1/24 s, as many as are due: a clock at 10.00 with now at 10.10 steps three times and
  // ends at 10.125.
  while (t->springs_clock <= now) {
    wick_take *k = wick_takes_current(t);
    const float *levels = k && k->overview_ready ? k->overview : nullptr;
    float playhead = -1;
    if (k && t->voice && !t->loading && wick_voice_is_playing(t->voice)) playhead = wick_voice_progress(t->voice);
    wick_bar_springs_step(&t->springs, playhead, levels, t->springs_clock);
    t->springs_clock += 1.0 / 24.0;
    // After a gap of over a second the clock jumps to now, so one more step runs instead of the
    // whole backlog.
    if (now - t->springs_clock > 1.0) t->springs_clock = now;
  }
}

}  // namespace

void wick_takes_play(wick_takes *t, wick_take *take, bool autoplay) {
  if (!t || !take || !t->voice || take->kind != 1 || take->unplayable) return;
  if (strcmp(take->path, t->current_path) == 0 && !t->loading) {
    if (wick_voice_is_playing(t->voice))
      wick_voice_pause(t->voice);
    else
      wick_voice_play(t->voice);
    return;
  }
  wick_voice_stop(t->voice);
  snprintf(t->current_path, sizeof t->current_path, "%s", take->path);
  t->loading = 1;
  t->envelope_ready = 0;
  t->player.follow = 1;
  wick_bar_springs_reset(&t->springs);
  t->no_autoplay = !autoplay;
  // Without a queued job no result would ever end the loading state, so it is undone here.
  if (!wick_takes_enqueue(t, WICK_TAKES_LOAD, take, true)) {
    t->loading = 0;
    t->current_path[0] = 0;
    t->no_autoplay = 0;
  }
}

void wick_takes_play_item(wick_takes *t, wick_take *take) { wick_takes_play(t, take, true); }

void wick_takes_stop_current(wick_takes *t) {
  if (t->voice) wick_voice_stop(t->voice);
  t->current_path[0] = 0;
  t->loading = 0;
  t->no_autoplay = 0;
  wick_bar_springs_reset(&t->springs);
}

void wick_takes_drop_preview(wick_takes *t) {
  int index = t->preview_path[0] ? wick_takes_find(t, t->preview_path) : -1;
  t->preview_path[0] = 0;
  if (index < 0) return;
  if (strcmp(t->takes[index].path, t->current_path) == 0) wick_takes_stop_current(t);
  // Closes the gap: with 5 takes and index 3, one entry moves down. The path comparison above must
  // come first, as this overwrites the entry.
  memmove(&t->takes[index], &t->takes[index + 1], sizeof(wick_take) * (size_t)(t->take_count - index - 1));
  t->take_count--;
  t->local_count--;
  if (t->selected == index)
    t->selected = -1;
  else if (index < t->selected)
    t->selected--;
  t->swipe_target = 0;
  t->refilter = 1;
}

void wick_takes_preview(wick_takes *t, const char *path) {
  // Only a path that was not listed before becomes the preview, so moving on to another file never
  // removes a take that was already there.
  bool existed = wick_takes_find(t, path) >= 0;
  if (!existed) wick_takes_drop_preview(t);
  if (wick_takes_add_file(t, path, true) && !existed)
    snprintf(t->preview_path, sizeof t->preview_path, "%s", path);
}

bool wick_takes_open_path(wick_takes *t, const char *path) {
  if (!t || !t->browse_enabled || !t->folder_list || !wick_takes_is_audio_path(path)) return false;
  t->pending_preview[0] = 0;
  wick_takes_preview(t, path);
  return wick_takes_find(t, path) >= 0;
}

void wick_takes_list_selected(const wick_list_row *row, void *user) {
  wick_takes *t = (wick_takes *)user;
  if (!t || !row || row->is_folder || !wick_takes_is_audio_path(row->path.c_str())) return;
  if (row->path.size() >= sizeof t->pending_preview) return;
  memcpy(t->pending_preview, row->path.c_str(), row->path.size() + 1);
  // No clock is at hand here, so -1 asks the next tick to stamp the time. Each selection restarts
  // the wait, and running down a list previews just the row it rests on.
  t->pending_since = -1;
}

void wick_takes_list_activated(const wick_list_row *row, void *user) {
  wick_takes *t = (wick_takes *)user;
  if (!t || !row || row->is_folder) return;
  const char *path = row->path.c_str();
  if (wick_takes_is_audio_path(path)) {
    t->pending_preview[0] = 0;
    wick_takes_preview(t, path);
  } else if (t->on_open_file) {
    t->on_open_file(path, t->on_open_file_user);
  }
}

void wick_takes_tick(wick_takes *t, double now, float dt) {
  if (!t) return;
  t->dt = dt;
  t->mouse_down = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
  wick_ui_anim_tick(&t->anim);
  apply_results(t);
  if (t->marks_dirty && !wick_takes_dragging(t)) {
    t->marks_dirty = 0;
    wick_takes_save_marks(t);
  }
  if (t->folder_list && t->pending_preview[0]) {
    if (t->pending_since < 0) {
      t->pending_since = now;
    } else if (now - t->pending_since >= 0.15) {
      char path[sizeof t->pending_preview];
      memcpy(path, t->pending_preview, sizeof path);
      t->pending_preview[0] = 0;
      wick_takes_preview(t, path);
    }
  }
  if (t->voice) {
    wick_takes_tempo_tick(t);
    if (wick_clip *old = wick_voice_take_retired(t->voice)) wick_voice_clip_destroy(old);
  }
  // Covers a share of the remaining distance, 0.3 at 60 fps; the limit of 1 keeps a long frame
  // from overshooting.
  t->view.scroll += std::min(1.0f, 18.0f * dt) * (t->scroll_target - t->view.scroll);
  // The swipe spring, in steps of at most 1/120 s: at this stiffness and damping one step of a
  // 30 fps frame is unstable and the card would fly off.
  float k = t->swipe_stiffness, z = t->swipe_damping;
  for (float left = std::min(0.033f, std::max(0.0f, dt)); left > 0;) {
    float h = std::min(left, 1.0f / 120);
    float accel = -k * k * (t->swipe_pos - t->swipe_target) - 2 * z * k * t->swipe_vel;
    t->swipe_vel += accel * h;
    t->swipe_pos += t->swipe_vel * h;
    left -= h;
  }
  step_springs(t, now);
}
