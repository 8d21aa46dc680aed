// The fallback player: libvlc, loaded at run time by its soname only (never a bare search for a
// file name), drawing through its memory callbacks into the shared pictures and sending its sound
// through its audio callbacks into the shared ring. Only the calls below are used; their C API is
// declared here so nothing of libvlc is needed to build.
#include <SDL.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/plat_video_impl.h"

namespace {

struct vlc_instance;
struct vlc_media;
struct vlc_player;

// libvlc_state_t
enum { VLC_PAUSED = 4, VLC_STOPPED = 5, VLC_ENDED = 6, VLC_ERROR = 7 };

// What this returns comes back as the picture argument of the unlock and display callbacks.
typedef void *(*vlc_lock_cb)(void *opaque, void **planes);
typedef void (*vlc_unlock_cb)(void *opaque, void *picture, void *const *planes);
typedef void (*vlc_display_cb)(void *opaque, void *picture);
typedef unsigned (*vlc_setup_cb)(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                                 unsigned *lines);
typedef void (*vlc_cleanup_cb)(void *opaque);
typedef void (*vlc_play_cb)(void *data, const void *samples, unsigned count, int64_t pts);
typedef void (*vlc_time_cb)(void *data, int64_t pts);
typedef void (*vlc_drain_cb)(void *data);
struct vlc_events;
// Only the leading fields are declared, so an event may be handled only through libvlc's pointer,
// never copied or created here.
struct vlc_event {
  int type;
  void *obj;
};
typedef void (*vlc_event_cb)(const vlc_event *event, void *data);
constexpr int kVlcEncounteredError = 0x10A;  // libvlc_MediaPlayerEncounteredError

// Filled once by load_library and only read afterwards. The second group may stay null even when
// the library is usable, so each of those pointers is tested before its call.
struct vlc_api {
  void *lib = nullptr;
  // Required.
  vlc_instance *(*new_instance)(int, const char *const *) = nullptr;
  void (*release)(vlc_instance *) = nullptr;
  vlc_media *(*media_new_path)(vlc_instance *, const char *) = nullptr;
  void (*media_release)(vlc_media *) = nullptr;
  vlc_player *(*player_new_from_media)(vlc_media *) = nullptr;
  void (*player_release)(vlc_player *) = nullptr;
  int (*play)(vlc_player *) = nullptr;
  void (*set_pause)(vlc_player *, int) = nullptr;
  int (*get_state)(vlc_player *) = nullptr;
  void (*video_set_callbacks)(vlc_player *, vlc_lock_cb, vlc_unlock_cb, vlc_display_cb, void *) = nullptr;
  void (*video_set_format_callbacks)(vlc_player *, vlc_setup_cb, vlc_cleanup_cb) = nullptr;
  // Used when present.
  vlc_media *(*media_new_location)(vlc_instance *, const char *) = nullptr;
  void (*stop)(vlc_player *) = nullptr;
  int64_t (*get_time)(vlc_player *) = nullptr;
  int64_t (*get_length)(vlc_player *) = nullptr;
  void (*set_time)(vlc_player *, int64_t) = nullptr;
  void (*audio_set_callbacks)(vlc_player *, vlc_play_cb, vlc_time_cb, vlc_time_cb, vlc_time_cb, vlc_drain_cb,
                              void *) = nullptr;
  void (*audio_set_format)(vlc_player *, const char *, unsigned, unsigned) = nullptr;
  void (*video_set_mouse_input)(vlc_player *, unsigned) = nullptr;
  void (*video_set_key_input)(vlc_player *, unsigned) = nullptr;
  vlc_events *(*event_manager)(vlc_player *) = nullptr;
  int (*event_attach)(vlc_events *, int, vlc_event_cb, void *) = nullptr;
};

// Guards g_soname alone; the table and g_usable are published by g_load_once.
std::mutex g_soname_lock;
std::string g_soname = "libvlc.so.5";
std::once_flag g_load_once;
vlc_api g_api;
bool g_usable = false;

// The field's own type gives the cast, so a field declared with the wrong signature would compile
// and fail only when called. A missing symbol leaves null.
template <typename F>
void resolve(void *lib, F *fn, const char *name) {
  *fn = (F)dlsym(lib, name);
}

void load_library(void) {
  std::string soname;
  {
    // The name is copied so that the lock is not held through dlopen, which can take long and runs
    // the library's initialisers.
    std::lock_guard<std::mutex> hold(g_soname_lock);
    soname = g_soname;
  }
  // RTLD_NOW makes unresolved function symbols fail here instead of in the middle of playback;
  // RTLD_LOCAL keeps libvlc's symbols from serving libraries loaded later.
  void *lib = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  vlc_api &a = g_api;
  resolve(lib, &a.new_instance, "libvlc_new");
  resolve(lib, &a.release, "libvlc_release");
  resolve(lib, &a.media_new_path, "libvlc_media_new_path");
  resolve(lib, &a.media_release, "libvlc_media_release");
  resolve(lib, &a.player_new_from_media, "libvlc_media_player_new_from_media");
  resolve(lib, &a.player_release, "libvlc_media_player_release");
  resolve(lib, &a.play, "libvlc_media_player_play");
  resolve(lib, &a.set_pause, "libvlc_media_player_set_pause");
  resolve(lib, &a.get_state, "libvlc_media_player_get_state");
  resolve(lib, &a.video_set_callbacks, "libvlc_video_set_callbacks");
  resolve(lib, &a.video_set_format_callbacks, "libvlc_video_set_format_callbacks");
  resolve(lib, &a.media_new_location, "libvlc_media_new_location");
  resolve(lib, &a.stop, "libvlc_media_player_stop");
  resolve(lib, &a.get_time, "libvlc_media_player_get_time");
  resolve(lib, &a.get_length, "libvlc_media_player_get_length");
  resolve(lib, &a.set_time, "libvlc_media_player_set_time");
  resolve(lib, &a.audio_set_callbacks, "libvlc_audio_set_callbacks");
  resolve(lib, &a.audio_set_format, "libvlc_audio_set_format");
  resolve(lib, &a.video_set_mouse_input, "libvlc_video_set_mouse_input");
  resolve(lib, &a.video_set_key_input, "libvlc_video_set_key_input");
  resolve(lib, &a.event_manager, "libvlc_media_player_event_manager");
  resolve(lib, &a.event_attach, "libvlc_event_attach");
  bool required = a.new_instance && a.release && a.media_new_path && a.media_release && a.player_new_from_media &&
                  a.player_release && a.play && a.set_pause && a.get_state && a.video_set_callbacks &&
                  a.video_set_format_callbacks;
  // The whole table is cleared after dlclose, since the pointers that did resolve would now lead
  // into an unloaded library.
  if (!required) {
    dlclose(lib);
    g_api = vlc_api{};
    return;
  }
  a.lib = lib;
  g_usable = true;
}


}  // namespace

