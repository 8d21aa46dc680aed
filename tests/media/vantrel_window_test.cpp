// The media window on SDL's offscreen driver: its lifecycle and saved state, loading real files and
// loopback streams, the autoplay flags, the transport's input, the end and LOOP rule of a stream,
// and what happens without an audio device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "kit/audio/wick_stream.h"
#include "kit/draw/wick_hit.h"
#include "kit/draw/wick_text.h"
#include "kit/ui/wick_image.h"
#include "media/vantrel_internal.h"
#include "media/vantrel_video.h"
#include "platform/plat_video.h"
#include "test_audio.h"
#include "test_support.h"

namespace {

struct sdl_video {
  sdl_video() {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_GL_LoadLibrary(nullptr);
    wick_text_set_base_dir(WICK_SOURCE_DIR "/resources");
  }
};

class Vantrel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static sdl_video video; }
  void SetUp() override {
    v = vantrel_create(nullptr);
    ASSERT_NE(v, nullptr);
  }
  void TearDown() override { vantrel_destroy(v); }

  // Main-loop turns until done holds; false after `seconds` of wall time.
  bool turn_until(const std::function<bool()> &done, double seconds = 10) {
    double until = wick_seconds() + seconds;
    while (wick_seconds() < until) {
      SDL_PumpEvents();
      now += 0.016;
      vantrel_frame(v, now, 0.016f, true);
      if (done()) return true;
      SDL_Delay(5);
    }
    return false;
  }
  void turns(int n) {
    for (int i = 0; i < n; i++) turn_until([] { return true; });
  }
  void open_and_load(const std::string &path) {
    if (!vantrel_is_open(v)) vantrel_set_open(v, true);
    vantrel_open_media(v, path.c_str());
    turns(1);
  }
  SDL_Event event(Uint32 type) {
    SDL_Event e = {};
    e.type = type;
    Uint32 id = SDL_GetWindowID(v->win.sdl_window);
    e.key.windowID = id;  // the same offset in every window-carrying event but these two
    if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) e.button.windowID = id;
    if (type == SDL_MOUSEMOTION) e.motion.windowID = id;
    return e;
  }
  bool key(SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e = event(SDL_KEYDOWN);
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return vantrel_handle_event(v, &e);
  }
  bool click(float x, float y, bool up = true) {
    SDL_Event e = event(SDL_MOUSEBUTTONDOWN);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = (int)(x * v->win.dpi_scale);
    e.button.y = (int)(y * v->win.dpi_scale);
    bool taken = vantrel_handle_event(v, &e);
    if (up) {
      e.type = SDL_MOUSEBUTTONUP;
      vantrel_handle_event(v, &e);
    }
    return taken;
  }

  vantrel_window *v = nullptr;
  double now = 100;
  test_temp_dir dir;
};

TEST_F(Vantrel, OpenCloseOpenReusesTheWindowAndReloadsTheRequest) {
  EXPECT_FALSE(vantrel_is_open(v));
  ASSERT_TRUE(test_write_file(dir.file("notes.txt"), "hello\nworld\n"));
  open_and_load(dir.file("notes.txt"));
  ASSERT_TRUE(v->created);
  Uint32 id = SDL_GetWindowID(v->win.sdl_window);
  int w = 0, h = 0;
  SDL_GetWindowSize(v->win.sdl_window, &w, &h);
  EXPECT_EQ(w, 560);  // the default size beside a missing main window
  EXPECT_EQ(h, 360);
  EXPECT_EQ(v->kind, VANTREL_TEXT);

  vantrel_set_open(v, false);
  EXPECT_FALSE(vantrel_is_open(v));
  EXPECT_EQ(v->kind, VANTREL_NONE);  // closing closes the media...
  EXPECT_STREQ(v->requested, dir.file("notes.txt").c_str());  // ...but keeps the request
  EXPECT_EQ(v->audio.device, 0u);
  vantrel_frame(v, now, 0.016f, true);  // a closed window draws nothing
  EXPECT_EQ(v->kind, VANTREL_NONE);

  vantrel_set_open(v, true);
  EXPECT_EQ(SDL_GetWindowID(v->win.sdl_window), id);
  turns(1);
  EXPECT_EQ(v->kind, VANTREL_TEXT);
}

