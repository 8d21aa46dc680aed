// The audio engine beside its references, in one run: decoding a 10-minute mp3 and flac against the
// ffmpeg tool writing f32le to /dev/null; the FFT against FFTW's estimate plan; the voice render's cost
// per frame and worst callback; tempo of a click track against `aubio tempo`.
// Fixtures are made by the ffmpeg tool into a temporary folder on first use.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/audio/wick_decode.h"
#include "kit/audio/wick_fft.h"
#include "kit/audio/wick_tempo.h"
#include "kit/audio/wick_voice.h"

namespace {

std::string fixture(const char *name, const char *args) {
  // Runs once per process, so all fixtures of a run share one new folder and none is carried over
  // from an earlier run.
  static std::string dir = [] {
    char tmpl[] = "/tmp/wick-audio-bench-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  std::string path = dir + "/" + name;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    fclose(f);
    return path;
  }
  // The arguments precede the output path because ffmpeg applies options to the file that follows
  // them. Without -nostdin the tool would read the terminal.
  std::string cmd = "ffmpeg -nostdin -loglevel error -y " + std::string(args) + " '" + path + "'";
  if (system(cmd.c_str()) != 0) return "";
  return path;
}

// The trailing space separates this from the codec options that music_file appends.
const char *kTenMinutes = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 -ac 2 ";

std::string music_file(int kind) {
  return kind == 0 ? fixture("ten.mp3", (std::string(kTenMinutes) + "-c:a libmp3lame -b:a 192k").c_str())
                   : fixture("ten.flac", (std::string(kTenMinutes) + "-c:a flac").c_str());
}

// The fixture is made before the loop, so encoding it is not timed. Freeing the clip is timed, and
// it keeps iterations from piling up whole decoded files.
void BM_DecodeKit(benchmark::State &state) {
  std::string path = music_file((int)state.range(0));
  if (path.empty()) return state.SkipWithError("no ffmpeg tool");
  for (auto _ : state) {
    wick_clip clip = {};
    if (wick_audio_decode(path.c_str(), &clip, nullptr, nullptr, 0) != 0) return state.SkipWithError("decode");
    benchmark::DoNotOptimize(clip.samples);
    wick_clip_free(&clip);
  }
  state.SetLabel(state.range(0) == 0 ? "mp3" : "flac");
}
BENCHMARK(BM_DecodeKit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The measured time includes starting a shell and the ffmpeg process, which the kit's in-process
// decode does not pay.
void BM_DecodeFfmpegTool(benchmark::State &state) {
  std::string path = music_file((int)state.range(0));
  if (path.empty()) return state.SkipWithError("no ffmpeg tool");
  std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + path + "' -f f32le -y /dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) return state.SkipWithError("ffmpeg");
  state.SetLabel(state.range(0) == 0 ? "mp3" : "flac");
}
// Real time is needed because the work happens in a child process, whose CPU time the benchmark's
// own CPU clock does not count. The kit's decode uses it too, so the two compare.
BENCHMARK(BM_DecodeFfmpegTool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FftKit(benchmark::State &state) {
  int n = (int)state.range(0);
  std::vector<float> re(n), im(n);
  for (int i = 0; i < n; i++) re[i] = (float)sin(i * 0.1);
  for (auto _ : state) {
    wick_fft_forward(re.data(), im.data(), n);
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_FftKit)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_FftFftwEstimate(benchmark::State &state) {
  int n = (int)state.range(0);
  fftwf_complex *x = fftwf_alloc_complex(n);
  // Input and output are the same array, so the transform is in place like the kit's. Planning
  // stays outside the loop and is not timed.
  fftwf_plan plan = fftwf_plan_dft_1d(n, x, x, FFTW_FORWARD, FFTW_ESTIMATE);
  // Filled after planning: the estimate flag leaves the array alone, but FFTW's measuring planners
  // overwrite it.
  for (int i = 0; i < n; i++) x[i][0] = (float)sin(i * 0.1), x[i][1] = 0;
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(x);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(x);
}
BENCHMARK(BM_FftFftwEstimate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

// Ten minutes of a 44.1 kHz stereo clip rendered at 48 kHz in 512-frame callbacks, with repeat.
void BM_VoiceRender(benchmark::State &state) {
  const int64_t frames = 44100LL * 600;
  wick_voice v;
  wick_voice_init(&v);
  wick_clip *c = wick_voice_clip_new();
  c->channels = 2;
  c->rate = 44100;
  c->frames = frames;
  // Interleaved stereo floats: 26,460,000 frames x 2 x 4 bytes, about 212 MB.
  c->samples = (float *)malloc(sizeof(float) * (size_t)frames * 2);
  // A ramp from -1.0 to 0.99 that repeats every 200 values.
  for (int64_t i = 0; i < frames * 2; i++) c->samples[i] = (float)((i % 200) / 100.0 - 1.0);
  wick_voice_load(&v, c, true);
  wick_voice_set_repeat(&v, true);
  float l[512], r[512];
  double worst = 0;
  // 28,800,000 output frames / 512 = 56,250 callbacks, with no remainder.
  const int64_t blocks = 48000LL * 600 / 512;
  for (auto _ : state) {
    for (int64_t b = 0; b < blocks; b++) {
      // Each callback is timed separately because the average would hide a single slow one, and
      // one late callback is enough to be heard.
      auto t0 = std::chrono::steady_clock::now();
      wick_voice_render(&v, l, r, 512, 48000);
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      worst = us > worst ? us : worst;
    }
    benchmark::DoNotOptimize(l);
  }
  state.SetItemsProcessed(state.iterations() * blocks * 512);
  state.counters["worst_callback_us"] = worst;
  // A callback of 512 frames at 48 kHz has about 10,667 microseconds; a worst case of 1,000 would
  // show as 9.4%.
  state.counters["budget_used_pct"] = worst / (512.0 / 48000 * 1e6) * 100;
  wick_clip *a = nullptr, *b = nullptr;
  // The clips are taken back from the voice before they are destroyed, so it no longer holds them
  // when their memory goes.
  wick_voice_detach(&v, &a, &b);
  wick_voice_clip_destroy(a);
  wick_voice_clip_destroy(b);
}
// A single iteration is enough, as it already holds all the callbacks from which the worst is
// taken.
BENCHMARK(BM_VoiceRender)->Unit(benchmark::kMillisecond)->Iterations(1);

// Tempo of a 120 BPM click track (the kit's estimate and aubio's, as counters).
void BM_TempoClicks(benchmark::State &state) {
  // A 5 ms burst of 2 kHz at every half second: 60 / 0.5 = 120 BPM, 60 clicks in 30 s. The
  // backslashes keep ffmpeg's filter parser from splitting the expression at its commas.
  std::string path = fixture("clicks.wav",
                             "-f lavfi -i \"aevalsrc='if(lt(mod(t\\,0.5)\\,0.005)\\,0.8*sin(2*PI*2000*t)\\,0)':"
                             "s=48000:d=30\" -c:a pcm_s16le");
  if (path.empty()) return state.SkipWithError("no ffmpeg tool");
  wick_clip clip = {};
  if (wick_audio_decode(path.c_str(), &clip, nullptr, nullptr, 0) != 0) return state.SkipWithError("decode");
  static wick_tempo t;
  for (auto _ : state) {
    // Each iteration begins the estimate anew and steps it to its end, so the time covers a whole
    // analysis.
    wick_tempo_begin(&t, clip.samples, clip.channels, clip.frames, clip.rate);
    while (!wick_tempo_step(&t, 96)) {
    }
  }
  state.counters["kit_bpm"] = t.result.bpm;
  // Runs once after the timed loop. Only the last line printed is read, as aubio's final answer.
  std::string cmd = "aubio tempo -i '" + path + "' 2>/dev/null | tail -1";
  FILE *p = popen(cmd.c_str(), "r");
  double aubio = 0;
  if (p) {
    // A missing tool or output without a number leaves 0, so a zero counter means there is no
    // reference to compare with.
    if (fscanf(p, "%lf", &aubio) != 1) aubio = 0;
    pclose(p);
  }
  state.counters["aubio_bpm"] = aubio;
  wick_clip_free(&clip);
}
BENCHMARK(BM_TempoClicks)->Unit(benchmark::kMillisecond);

}  // namespace