// Its address is handed to libvlc as the callbacks' data, so it must neither move nor be freed
// while the player can still call back. The flags are atomic because libvlc's threads and the
// callers' threads share them.
struct plat_video_vlc {
  plat_video *owner = nullptr;
  vlc_instance *instance = nullptr;
  vlc_player *player = nullptr;
  std::atomic<bool> stopped{false};  // our stop: libvlc is paused at 0, the state reads STOPPED
  std::atomic<bool> paused{false};   // asked to pause (libvlc gets there a moment later)
  // Asked to play, and libvlc's state is still the one it had then (-1: not asked).
  std::atomic<int> stale_state{0};
  std::atomic<int> width{0}, height{0};
  // Sized by on_setup before any drawing, and copied out by on_display because libvlc draws the
  // next picture into the same memory.
  std::vector<uint8_t> work;  // the picture libvlc draws into
  std::atomic<bool> flush_audio{false};
  std::atomic<bool> failed{false};  // libvlc said it met an error (its error state can pass unseen)
};

// Takes effect only before the first plat_video_vlc_available call, because the library is loaded
// once. Null or empty brings back the default name.
void plat_video_vlc_set_soname(const char *soname) {
  std::lock_guard<std::mutex> hold(g_soname_lock);
  g_soname = soname && *soname ? soname : "libvlc.so.5";
}

// Callers arriving together wait for the one load. A failed load is remembered too and never tried
// again in this process.
bool plat_video_vlc_available(void) {
  std::call_once(g_load_once, load_library);
  return g_usable;
}