TEST_F(Vantrel, SavedStateAccessors) {
  struct Case {
    float in, out;
  } volumes[] = {{1.7f, 1}, {-0.2f, 0}, {0.25f, 0.25f}, {NAN, 0}};
  for (const Case &c : volumes) {
    vantrel_set_volume(v, c.in);
    EXPECT_EQ(vantrel_volume(v), c.out) << c.in;
  }
  vantrel_set_scope_mode(v, 2);
  EXPECT_EQ(vantrel_scope_mode(v), 0);
  vantrel_set_scope_mode(v, 1);
  EXPECT_EQ(vantrel_scope_mode(v), 1);  // kept for the layout even without a scope

  wick_placement unusable = {10, 10, 0, 300, false, true};
  vantrel_set_rect(v, &unusable);
  EXPECT_FALSE(v->saved_rect_set);

  vantrel_set_open(v, true);
  ASSERT_TRUE(v->created);
  wick_placement p = {40, 50, 500, 300, false, true};
  vantrel_set_rect(v, &p);  // applied to the window that already exists
  int x, y, w, h;
  SDL_GetWindowPosition(v->win.sdl_window, &x, &y);
  SDL_GetWindowSize(v->win.sdl_window, &w, &h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
  wick_placement maxed = {0, 0, 800, 600, true, true};
  vantrel_set_rect(v, &maxed);  // remembered, not applied
  SDL_GetWindowSize(v->win.sdl_window, &w, &h);
  EXPECT_EQ(w, 500);
  EXPECT_TRUE(v->saved_rect.maximized);
  turns(1);
  wick_placement got;
  vantrel_get_rect(&got, v);
  EXPECT_EQ(got.w, 500);  // the live placement while the window exists
}

TEST_F(Vantrel, LocalFilesByContent) {
  ASSERT_TRUE(test_write_file(dir.file("blob.xyz"), std::string("\x00\x01\x02\xff\xfe", 5) + std::string(2000, '\0')));
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i color=red:s=64x48 -frames:v 1", dir.file("red.png")));
  open_and_load(dir.file("blob.xyz"));
  EXPECT_EQ(v->kind, VANTREL_OTHER);
  EXPECT_EQ(v->file_size, 2005);
  EXPECT_STREQ(v->title, "blob.xyz");
  open_and_load(dir.file("missing.mp3"));
  EXPECT_EQ(v->kind, VANTREL_OTHER);  // the player refuses a file it cannot stat
  EXPECT_NE(v->player, nullptr);      // and stays
  EXPECT_FALSE(v->pause_on_load);
  open_and_load(dir.file("red.png"));
  EXPECT_EQ(v->kind, VANTREL_IMAGE);
  EXPECT_TRUE(turn_until([&] { return !wick_image_decoding(v->image); }));
  turns(3);  // drawn: the viewer's layer now lives on the window's renderer

  // A render-device reset keeps the picture's view and loads it again.
  wick_image_set_view(v->image, 2.0f, 3.0f, -4.0f);
  vantrel_render_reset(v);
  turns(1);
  EXPECT_EQ(v->kind, VANTREL_IMAGE);
  float zoom, px, py;
  wick_image_get_view(v->image, &zoom, &px, &py);
  EXPECT_EQ(zoom, 2.0f);
  EXPECT_EQ(px, 3.0f);
  EXPECT_EQ(py, -4.0f);
  EXPECT_TRUE(turn_until([&] { return !wick_image_decoding(v->image); }));
  turns(2);
  // TearDown destroys the window with the picture shown: the viewer's layer must go first.
}

TEST_F(Vantrel, LongAddressesAreKeptWholeOrRefused) {
  std::string url = "https://h/" + std::string(700, 'a') + ".mp3?sig=" + std::string(300, 'b');
  vantrel_set_open(v, true);
  vantrel_open_media(v, url.c_str());
  EXPECT_EQ(std::string(v->requested), url);
  turns(1);
  EXPECT_EQ(std::string(v->current), url);
  EXPECT_EQ(v->kind, VANTREL_STREAM);
  vantrel_open_media(v, url.c_str());  // the media shown: no reload
  EXPECT_EQ(std::string(v->current), url);

  std::string huge = "https://h/" + std::string(3000, 'c');
  vantrel_open_media(v, huge.c_str());
  EXPECT_EQ(std::string(v->requested), url);  // refused, with a message
  EXPECT_STREQ(v->notice.title, "ADDRESS TOO LONG");
}

TEST_F(Vantrel, AStaleHoldNeverSilencesARequestedAudio) {
  // An audio file that never decodes, loaded by a reopening (no autoplay): its hold stays pending.
  ASSERT_TRUE(test_write_file(dir.file("broken.wav"), "RIFF not really a wave file"));
  test_wav_layout tone;
  std::string samples;
  for (int i = 0; i < 48000; i++) samples += test_le16((i / 24) % 2 ? 8000 : -8000);
  ASSERT_TRUE(test_write_file(dir.file("tone.wav"), test_wav_build(tone, samples)));
  open_and_load(dir.file("broken.wav"));
  vantrel_set_open(v, false);
  vantrel_set_open(v, true);
  turns(5);
  EXPECT_EQ(v->kind, VANTREL_AUDIO);
  EXPECT_TRUE(v->pause_on_load);
  EXPECT_FALSE(wick_voice_is_playing(&v->voice));

  vantrel_open_media(v, dir.file("tone.wav").c_str());
  turns(1);
  EXPECT_FALSE(v->pause_on_load);
  ASSERT_TRUE(turn_until([&] { return wick_voice_is_playing(&v->voice); }));
  turns(5);
  EXPECT_TRUE(wick_voice_is_playing(&v->voice));

  // Reopening loads it again paused at 0.
  vantrel_set_open(v, false);
  EXPECT_FALSE(wick_voice_has_clip(&v->voice));  // closing frees the clips before the device
  vantrel_set_open(v, true);
  turns(1);
  EXPECT_TRUE(v->pause_on_load);
  ASSERT_TRUE(turn_until([&] { return !v->pause_on_load; }));
  EXPECT_FALSE(wick_voice_is_playing(&v->voice));
}

TEST_F(Vantrel, EventsOfItsOwnWindowOnly) {
  ASSERT_TRUE(test_write_file(dir.file("notes.txt"), "text\n"));
  SDL_Event other = {};
  other.type = SDL_KEYDOWN;
  other.key.windowID = 9999;
  EXPECT_FALSE(vantrel_handle_event(v, &other));  // not open
  open_and_load(dir.file("notes.txt"));
  EXPECT_FALSE(vantrel_handle_event(v, &other));

  SDL_Event text = event(SDL_TEXTINPUT);
  text.text.windowID = SDL_GetWindowID(v->win.sdl_window);
  std::strcpy(text.text.text, "x");
  EXPECT_TRUE(vantrel_handle_event(v, &text));  // typed text never reaches the page
  SDL_Event drop = event(SDL_DROPFILE);
  EXPECT_FALSE(vantrel_handle_event(v, &drop));

  v->continue_play = true;
  EXPECT_TRUE(key(SDLK_s, KMOD_LSHIFT));  // Shift+S stops too
  EXPECT_FALSE(v->continue_play);
  EXPECT_TRUE(key(SDLK_i, KMOD_LCTRL));
  EXPECT_TRUE(v->details_open);
  SDL_Event repeat = event(SDL_KEYDOWN);
  repeat.key.keysym.sym = SDLK_i;
  repeat.key.keysym.mod = KMOD_LCTRL;
  repeat.key.repeat = 1;
  EXPECT_TRUE(vantrel_handle_event(v, &repeat));
  EXPECT_TRUE(v->details_open);  // a held key does not toggle again
  turns(1);
  EXPECT_EQ(v->details_slide, 1.0f);  // reduce motion: the pane jumps
  EXPECT_EQ(wick_hit_current_slot(), 0);  // the browser's frames get the default slot back

  EXPECT_TRUE(key(SDLK_ESCAPE));
  EXPECT_FALSE(vantrel_is_open(v));
}

struct served_tone {
  test_temp_dir root;
  test_media_server *server = nullptr;
  explicit served_tone(double seconds) {
    std::string samples;
    for (int i = 0; i < (int)(48000 * seconds); i++) samples += test_le16((i / 50) % 2 ? 6000 : -6000);
    test_write_file(root.file("tone.wav"), test_wav_build(test_wav_layout{}, samples));
    server = new test_media_server(root.path, "-", "-", "");
  }
  ~served_tone() { delete server; }
  std::string url() const { return server->url("tone.wav"); }
};

TEST_F(Vantrel, StreamTransportInputAndEnd) {
  served_tone tone(0.6);
  ASSERT_GT(tone.server->port, 0);
  open_and_load(tone.url());
  ASSERT_EQ(v->kind, VANTREL_STREAM);
  ASSERT_NE(vantrel_stream(v), nullptr);
  ASSERT_TRUE(turn_until([&] { return wick_stream_state(vantrel_stream(v)) == WICK_STREAM_PLAYING; }));
  ASSERT_GT(v->play_rect.w, 0);
  EXPECT_GE(v->progress_rect.w, 20);
  // Without LOOP the end pauses the stream at ENDED.
  ASSERT_TRUE(turn_until([&] { return wick_stream_state(vantrel_stream(v)) == WICK_STREAM_ENDED; }));
  turns(1);
  EXPECT_FALSE(wick_stream_is_playing(vantrel_stream(v)));
  EXPECT_TRUE(v->stream_end_seen);

  // The transport's presses: play, the progress bar (clamped past its end), LOOP.
  struct Case {
    const char *what;
    std::function<wick_rect()> rect;
    float fx;
    std::function<bool()> check;
  } cases[] = {
      {"play", [&] { return v->play_rect; }, 0.5f, [&] { return wick_stream_is_playing(vantrel_stream(v)); }},
      {"pause", [&] { return v->play_rect; }, 0.5f, [&] { return !wick_stream_is_playing(vantrel_stream(v)); }},
      {"loop", [&] { return v->loop_rect; }, 0.5f, [&] { return v->loop && v->voice.repeat.load() != 0; }},
      {"seek", [&] { return v->progress_rect; }, 0.5f, [&] { return !v->seeking; }},
  };
  for (const Case &c : cases) {
    wick_rect r = c.rect();
    EXPECT_TRUE(click(r.x + r.w * c.fx, r.y + r.h / 2));
    EXPECT_TRUE(c.check()) << c.what;
    turns(1);
  }
  wick_rect bar = v->progress_rect;
  EXPECT_TRUE(click(bar.x + bar.w * 0.5f, bar.y + bar.h / 2, false));
  EXPECT_TRUE(v->seeking);
  turns(1);  // the first frame with the button up ends the drag
  EXPECT_FALSE(v->seeking);

  // With LOOP the end starts the stream over.
  vantrel_seek(v, 0);
  wick_stream_play(vantrel_stream(v));
  ASSERT_TRUE(turn_until([&] { return wick_stream_state(vantrel_stream(v)) == WICK_STREAM_ENDED; }));
  ASSERT_TRUE(turn_until([&] { return wick_stream_state(vantrel_stream(v)) == WICK_STREAM_PLAYING; }));
  EXPECT_TRUE(wick_stream_is_playing(vantrel_stream(v)));

  EXPECT_TRUE(key(SDLK_s));
  EXPECT_FALSE(wick_stream_is_playing(vantrel_stream(v)));
}

TEST_F(Vantrel, VideoPlaysEndsStoppedAndLoops) {
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 1 "
                          "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest",
                          dir.file("clip.mp4")));
  open_and_load(dir.file("clip.mp4"));
  ASSERT_EQ(v->kind, VANTREL_VIDEO);
  ASSERT_NE(v->video.load(), nullptr) << v->video_error;
  ASSERT_TRUE(vantrel_has_transport(v));
  ASSERT_TRUE(turn_until([&] { return vantrel_mfplay_state(v) == PLAT_VIDEO_PLAYING && v->video_tex; }));
  EXPECT_NEAR(vantrel_mfplay_time(v, true), 1.0, 0.1);
  // Without LOOP the end gives STOPPED, and the play glyph shows again.
  ASSERT_TRUE(turn_until([&] { return !v->video_playing; }));
  EXPECT_EQ(vantrel_mfplay_state(v), PLAT_VIDEO_STOPPED);

  // With LOOP it starts over at its end.
  vantrel_flip_loop(v);
  EXPECT_TRUE(key(SDLK_SPACE));
  EXPECT_TRUE(v->video_playing);
  ASSERT_TRUE(turn_until([&] { return vantrel_mfplay_time(v, false) > 0.7; }));
  ASSERT_TRUE(turn_until([&] { return vantrel_mfplay_time(v, false) < 0.3 && v->video_started; }));
  EXPECT_TRUE(v->video_playing);

  // s pauses at 0, and a second s leaves it paused.
  EXPECT_TRUE(key(SDLK_s));
  EXPECT_FALSE(v->video_playing);
  EXPECT_TRUE(key(SDLK_s));
  turns(5);
  EXPECT_NE(vantrel_mfplay_state(v), PLAT_VIDEO_PLAYING);
  EXPECT_LT(vantrel_mfplay_time(v, false), 0.1);

  // The same path again restarts it.
  vantrel_open_media(v, dir.file("clip.mp4").c_str());
  EXPECT_TRUE(v->video_playing);
  EXPECT_TRUE(turn_until([&] { return vantrel_mfplay_state(v) == PLAT_VIDEO_PLAYING; }));
}

