/*
 * Turns a JSON list of links into one stereo clip. wick_chain_load reads the list and resolves
 * file names; wick_chain_mix decodes the files and calls wick_chain_render, which gets positions
 * from wick_chain_layout and adds up the weighted samples. A finished mix of a chain with a path
 * leaves a copy of its spans in a process-wide table behind a shared mutex, and
 * wick_chain_timing_get hands out copies from there. Link arrays, clips and spans are heap memory
 * that the caller releases with the matching free functions.
 */
#include "kit/audio/wick_chain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <strings.h>

#include "kit/audio/wick_decode.h"
#include "kit/ui/wick_json.h"
#include "platform/plat_file.h"

namespace {

constexpr int kCacheSlots = 4;

struct cache_slot {
  char path[520];
  wick_chain_span *spans;
  int32_t count;
  double total;
};

// Process-wide and never destroyed: decoding threads may still read it while the process exits.
cache_slot g_slots[kCacheSlots];
// The slot to overwrite when a path has none yet, going round 0, 1, 2, 3, 0. It changes only under
// the exclusive lock.
int g_replace_next = 0;
std::shared_mutex &cache_lock() {
  static std::shared_mutex *lock = new std::shared_mutex;
  return *lock;
}

// Copies what fits and terminates it; false means the text was cut, as when 8 bytes go into a cap
// of 8 and 7 are kept. cap must be at least 1, or cap - 1 wraps around.
bool copy_cut(char *dst, size_t cap, const char *src, size_t len) {
  bool fits = len < cap;
  size_t n = fits ? len : cap - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
  return fits;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A number member, or the default when it is of the wrong type or not a sane length of time.
double seconds_or(const wick_json_value *v, double fallback) {
  double d = fallback;  // read into a temporary: the accessor zeroes its output on a wrong type
  // The limit is on magnitude, so negative values pass. A value out of range is replaced, not
  // clamped: 30000 becomes the fallback, not 21600.
  if (!wick_json_get_double(v, &d) || !std::isfinite(d) || fabs(d) > WICK_CHAIN_MAX_SECONDS) return fallback;
  return d;
}

// Fills link->file from a "file" member; false drops the link.
bool take_file(wick_chain_link *link, const wick_json_value *v, const char *chain_path) {
  char file[520];
  uint32_t flags = 0;
  if (v->type != WICK_JSON_STRING) return false;
  wick_json_string_copy(v, file, sizeof file, &flags);
  if (!file[0] || (flags & WICK_JSON_TRUNCATED)) return false;  // a cut name is another file
  // Network shares (\\host\share) would reach out to another machine: refused.
  if (is_separator(file[0]) && is_separator(file[1])) return false;
  // A second character of ':' marks a drive path. For a one-character name, file[1] is the
  // terminator, so the test stays inside the string.
  bool relative = !is_separator(file[0]) && file[1] != ':';
  if (!relative) return copy_cut(link->file, sizeof link->file, file, strlen(file));
  const char *last = nullptr;
  for (const char *p = chain_path; *p; p++)
    if (is_separator(*p)) last = p;
  // The length includes the separator: "/music/set.chain" gives 7, and "a.wav" becomes
  // "/music/a.wav". Without a separator it is 0 and the name stays as written.
  size_t folder = last ? (size_t)(last - chain_path + 1) : 0;
  // A relative name that cannot be joined to the chain's folder would name a file elsewhere.
  if (folder + strlen(file) >= sizeof link->file) return false;
  snprintf(link->file, sizeof link->file, "%.*s%s", (int)folder, chain_path, file);
  return true;
}

bool clip_usable(const wick_clip *c) { return c && c->samples && c->frames > 0 && c->rate > 0; }

}  // namespace

bool wick_chain_is_chain_file(const char *path) {
  size_t n = path ? strlen(path) : 0;
  return n > 6 && strcasecmp(path + n - 6, ".chain") == 0;
}

// Capacity goes 8, 16, 32. When realloc fails the old array and its capacity still hold, so the
// chain stays usable. The count is left to the caller.
bool wick_chain_reserve(wick_chain *chain) {
  if (chain->count < chain->capacity) return true;
  int32_t cap = chain->capacity ? chain->capacity * 2 : 8;
  wick_chain_link *grown = (wick_chain_link *)realloc(chain->links, sizeof(wick_chain_link) * (size_t)cap);
  if (!grown) return false;
  chain->links = grown;
  chain->capacity = cap;
  return true;
}

void wick_chain_free(wick_chain *chain) {
  if (!chain) return;
  free(chain->links);
  memset(chain, 0, sizeof *chain);
}

// Clears the chain without freeing it, so one that already holds links must go through
// wick_chain_free first. After a false return caused by an unreadable or unmarked file, path is
// still filled in.
bool wick_chain_load(wick_chain *chain, const char *path) {
  if (!chain) return false;
  memset(chain, 0, sizeof *chain);
  if (!path || !copy_cut(chain->path, sizeof chain->path, path, strlen(path))) return false;
  const char *base = path;
  for (const char *p = path; *p; p++)
    if (is_separator(*p)) base = p + 1;
  const char *dot = strrchr(base, '.');
  // Only the last extension goes: "a.b.chain" gives "a.b". A name whose only dot comes first is
  // kept whole. A "name" member replaces this default below.
  size_t name_len = dot && dot != base ? (size_t)(dot - base) : strlen(base);
  copy_cut(chain->name, sizeof chain->name, base, name_len);

  std::string text;
  bool cut = false;
  if (plat_file_read_regular(path, &text, (size_t)WICK_CHAIN_MAX_BYTES, &cut) != PLAT_READ_OK || cut) return false;
  wick_json_value root;
  if (!wick_json_parse(text.data(), text.size(), &root, nullptr, 0) || root.type != WICK_JSON_OBJECT) return false;
  bool marked = false;
  wick_json_iter it;
  wick_json_value key, val;
  wick_json_iter_init(&it, &root);
  while (wick_json_next_member(&it, &key, &val)) {
    // Presence alone counts, whatever the value. The verdict waits until the whole object is
    // walked, since members can come in any order.
    if (wick_json_key_is(&key, "chain")) {
      marked = true;
    } else if (wick_json_key_is(&key, "name") && val.type == WICK_JSON_STRING) {
      wick_json_string_copy(&val, chain->name, sizeof chain->name, nullptr);
    } else if (wick_json_key_is(&key, "links") && val.type == WICK_JSON_ARRAY) {
      wick_json_iter links;
      wick_json_value element;
      wick_json_iter_init(&links, &val);
      while (wick_json_next_element(&links, &element)) {
        if (element.type != WICK_JSON_OBJECT || !wick_chain_reserve(chain)) continue;
        wick_chain_link link = {};
        // Zero would mean an end at 0 seconds, leaving the link with no length.
        link.out = -1;
        bool has_file = false;
        wick_json_iter members;
        wick_json_value k, v;
        wick_json_iter_init(&members, &element);
        while (wick_json_next_member(&members, &k, &v)) {
          if (wick_json_key_is(&k, "file")) has_file = take_file(&link, &v, chain->path);
          else if (wick_json_key_is(&k, "in")) link.in = seconds_or(&v, 0);
          else if (wick_json_key_is(&k, "out")) link.out = seconds_or(&v, -1);
          else if (wick_json_key_is(&k, "slide")) link.slide = seconds_or(&v, 0);
        }
        // The room was reserved before the members were read; a rejected link leaves its slot to
        // the next one.
        if (has_file) chain->links[chain->count++] = link;
      }
    }
  }
  // Links may have been collected before the marker proved absent. Freeing them clears the whole
  // struct, so the path has to be put back.
  if (!marked) {
    wick_chain_free(chain);
    copy_cut(chain->path, sizeof chain->path, path, strlen(path));
    return false;
  }
  return true;
}

int wick_chain_find_link(const wick_chain *chain, const char *path) {
  if (!chain || !path) return -1;
  for (int32_t i = 0; i < chain->count; i++)
    if (strcasecmp(chain->links[i].file, path) == 0) return i;
  return -1;
}

// e is the end of the last link that played. Two whole files of 10 and 8 seconds, the second with
// slide 2, start at 0 and 8 for a total of 16; with slide -3 the second starts at 13 and the total
// is 21.
double wick_chain_layout(const wick_chain *chain, const double *d, double *starts, double *lengths,
                         double *overlaps) {
  double e = 0, total = 0, last_len = 0;
  bool placed = false;
  for (int32_t i = 0; i < chain->count; i++) {
    const wick_chain_link &k = chain->links[i];
    double len = 0;
    if (d[i] > 0) {
      // in is clamped to the file, while an out beyond it means the file's end: in 4 and out 20 on
      // a 10-second file play 6 seconds. An out before in leaves nothing.
      double begin = std::fmin(std::fmax(k.in, 0.0), d[i]);
      double end = k.out >= 0 && k.out <= d[i] ? k.out : d[i];
      len = end > begin ? end - begin : 0;
    }
    lengths[i] = len;
    // A link that does not play leaves e and last_len alone, so the next one overlaps the last
    // link that did play.
    if (len <= 0) {
      starts[i] = e;
      overlaps[i] = 0;
      continue;
    }
    double start = 0, overlap = 0;
    // The first link that plays has nothing to overlap, so its slide is ignored and it starts at
    // 0.
    if (placed) {
      // Capping by both lengths keeps a link from starting before the previous one or ending
      // before it: slide 5 on a 3-second link becomes 3.
      double o = std::fmin(k.slide, std::fmin(len, last_len));
      start = std::fmax(e - o, 0.0);
      overlap = std::fmax(o, 0.0);
    }
    starts[i] = start;
    overlaps[i] = overlap;
    e = start + len;
    total = std::fmax(total, e);
    last_len = len;
    placed = true;
  }
  return total;
}

bool wick_chain_render(const wick_chain *chain, const wick_clip *const *clips, double rate, wick_clip *out,
                       wick_chain_timing *timing) {
  // Cleared, not freed: out must not own samples on entry.
  if (out) memset(out, 0, sizeof *out);
  if (timing) memset(timing, 0, sizeof *timing);
  if (!chain || !clips || !out || chain->count <= 0) return false;
  int32_t n = chain->count;
  // One block holds four arrays of n doubles, and the string releases it on each return path.
  std::string work(sizeof(double) * 4 * (size_t)n, '\0');
  double *d = (double *)work.data(), *starts = d + n, *lengths = starts + n, *overlaps = lengths + n;
  bool any = false;
  for (int32_t i = 0; i < n; i++) {
    d[i] = clip_usable(clips[i]) ? (double)clips[i]->frames / clips[i]->rate : 0;
    // The negated test also catches NaN. The first usable clip then sets the rate.
    if (d[i] > 0 && !any && !(rate > 0)) rate = clips[i]->rate;
    any = any || d[i] > 0;
  }
  if (!any || !(rate > 0)) return false;
  double total = wick_chain_layout(chain, d, starts, lengths, overlaps);
  if (!(total > 0) || total > WICK_CHAIN_MAX_SECONDS) return false;
  int64_t frames = (int64_t)(total * rate + 0.5);
  if (frames <= 0) return false;
  // Zeroed memory matters: links are added onto it, and gaps between links stay silent.
  out->samples = (float *)calloc((size_t)frames * 2, sizeof(float));
  if (!out->samples) return false;
  out->channels = 2;
  out->rate = rate;
  out->frames = frames;
  if (timing) {
    // Failing to allocate spans does not fail the mix; timing just stays zeroed.
    timing->spans = (wick_chain_span *)calloc((size_t)n, sizeof(wick_chain_span));
    if (timing->spans) {
      timing->count = n;
      timing->total = total;
      for (int32_t i = 0; i < n; i++) timing->spans[i] = {starts[i], starts[i] + lengths[i]};
    }
  }
  for (int32_t i = 0; i < n; i++) {
    double len = lengths[i], s = starts[i], o = overlaps[i];
    if (len <= 0) continue;
    double next = 0;
    // This link's fade-out is as long as the next playing link's fade-in. Links of zero length are
    // passed over, since their overlap of 0 would hide the fade.
    for (int32_t j = i + 1; j < n; j++)
      if (lengths[j] > 0) {
        next = overlaps[j];
        break;
      }
    const wick_clip *k = clips[i];
    double in = std::fmax(chain->links[i].in, 0.0);
    // The start is cut down to a whole frame, so it can fall just before s; the t < 0 test skips
    // such a frame.
    int64_t from = (int64_t)(s * rate), to = (int64_t)((s + len) * rate + 0.5);
    if (from < 0) from = 0;
    if (to > frames) to = frames;
    for (int64_t f = from; f < to; f++) {
      double t = (double)f / rate - s;
      if (t < 0) continue;
      // Across an overlap the two weights add up to 1. With 2 seconds of overlap at the end of a
      // 10-second link, half a second in, the old link has (10 - 8.5) / 2 = 0.75 and the new one
      // 0.5 / 2 = 0.25.
      double w = o > 0 && t < o ? t / o : 1.0;
      // Multiplied, because a short link can be fading in and out at once.
      if (next > 0 && t > len - next) w *= (len - t) / next;
      if (w <= 0) continue;
      // The position is in the source clip's own frames, which also converts between rates: t 1
      // with in 2 at 44100 Hz reads frame 132300.
      double pos = (t + in) * k->rate;
      out->samples[2 * f] += wick_clip_sample(k, pos, 0) * (float)w;
      out->samples[2 * f + 1] += wick_clip_sample(k, pos, 1) * (float)w;
    }
  }
  return true;
}

// Looks for the same path first, ignoring case, so remixing a chain replaces its entry instead of
// pushing out another.
static void cache_store(const char *path, const wick_chain_timing *t) {
  std::unique_lock<std::shared_mutex> hold(cache_lock());
  int slot = -1;
  for (int i = 0; i < kCacheSlots && slot < 0; i++)
    if (g_slots[i].path[0] && strcasecmp(g_slots[i].path, path) == 0) slot = i;
  if (slot < 0) {
    slot = g_replace_next;
    g_replace_next = (g_replace_next + 1) % kCacheSlots;
  }
  cache_slot &s = g_slots[slot];
  // Freed under the exclusive lock, so no reader can be copying these spans. If the new allocation
  // fails, the path is blanked and lookups skip the slot.
  free(s.spans);
  s.spans = (wick_chain_span *)malloc(sizeof(wick_chain_span) * (size_t)(t->count ? t->count : 1));
  if (!s.spans) {
    s.path[0] = 0;
    s.count = 0;
    return;
  }
  memcpy(s.spans, t->spans, sizeof(wick_chain_span) * (size_t)t->count);
  s.count = t->count;
  s.total = t->total;
  copy_cut(s.path, sizeof s.path, path, strlen(path));
}

int wick_chain_mix(const wick_chain *chain, wick_clip *out, wick_chain_timing *timing, const int32_t *cancel,
                   char *msg, size_t msg_len) {
  wick_audio_message(msg, msg_len, "");
  if (timing) memset(timing, 0, sizeof *timing);
  if (!out) return WICK_AUDIO_NOT_HANDLED;
  memset(out, 0, sizeof *out);
  if (!chain || chain->count <= 0) {
    wick_audio_message(msg, msg_len, "EMPTY CHAIN");
    return WICK_AUDIO_NOT_HANDLED;
  }
  int32_t n = chain->count;
  wick_clip *owned = (wick_clip *)calloc((size_t)n, sizeof(wick_clip));
  const wick_clip **clips = (const wick_clip **)calloc((size_t)n, sizeof(wick_clip *));
  // Only owned is released clip by clip. Entries in clips are borrowed and may point to the same
  // decoded clip, so freeing through them could free it twice. The zeroed array lets links that
  // were never decoded pass through as well.
  auto done = [&](int code) {
    for (int32_t i = 0; owned && i < n; i++) wick_clip_free(&owned[i]);
    free(owned);
    free(clips);
    return code;
  };
  if (!owned || !clips) return done(WICK_AUDIO_NOT_HANDLED);
  static const wick_clip kEmpty = {};
  int32_t decoded = 0;
  // Bytes still available. Each decoded link is taken off, then the mix has to fit in the rest: a
  // stereo minute at 48000 Hz costs 2880000 * 2 * 4 = 23040000.
  int64_t budget = WICK_CHAIN_MAX_SAMPLE_BYTES;
  for (int32_t i = 0; i < n; i++) {
    // A skipped or failed link keeps this empty clip, so it lasts 0 seconds and the indexes still
    // match the chain's.
    clips[i] = &kEmpty;
    const char *file = chain->links[i].file;
    if (wick_chain_is_chain_file(file)) continue;  // no nesting
    // NOTE: a cancel is -3 like every other cancelled decode, never a failure without words.
    if (wick_audio_cancelled(cancel)) return done(WICK_AUDIO_CANCELLED);
    int32_t same = -1;
    // The match is exact, unlike the one in wick_chain_find_link. A name that failed earlier does
    // not match and is tried again.
    for (int32_t j = 0; j < i && same < 0; j++)
      if (strcmp(chain->links[j].file, file) == 0 && clip_usable(clips[j])) same = j;
    if (same >= 0) {  // one file named again is decoded once
      clips[i] = clips[same];
      decoded++;
      continue;
    }
    char own[96];
    int code = wick_audio_decode(file, &owned[i], cancel, own, sizeof own);
    if (code == 0) {
      budget -= owned[i].frames * owned[i].channels * (int64_t)sizeof(float);
      if (budget < 0) {
        wick_audio_message(msg, msg_len, "CHAIN TOO LONG");
        return done(WICK_AUDIO_NOT_HANDLED);
      }
      clips[i] = &owned[i];
      decoded++;
    } else if (code == WICK_AUDIO_CANCELLED || wick_audio_cancelled(cancel)) {
      return done(WICK_AUDIO_CANCELLED);
    } else if (msg && msg_len && !msg[0]) {
      // The first failed link's text is kept for the case where none decodes; a finished mix
      // clears it.
      wick_audio_message(msg, msg_len, own);
    }
  }
  if (decoded == 0) {
    if (msg && msg_len && !msg[0]) wick_audio_message(msg, msg_len, "NO LINK COULD BE READ");
    return done(WICK_AUDIO_NOT_HANDLED);
  }
  wick_chain_timing t = {};
  bool ok = wick_chain_render(chain, clips, 0, out, &t);
  if (ok && out->frames * 2 * (int64_t)sizeof(float) > budget) {
    wick_clip_free(out);
    wick_chain_timing_free(&t);
    wick_audio_message(msg, msg_len, "CHAIN TOO LONG");
    return done(WICK_AUDIO_NOT_HANDLED);
  }
  if (!ok) {
    wick_chain_timing_free(&t);
    wick_audio_message(msg, msg_len, "NOTHING TO MIX");
    return done(WICK_AUDIO_NOT_HANDLED);
  }
  // The table takes its own copy, so t can still pass to the caller, who then frees it.
  if (chain->path[0] && t.spans) cache_store(chain->path, &t);
  if (timing) *timing = t;
  else wick_chain_timing_free(&t);
  wick_audio_message(msg, msg_len, "");
  return done(WICK_AUDIO_OK);
}

// The end is exclusive: with spans 0 to 10 and 8 to 16, second 9 gives link 1 and second 16 gives
// -1. Zero-length spans never match.
int wick_chain_link_at(const wick_chain_timing *timing, double seconds) {
  if (!timing || !timing->spans) return -1;
  for (int32_t i = timing->count - 1; i >= 0; i--) {
    const wick_chain_span &s = timing->spans[i];
    if (s.start < s.end && s.start <= seconds && seconds < s.end) return i;
  }
  return -1;
}

bool wick_chain_timing_get(const char *chain_path, wick_chain_timing *out) {
  if (!out) return false;
  memset(out, 0, sizeof *out);
  if (!chain_path || !*chain_path) return false;
  // Held while copying, because cache_store may free these spans as soon as the lock is released.
  std::shared_lock<std::shared_mutex> hold(cache_lock());
  for (const cache_slot &s : g_slots) {
    if (!s.spans || !s.path[0] || strcasecmp(s.path, chain_path) != 0) continue;
    out->spans = (wick_chain_span *)malloc(sizeof(wick_chain_span) * (size_t)(s.count ? s.count : 1));
    if (!out->spans) return false;
    memcpy(out->spans, s.spans, sizeof(wick_chain_span) * (size_t)s.count);
    out->count = s.count;
    out->total = s.total;
    return true;
  }
  return false;
}

void wick_chain_timing_free(wick_chain_timing *timing) {
  if (!timing) return;
  free(timing->spans);
  memset(timing, 0, sizeof *timing);
}