// ---- libvlc's callbacks (its own threads) ----

static unsigned on_setup(void **opaque, char *chroma, unsigned *width, unsigned *height, unsigned *pitches,
                         unsigned *lines) {
  // Here opaque points at the pointer given to video_set_callbacks, hence one more dereference
  // than in the other callbacks.
  plat_video_vlc *p = (plat_video_vlc *)*opaque;
  memcpy(chroma, "RV32", 4);  // 32-bit BGRX in memory
  // Returning 0 refuses the format. The bound also keeps the sizes below in range: the largest
  // picture, 16384 by 16384, takes 1 GiB.
  if (*width == 0 || *height == 0 || *width > 16384 || *height > 16384) return 0;
  // A 1920 by 1080 picture gets a pitch of 7680 bytes and 1080 lines, so work holds 8294400 bytes.
  pitches[0] = *width * 4;
  lines[0] = *height;
  p->work.assign((size_t)pitches[0] * lines[0], 0);
  p->width.store((int)*width);
  p->height.store((int)*height);
  return 1;
}

static void on_cleanup(void *) {}

// There is a single buffer, so no picture needs identifying and null is returned; on_display
// ignores that argument.
static void *on_lock(void *opaque, void **planes) {
  plat_video_vlc *p = (plat_video_vlc *)opaque;
  planes[0] = p->work.data();
  return nullptr;
}

static void on_unlock(void *, void *, void *const *) {}

static void on_display(void *opaque, void *) {
  plat_video_vlc *p = (plat_video_vlc *)opaque;
  // Reusing a spare lets the assign below keep the old allocation when it is large enough.
  plat_video_picture pic = plat_video_frames_blank(&p->owner->frames);
  pic.w = p->width.load();
  pic.h = p->height.load();
  pic.pitch = pic.w * 4;
  pic.pixels.assign(p->work.begin(), p->work.end());
  // Seeks do not start a new generation in this player, so whoever uploads these pictures must ask
  // for serial 0.
  pic.serial = 0;
  // Never waits for room, so a UI that stops drawing cannot block libvlc's display thread; libvlc
  // has already timed the picture.
  plat_video_frames_put_latest(&p->owner->frames, std::move(pic));
}

// True when the audio callback asked for sound within the last 250 ms. A last of 0 means it has
// never asked.
static bool pulled(const plat_video *v) {
  int64_t last = v->last_pull_ns.load();
  return last != 0 && plat_video_now_ns() - last < 250000000;
}