TEST_F(Vantrel, AFileNoPlayerTakesSaysCantPlay) {
  ASSERT_TRUE(test_write_file(dir.file("fake.mkv"), std::string(4000, 'x')));
  open_and_load(dir.file("fake.mkv"));
  EXPECT_EQ(v->kind, VANTREL_VIDEO);
  // Refused at once, or (by the fallback player) failed once it tried: CAN'T PLAY either way.
  EXPECT_TRUE(turn_until([&] { return v->video.load() == nullptr; }));
  EXPECT_FALSE(vantrel_has_transport(v));
  EXPECT_STRNE(v->video_error, "");
}

// Swaps SDL's audio driver for the life of the object (the subsystem restarts on the next open).
struct audio_driver {
  std::string keep;
  bool had = false;
  audio_driver(const char *name, const std::string &file = "") {
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    const char *was = std::getenv("SDL_AUDIODRIVER");
    had = was != nullptr;
    keep = was ? was : "";
    setenv("SDL_AUDIODRIVER", name, 1);
    if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);
  }
  ~audio_driver() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (had) setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
  }
};

float peak_of(const std::string &raw) {
  float peak = 0;
  for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
    float f;
    std::memcpy(&f, raw.data() + i, 4);
    peak = std::max(peak, std::fabs(f));
  }
  return peak;
}

