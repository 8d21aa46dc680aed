// Chains: a playlist of audio files stored as a small JSON file (".chain"), mixed into one stereo
// clip with linear crossfades where links overlap. The mix records where each link landed, in a
// process-wide cache of four timings that the UI reads while the mixed clip plays.
// Depends on the JSON toolkit and the decoder front end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/audio/wick_clip.h"

struct wick_chain_link {
  char file[520];  // UTF-8, made absolute against the chain's folder when it was relative
  double in;       // seconds
  double out;      // seconds, -1 = to the end
  double slide;    // seconds over the end of the link before; negative leaves a gap
};

struct wick_chain {
  char path[520];
  char name[128];
  wick_chain_link *links;
  int32_t count;
  int32_t capacity;
};

struct wick_chain_span {
  double start, end;  // seconds on the mixed timeline
};

struct wick_chain_timing {
  wick_chain_span *spans;  // one per link; links that did not play get a zero-length span
  int32_t count;
  double total;  // seconds
};

// Limits of the chain reader, each for a reason:
enum : int64_t {
  WICK_CHAIN_MAX_BYTES = 16 << 20,  // a chain file is a short list of links
};
// An in, out or slide beyond this is not a real take's; it reads as the member's default, so no
// layout can overflow a frame count. The mixed timeline is at most this long too.
constexpr double WICK_CHAIN_MAX_SECONDS = 6 * 3600.0;
// Decoded links and the mix together stay within this many bytes of samples; a chain that names one
// long file many times decodes it once.
constexpr int64_t WICK_CHAIN_MAX_SAMPLE_BYTES = (int64_t)4 << 30;

bool wick_chain_load(wick_chain *chain, const char *path);
void wick_chain_free(wick_chain *chain);
bool wick_chain_is_chain_file(const char *path);  // longer than 6 characters, ends in ".chain" (any case)
int wick_chain_find_link(const wick_chain *chain, const char *path);  // first equal file (any case), -1
bool wick_chain_reserve(wick_chain *chain);                           // room for one more link

// 0, -2 (with a message), -3 cancelled. timing may be null. Every link is decoded in memory.
int wick_chain_mix(const wick_chain *chain, wick_clip *out, wick_chain_timing *timing, const int32_t *cancel,
                   char *msg, size_t msg_len);
// Places the links from their decoded durations (0 when a link did not decode); returns the total.
double wick_chain_layout(const wick_chain *chain, const double *durations, double *starts, double *lengths,
                         double *overlaps);
// Mixes decoded links (clips[i] may be empty) at rate (0: the first usable link's rate).
bool wick_chain_render(const wick_chain *chain, const wick_clip *const *clips, double rate, wick_clip *out,
                       wick_chain_timing *timing);
int wick_chain_link_at(const wick_chain_timing *timing, double seconds);  // the later link where two overlap
bool wick_chain_timing_get(const char *chain_path, wick_chain_timing *out);
void wick_chain_timing_free(wick_chain_timing *timing);
