// Local audio files: the single-file takes player on the window's voice, or, where no takes player
// can be made, the file decoded on a thread of its own and handed to the voice.
#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "kit/audio/wick_decode.h"
#include "kit/files/wick_takes.h"
#include "media/vantrel_internal.h"

struct vantrel_audio_fallback {
  std::thread worker;
  std::string path;
  std::atomic<int32_t> done{0};
  int32_t cancel = 0;  // read atomically by the decoder
  int code = 0;
  wick_clip *clip = nullptr;
  char message[64] = {};
  bool handed = false;  // the clip went to the voice
  bool autoplay = false;
};

static void decode_job(vantrel_audio_fallback *f) {
  f->code = wick_audio_decode(f->path.c_str(), f->clip, &f->cancel, f->message, sizeof f->message);
  f->done.store(1);
}

static bool start_fallback(vantrel_window *v) {
  vantrel_audio_fallback *f = new (std::nothrow) vantrel_audio_fallback();
  if (!f) return false;
  f->clip = wick_voice_clip_new();
  if (!f->clip) {
    delete f;
    return false;
  }
  f->path = v->current;
  try {
    f->worker = std::thread(decode_job, f);
  } catch (...) {
    wick_voice_clip_destroy(f->clip);
    delete f;
    return false;
  }
  v->fallback = f;
  return true;
}

bool vantrel_start_local_audio(vantrel_window *v) {
  vantrel_open_audio(v);
  wick_voice_set_gain(&v->voice, v->volume);
  v->player = wick_takes_create();
  if (!v->player) return start_fallback(v);
  return true;
}

void vantrel_fallback_free(vantrel_window *v) {
  vantrel_audio_fallback *f = v->fallback;
  if (!f) return;
  __atomic_store_n(&f->cancel, 1, __ATOMIC_RELAXED);
  if (f->worker.joinable()) f->worker.join();
  if (!f->handed) wick_voice_clip_destroy(f->clip);
  delete f;
  v->fallback = nullptr;
}

bool vantrel_fallback_active(const vantrel_window *v) {
  return v->fallback && v->fallback->handed && v->fallback->code == 0;
}

const char *vantrel_fallback_error(const vantrel_window *v) {
  return v->fallback && v->fallback->done.load() && v->fallback->code != 0 ? v->fallback->message : nullptr;
}

void vantrel_fallback_poll(vantrel_window *v) {
  vantrel_audio_fallback *f = v->fallback;
  if (!f || f->handed || !f->done.load()) return;
  if (f->worker.joinable()) f->worker.join();
  if (f->code != 0) {
    // As with a file the player refuses: the window shows its size, and says why.
    v->kind = VANTREL_OTHER;
    v->pause_on_load = false;
    vantrel_say(v, f->message[0] ? f->message : "COULDN'T READ THAT FILE", v->title);
    wick_voice_clip_destroy(f->clip);
    f->clip = nullptr;
    f->handed = true;  // nothing more to hand
    return;
  }
  f->handed = true;
  wick_voice_load(&v->voice, f->clip, true);
  f->clip = nullptr;
  wick_win_invalidate(&v->win);
}