TEST_F(Vantrel, AVideosSoundIsMixedIntoTheDevice) {
  ASSERT_TRUE(test_ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 -t 1 "
                          "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest",
                          dir.file("clip.mp4")));
  audio_driver disk("disk", dir.file("mix.raw"));
  open_and_load(dir.file("clip.mp4"));
  ASSERT_NE(v->video.load(), nullptr) << v->video_error;
  ASSERT_NE(v->audio.device, 0u);
  ASSERT_TRUE(turn_until([&] { return !v->video_playing; }));
  vantrel_set_open(v, false);
  float peak = peak_of(test_read_file(dir.file("mix.raw")));
  EXPECT_GT(peak, 0.05);  // the tone (0.125 at the source) arrives, and nothing louder
  EXPECT_LT(peak, 0.2);
}

TEST_F(Vantrel, AStreamIsHeardThroughTheDevice) {
  served_tone tone(0.5);
  ASSERT_GT(tone.server->port, 0);
  audio_driver disk("disk", dir.file("mix.raw"));
  open_and_load(tone.url());
  ASSERT_NE(v->audio.device, 0u);
  ASSERT_TRUE(turn_until([&] { return wick_stream_state(vantrel_stream(v)) == WICK_STREAM_ENDED; }));
  vantrel_set_open(v, false);  // closes the device, which flushes the file
  EXPECT_NEAR(peak_of(test_read_file(dir.file("mix.raw"))), 6000 / 32768.0, 0.02);
}

TEST_F(Vantrel, AStreamWithoutADeviceStillAdvances) {
  served_tone tone(0.5);
  ASSERT_GT(tone.server->port, 0);
  audio_driver none("no-such-driver");
  open_and_load(tone.url());
  ASSERT_EQ(v->audio.device, 0u);
  ASSERT_NE(vantrel_stream(v), nullptr);
  EXPECT_STREQ(v->notice.title, "NO SOUND DEVICE");
  // It plays silently to its end rather than waiting in BUFFERING for a mixer that never runs.
  EXPECT_TRUE(turn_until([&] { return wick_stream_state(vantrel_stream(v)) == WICK_STREAM_ENDED; }));
  EXPECT_GT(wick_stream_position(vantrel_stream(v)), 0.4);
  vantrel_set_open(v, false);
}

}  // namespace