static void on_audio(void *data, const void *samples, unsigned count, int64_t) {
  plat_video_vlc *p = (plat_video_vlc *)data;
  plat_video *v = p->owner;
  // The skip is done here because only the ring's writer may move drop. Dropping to the write
  // position discards all that still waits, so the new sound has the whole ring.
  if (p->flush_audio.exchange(false)) plat_video_ring_drop_to(&v->ring, v->ring.write.load());
  const float *s = (const float *)samples;
  // libvlc hands sound over when it is due; a full ring waits briefly for the callback, never long.
  for (int tries = 0; count > 0 && tries < 50; tries++) {
    // count is in stereo frames, so the source advances two floats for each frame written.
    uint64_t n = plat_video_ring_write(&v->ring, s, count);
    s += n * 2;
    count -= (unsigned)n;
    // Without a reader no room will appear, so the rest is discarded at once. With one, the loop
    // sleeps at most 50 times 2 ms, about 100 ms, before giving up what is left.
    if (count == 0 || !pulled(v)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Only raises a flag; the next on_audio does the skip before it writes.
static void on_audio_flush(void *data, int64_t) { ((plat_video_vlc *)data)->flush_audio.store(true); }
// Serves as both the pause and the resume callback; sound already in the ring stays there.
static void on_audio_time(void *, int64_t) {}
static void on_audio_drain(void *) {}
// Stays set until the next play, so plat_video_vlc_refresh sees the error however late it runs.
static void on_error(const vlc_event *, void *data) { ((plat_video_vlc *)data)->failed.store(true); }

// ---- opening and closing ----

void plat_video_vlc_close(plat_video_vlc *p) {
  // Also used by a failed open, so the player, or the instance too, may still be null.
  if (!p) return;
  if (p->player) {
    if (g_api.stop) g_api.stop(p->player);  // joins libvlc's threads: no callback runs after this
    g_api.player_release(p->player);
  }
  // The player goes before the instance it was made from, and p goes last because the callbacks
  // use it.
  if (p->instance) g_api.release(p->instance);
  delete p;
}

plat_video_vlc *plat_video_vlc_open(plat_video *v, const char *path, const plat_video_options *o, char *err,
                                    size_t err_cap) {
  if (!plat_video_vlc_available()) {
    plat_video_copy_error(err, err_cap, "libvlc is not available");
    return nullptr;
  }
  bool url = (o && o->remote) || plat_video_is_url(path);
  if (url && !plat_video_is_http_url(path)) {
    plat_video_copy_error(err, err_cap, "only http and https addresses are played");
    return nullptr;
  }
  if (url && !g_api.media_new_location) {
    plat_video_copy_error(err, err_cap, "this libvlc cannot open addresses");
    return nullptr;
  }
  struct stat st;
  // Directories, pipes and devices are turned away before libvlc sees them.
  if (!url && (stat(path, &st) != 0 || !S_ISREG(st.st_mode))) {
    plat_video_copy_error(err, err_cap, "not a readable file");
    return nullptr;
  }
  plat_video_vlc *p = new plat_video_vlc;
  p->owner = v;
  const char *args[] = {"--quiet", "--no-video-title-show", "--no-osd"};
  p->instance = g_api.new_instance(3, args);
  // A missing instance leaves media and player null as well, so all three failures end in the one
  // check below.
  vlc_media *media = nullptr;
  if (p->instance) media = url ? g_api.media_new_location(p->instance, path) : g_api.media_new_path(p->instance, path);
  if (media) {
    p->player = g_api.player_new_from_media(media);
    // The player holds its own reference to the media, so ours can go whether or not the player
    // was made.
    g_api.media_release(media);
  }
  if (!p->player) {
    plat_video_copy_error(err, err_cap, "libvlc cannot make a player");
    plat_video_vlc_close(p);
    return nullptr;
  }
  v->frames.sdl_format = SDL_PIXELFORMAT_RGB888;  // RV32: B, G, R, X bytes
  // 16384 frames, about 341 ms at a mix rate of 48000. The ring must have its size before play,
  // since on_audio may run from then on.
  plat_video_ring_init(&v->ring, 1 << 14);
  // All callbacks and formats are set before play, as libvlc reads them when it starts its
  // outputs.
  g_api.video_set_format_callbacks(p->player, on_setup, on_cleanup);
  g_api.video_set_callbacks(p->player, on_lock, on_unlock, on_display, p);
  // Both calls are needed: the callbacks alone would not fix the layout the ring expects,
  // interleaved float stereo at the mixer's rate.
  if (g_api.audio_set_callbacks && g_api.audio_set_format) {
    g_api.audio_set_callbacks(p->player, on_audio, on_audio_time, on_audio_time, on_audio_flush, on_audio_drain, p);
    g_api.audio_set_format(p->player, "FL32", (unsigned)v->mix_rate, 2);
  }
  if (g_api.event_manager && g_api.event_attach) {
    vlc_events *events = g_api.event_manager(p->player);
    if (events) g_api.event_attach(events, kVlcEncounteredError, on_error, p);
  }
  if (g_api.video_set_mouse_input) g_api.video_set_mouse_input(p->player, 0);
  if (g_api.video_set_key_input) g_api.video_set_key_input(p->player, 0);
  if (g_api.play(p->player) != 0) {
    plat_video_copy_error(err, err_cap, "libvlc cannot play it");
    plat_video_vlc_close(p);
    return nullptr;
  }
  v->state.store(PLAT_VIDEO_PLAYING);
  return p;
}

// ---- transport ----

void plat_video_vlc_refresh(plat_video *v) {
  plat_video_vlc *p = v->vlc;
  // Once the state is shutdown, a refresh must not bring it back to life.
  if (!p || v->state.load() == PLAT_VIDEO_SHUTDOWN) return;
  int s = g_api.get_state(p->player);
  if (s == VLC_ERROR || p->failed.load()) v->error.store(1);
  // The first state that differs from the remembered one shows that libvlc has acted on the play
  // request. This must come before starting is computed.
  if (s != p->stale_state.load()) p->stale_state.store(-1);
  bool ended = s == VLC_STOPPED || s == VLC_ENDED || s == VLC_ERROR;
  // Replaying an ended video: play stores 5 after the stop, and while 5 is still read the video
  // counts as starting, not ended. Once another state has been seen the mark is -1, and a later 6
  // means a real end.
  bool starting = p->stale_state.load() >= 0;
  int state;
  // Errors count as stopped even while starting, and our own stop outranks a pause.
  if (p->stopped.load() || (ended && !starting) || s == VLC_ERROR || p->failed.load()) state = PLAT_VIDEO_STOPPED;
  else if (p->paused.load()) state = PLAT_VIDEO_PAUSED;
  else state = PLAT_VIDEO_PLAYING;  // opening and buffering count as playing, as asked
  v->state.store(state);
}

void plat_video_vlc_play(plat_video *v) {
  plat_video_vlc *p = v->vlc;
  // Read before anything is changed, because it decides which kind of restart is needed.
  int s = g_api.get_state(p->player);
  p->paused.store(false);
  p->failed.store(false);
  v->error.store(0);
  // After our own stop libvlc is merely paused, so it is resumed. The time is set to 0 again
  // because a seek made while stopped may have moved it.
  if (p->stopped.exchange(false)) {
    if (g_api.set_time) g_api.set_time(p->player, 0);
    g_api.set_pause(p->player, 0);
  } else if (s == VLC_ENDED || s == VLC_STOPPED || s == VLC_ERROR) {
    if (g_api.stop) g_api.stop(p->player);  // an ended player starts again from the beginning
    // Remembered before play is called, so that refresh does not take the old stopped state for a
    // new end.
    p->stale_state.store(g_api.get_state(p->player));
    g_api.play(p->player);
  } else {
    g_api.set_pause(p->player, 0);
  }
  v->state.store(PLAT_VIDEO_PLAYING);
}

// set_pause, never libvlc's pause: that one toggles, and would start a paused video.
void plat_video_vlc_pause(plat_video *v) {
  // A stopped video stays stopped; pausing it would otherwise show it as paused.
  if (v->vlc->stopped.load()) return;
  g_api.set_pause(v->vlc->player, 1);
  v->vlc->paused.store(true);
  v->state.store(PLAT_VIDEO_PAUSED);
}

// Keeps the libvlc player loaded, paused at the start, so that play can resume it without opening
// the media again.
void plat_video_vlc_stop(plat_video *v) {
  plat_video_vlc *p = v->vlc;
  g_api.set_pause(p->player, 1);
  if (g_api.set_time) g_api.set_time(p->player, 0);
  p->stopped.store(true);
  p->paused.store(false);
  v->state.store(PLAT_VIDEO_STOPPED);
}

bool plat_video_vlc_seek(plat_video *v, double seconds) {
  // Written as a negated comparison so that NaN is refused along with negative times.
  if (!g_api.set_time || !(seconds >= 0)) return false;
  // libvlc counts in milliseconds: 2.5 seconds becomes 2500. True means the seek was requested,
  // not that it has finished.
  g_api.set_time(v->vlc->player, (int64_t)(seconds * 1000));
  return true;
}

double plat_video_vlc_duration(const plat_video *v) {
  if (!g_api.get_length) return 0;
  int64_t ms = g_api.get_length(v->vlc->player);
  // libvlc gives -1 while the length is unknown, which is reported as 0.
  return ms > 0 ? (double)ms / 1000 : 0;
}

double plat_video_vlc_position(const plat_video *v) {
  // While stopped the answer is 0 whatever libvlc says, as its own time may not have caught up
  // with the stop yet.
  if (!g_api.get_time || v->vlc->stopped.load()) return 0;
  int64_t ms = g_api.get_time(v->vlc->player);
  return ms > 0 ? (double)ms / 1000 : 0;
}

bool plat_video_vlc_size(const plat_video *v, int *w, int *h) {
  // Both are 0 until on_setup accepts a format. They are written out even then, and false says
  // they are not usable yet.
  int pw = v->vlc->width.load(), ph = v->vlc->height.load();
  if (w) *w = pw;
  if (h) *h = ph;
  return pw > 0 && ph > 0;
}
