// The primary video player on FFmpeg: a demuxing thread feeds a video and an audio packet queue; a
// video thread decodes to RGBA pictures; an audio thread decodes every selected audio stream to
// stereo float at the caller's rate and sums them into the ring the audio callback mixes.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/plat_video_impl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Containers a video comes in; raw elementary streams, playlists and scripts are not among them.
constexpr const char *kVideoDemuxers = "mov,matroska,avi,mpegts,ogg,flv,asf,mpeg";
constexpr const char *kNetworkProtocols = "http,https,tcp,tls";
constexpr const char *kCaFile = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char *kNetworkTimeoutUs = "10000000";
// The limit covers both queues together, 16 MiB, and is tested before a read, so the packet that
// crosses it is still queued.
constexpr size_t kQueueBytes = 16 << 20;  // the demuxer waits once this much is queued
constexpr size_t kEnoughPackets = 32;
constexpr int kMaxAudio = 32;
// Compared with the time since the last plat_video_mix call: after 0.25 s without one, clock_now
// goes over to wall time.
constexpr double kPullGap = 0.25;  // an audio callback silent this long no longer drives the clock

// Whoever takes a packet from the queue owns pkt and must free it. The serial is the seek
// generation it was read in; a consumer drops packets whose serial is no longer the current one.
struct packet {
  AVPacket *pkt;  // nullptr marks the end of the stream
  int serial;
};

struct packet_queue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<packet> items;
  size_t bytes = 0;
  bool abort = false;
};

// Takes ownership of pkt. An end marker adds no bytes, and queue_get subtracts none for it, so the
// byte count stays exact.
void queue_put(packet_queue *q, AVPacket *pkt, int serial) {
  std::lock_guard<std::mutex> hold(q->lock);
  q->items.push_back({pkt, serial});
  if (pkt) q->bytes += (size_t)pkt->size;
  q->changed.notify_all();
}

// Waits for a packet; false when aborted.
bool queue_get(packet_queue *q, packet *out) {
  std::unique_lock<std::mutex> hold(q->lock);
  q->changed.wait(hold, [q] { return q->abort || !q->items.empty(); });
  // Abort wins over waiting packets, so a closing player stops at once; what is left is freed by
  // queue_clear after the threads are joined.
  if (q->abort) return false;
  *out = q->items.front();
  q->items.pop_front();
  if (out->pkt) q->bytes -= (size_t)out->pkt->size;
  return true;
}

void queue_clear(packet_queue *q) {
  std::lock_guard<std::mutex> hold(q->lock);
  for (packet &p : q->items) av_packet_free(&p.pkt);
  q->items.clear();
  q->bytes = 0;
}

void queue_abort(packet_queue *q) {
  std::lock_guard<std::mutex> hold(q->lock);
  q->abort = true;
  q->changed.notify_all();
}

size_t queue_count(packet_queue *q, size_t *bytes) {
  std::lock_guard<std::mutex> hold(q->lock);
  *bytes = q->bytes;
  return q->items.size();
}

// One selected audio stream with its own decoder and resampler. The fifo holds interleaved left
// and right floats, so its size is twice the number of frames, and it lets tracks that decode at
// different speeds be summed in step.
struct audio_track {
  int stream = -1;
  AVCodecContext *dec = nullptr;
  SwrContext *swr = nullptr;
  std::vector<float> fifo;  // stereo frames waiting to be summed
  bool ended = false;
};


// FFmpeg polls this during blocking input; a non-zero answer makes it give up, which lets
// plat_video_ff_close join a demuxer that is stuck on the network.
int interrupted(void *opaque) { return ((std::atomic<bool> *)opaque)->load() ? 1 : 0; }

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Returns an opened decoder the caller must free, or nullptr with the reason in why. Each failing
// path after the allocation frees the context first.
AVCodecContext *open_decoder(AVStream *s, std::string *why) {
  const AVCodec *codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) {
    *why = std::string("no decoder for ") + avcodec_get_name(s->codecpar->codec_id);
    return nullptr;
  }
  AVCodecContext *c = avcodec_alloc_context3(codec);
  if (!c || avcodec_parameters_to_context(c, s->codecpar) < 0) {
    avcodec_free_context(&c);
    *why = "cannot set up the decoder";
    return nullptr;
  }
  c->pkt_timebase = s->time_base;
  // Zero lets FFmpeg choose the number of decoding threads.
  c->thread_count = 0;
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    *why = std::string("cannot open the decoder for ") + codec->name;
    return nullptr;
  }
  return c;
}

}  // namespace

// State of one FFmpeg player. The UI thread raises serial for each seek, and the three threads tag
// or compare their work with it, so stale packets and pictures are dropped without stopping any
// thread. A done field equal to serial means that stage has finished the current generation; -1
// matches none.
struct plat_video_ff {
  plat_video *owner = nullptr;
  AVFormatContext *fmt = nullptr;
  int video_stream = -1;
  AVCodecContext *vdec = nullptr;
  SwsContext *sws = nullptr;
  std::vector<audio_track> tracks;
  double start = 0;     // the container's start time: positions count from it
  double duration = 0;
  int width = 0, height = 0;

  std::atomic<bool> quit{false};
  packet_queue vq, aq;
  std::thread demux, video, audio;

  // Seeks: the UI thread asks, the demuxer carries them out; every packet carries its generation.
  std::mutex ctl;
  std::condition_variable ctl_changed;
  bool seek_pending = false;
  double seek_target = 0;
  std::atomic<int> serial{0};
  std::atomic<double> serial_target{0};  // where the current generation starts
  std::atomic<int> demux_done{-1}, video_done{-1}, audio_done{-1};  // the generation each finished

  // The audio clock: the sample at ring position base_pos plays at base_pts (generation base_serial).
  std::atomic<uint64_t> base_pos{0};
  std::atomic<double> base_pts{0};
  std::atomic<int> base_serial{-1};

  // The clock as the UI sees it: anchor_t at anchor_ns, running while PLAYING.
  std::mutex clock_lock;
  double anchor_t = 0;
  int64_t anchor_ns = 0;
};

static double seconds_since(int64_t ns) { return (double)(plat_video_now_ns() - ns) / 1e9; }

static bool audio_pulled(const plat_video *v) {
  int64_t last = v->last_pull_ns.load();
  return last != 0 && seconds_since(last) < kPullGap;
}

// The playback clock in seconds from the start of the media.
static double clock_now(plat_video *v) {
  plat_video_ff *f = v->ff;
  std::lock_guard<std::mutex> hold(f->clock_lock);
  int64_t now = plat_video_now_ns();
  if (v->state.load() != PLAT_VIDEO_PLAYING) {
    f->anchor_ns = now;
    return f->anchor_t;
  }
  int serial = f->serial.load();
  bool audio = !f->tracks.empty() && f->audio_done.load() != serial && audio_pulled(v);
  if (audio && f->base_serial.load() == serial) {
    uint64_t rd = plat_video_ring_read_pos(&v->ring), base = f->base_pos.load();
    // With base_pos 1000, base_pts 10 and a rate of 48000, a read position of 49000 gives 10 +
    // 48000 / 48000 = 11 seconds. A reader that has not reached the base yet gives base_pts
    // itself.
    double t = f->base_pts.load() + (rd > base ? (double)(rd - base) / v->mix_rate : 0.0);
    f->anchor_t = t;
  } else if (!audio) {
    f->anchor_t += (double)(now - f->anchor_ns) / 1e9;
  }  // else the sound of this generation has not arrived yet: the clock waits for it
  f->anchor_ns = now;
  return f->anchor_t;
}

static void set_clock(plat_video_ff *f, double t) {
  std::lock_guard<std::mutex> hold(f->clock_lock);
  f->anchor_t = t;
  f->anchor_ns = plat_video_now_ns();
}

// Starts a new generation without waiting for the demuxer. Target, pending flag and serial change
// under ctl, so demux_loop cannot pick up the new serial without seeing the seek that belongs to
// it. A second request before the first is carried out simply replaces its target.
static void request_seek(plat_video_ff *f, double t) {
  std::lock_guard<std::mutex> hold(f->ctl);
  f->seek_target = t;
  f->seek_pending = true;
  // Stored before serial is raised, so a thread that sees the new generation also finds its
  // starting point.
  f->serial_target.store(t);
  int serial = f->serial.fetch_add(1) + 1;
  f->ctl_changed.notify_all();
  plat_video_frames_flush(&f->owner->frames, serial);
}

// ---- demuxing thread ----

static bool queues_full(plat_video_ff *f) {
  size_t vb = 0, ab = 0;
  size_t vn = queue_count(&f->vq, &vb), an = queue_count(&f->aq, &ab);
  if (vb + ab > kQueueBytes) return true;
  // Both queues must hold 32 packets before the count stops the demuxer. With 40 video and 3 audio
  // packets it reads on, since stopping there could starve the audio thread; the byte limit bounds
  // how far that goes.
  return vn >= kEnoughPackets && (f->tracks.empty() || an >= kEnoughPackets);
}

// Reads packets and hands each to the queue of its stream. The serial is taken under ctl before
// the read, so a packet read while a seek comes in carries the old generation and is thrown away
// by its consumer.
static void demux_loop(plat_video_ff *f) {
  AVPacket *pkt = av_packet_alloc();
  while (!f->quit.load()) {
    int serial;
    {
      std::unique_lock<std::mutex> hold(f->ctl);
      serial = f->serial.load();
      if (f->seek_pending) {
        f->seek_pending = false;
        // Positions count from the container's start time, so it is added back: target 12.5 with
        // start 1.5 gives 14000000 in microseconds. Passing ts as the upper limit too asks for a
        // point at or before the target, and the decoding threads cut what lies between.
        int64_t ts = (int64_t)((f->seek_target + f->start) * AV_TIME_BASE);
        hold.unlock();
        avformat_seek_file(f->fmt, -1, INT64_MIN, ts, ts, 0);
        // Packets queued before the seek are useless now, and clearing them makes room for the new
        // generation right away.
        queue_clear(&f->vq);
        queue_clear(&f->aq);
        continue;
      }
      bool waiting = f->demux_done.load() == serial || queues_full(f);
      if (waiting) {
        // A seek or close wakes this wait. Consumers do not signal ctl_changed when they empty a
        // queue, so the 10 ms limit is what notices new room. After the end of the media the loop
        // idles here until the next seek.
        f->ctl_changed.wait_for(hold, std::chrono::milliseconds(10));
        continue;
      }
    }
    int r = av_read_frame(f->fmt, pkt);
    if (r < 0) {
      if (f->quit.load()) break;
      if (r == AVERROR(EAGAIN)) continue;
      bool end = r == AVERROR_EOF || (f->fmt->pb && avio_feof(f->fmt->pb) && f->fmt->pb->error == 0);
      if (!end && r == AVERROR_INVALIDDATA) continue;  // one damaged packet, not the whole file
      if (!end) f->owner->error.store(1);               // a read that failed ends playback as an error
      // Both queues get the end marker, also after a read error, so each decoder drains and its
      // done field can reach this generation. Storing demux_done afterwards keeps the loop from
      // reading past the end again.
      queue_put(&f->vq, nullptr, serial);
      queue_put(&f->aq, nullptr, serial);
      f->demux_done.store(serial);
      continue;
    }
    bool keep = pkt->stream_index == f->video_stream;
    bool audio = false;
    for (const audio_track &t : f->tracks) audio = audio || t.stream == pkt->stream_index;
    if (keep || audio) {
      AVPacket *own = av_packet_alloc();
      // The reference moves into a packet the queue owns, leaving pkt blank for the next read; the
      // unref below then matters only for packets of unused streams.
      av_packet_move_ref(own, pkt);
      queue_put(keep ? &f->vq : &f->aq, own, serial);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
}

// ---- video thread ----

static bool deliver_picture(plat_video_ff *f, AVFrame *frame, int serial) {
  AVStream *s = f->fmt->streams[f->video_stream];
  int64_t ts = frame->best_effort_timestamp;
  double pts = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(s->time_base) - f->start;
  double step = s->avg_frame_rate.num > 0 ? 1.0 / av_q2d(s->avg_frame_rate) : 0.04;
  // Half a frame of tolerance keeps the picture nearest the target. At 25 frames per second and
  // target 10, a picture at 9.99 passes (10.01) and one at 9.97 is dropped (9.99).
  if (pts + step / 2 < f->serial_target.load()) return true;  // before the seek's target
  // Source and target sizes are equal, so this changes only the pixel format. The context is
  // reused until the size or format of the frames changes.
  f->sws = sws_getCachedContext(f->sws, frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!f->sws) return false;
  plat_video_picture p = plat_video_frames_blank(&f->owner->frames);
  p.w = frame->width;
  p.h = frame->height;
  p.pitch = p.w * 4;
  p.pixels.resize((size_t)p.pitch * p.h);
  uint8_t *dst[4] = {p.pixels.data(), nullptr, nullptr, nullptr};
  int dst_pitch[4] = {p.pitch, 0, 0, 0};
  sws_scale(f->sws, frame->data, frame->linesize, 0, frame->height, dst, dst_pitch);
  p.pts = pts;
  p.serial = serial;
  // A seek may have come in during the conversion; its flush has already run, so an old picture
  // must not be pushed behind it.
  if (serial != f->serial.load()) return true;
  return plat_video_frames_push(&f->owner->frames, std::move(p));
}

static void video_loop(plat_video_ff *f) {
  AVFrame *frame = av_frame_alloc();
  int dec_serial = -1;
  packet in;
  while (!f->quit.load() && queue_get(&f->vq, &in)) {
    // The decoder still holds reference frames from before the jump; without the flush they would
    // mix into the first pictures of the new generation.
    if (in.serial != dec_serial) {
      avcodec_flush_buffers(f->vdec);
      dec_serial = in.serial;
    }
    if (in.serial != f->serial.load()) {
      av_packet_free(&in.pkt);
      continue;
    }
    avcodec_send_packet(f->vdec, in.pkt);  // nullptr drains
    bool alive = true;
    int r;
    while (alive && (r = avcodec_receive_frame(f->vdec, frame)) == 0) {
      alive = deliver_picture(f, frame, in.serial);
      av_frame_unref(frame);
    }
    if (!in.pkt) {
      // A drained decoder refuses packets until it is flushed, and a later seek will need it
      // again. The done mark comes after the last picture was delivered, which
      // plat_video_ff_refresh relies on.
      avcodec_flush_buffers(f->vdec);
      dec_serial = -1;
      f->video_done.store(in.serial);
    }
    av_packet_free(&in.pkt);
    if (!alive) break;
  }
  av_frame_free(&frame);
}

// ---- audio thread ----

static void reset_tracks(plat_video_ff *f) {
  for (audio_track &t : f->tracks) {
    avcodec_flush_buffers(t.dec);
    // Freeing the resampler drops the samples it still holds from the old position; take_frame
    // builds a new one from the next frame.
    swr_free(&t.swr);
    t.fifo.clear();
    t.ended = false;
  }
}

// Decoded audio of one track, converted and trimmed to the generation's start, onto its fifo.
static void take_frame(plat_video_ff *f, audio_track *t, AVFrame *frame) {
  plat_video *v = f->owner;
  // Built from the first decoded frame, because that carries the sample format, rate and layout
  // actually delivered. A stream that names no layout gets the default one for its channel count.
  if (!t->swr) {
    AVChannelLayout in = {}, out = AV_CHANNEL_LAYOUT_STEREO;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else av_channel_layout_copy(&in, &frame->ch_layout);
    int r = swr_alloc_set_opts2(&t->swr, &out, AV_SAMPLE_FMT_FLT, v->mix_rate, &in, (AVSampleFormat)frame->format,
                                frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (r < 0 || swr_init(t->swr) < 0) {
      swr_free(&t->swr);
      return;
    }
  }
  int want = swr_get_out_samples(t->swr, frame->nb_samples);
  if (want <= 0) return;
  std::vector<float> out((size_t)want * 2);
  uint8_t *dst = (uint8_t *)out.data();
  int got = swr_convert(t->swr, &dst, want, (const uint8_t **)frame->extended_data, frame->nb_samples);
  if (got <= 0) return;
  AVStream *s = f->fmt->streams[t->stream];
  int64_t ts = frame->best_effort_timestamp;
  // A frame without a timestamp gets -1, which fails the -0.5 test below and is kept whole.
  double pts = ts == AV_NOPTS_VALUE ? -1 : ts * av_q2d(s->time_base) - f->start;
  size_t skip = 0;
  // The samples before a seek's target are cut while this track has none queued yet.
  if (t->fifo.empty() && pts >= -0.5 && pts < f->serial_target.load())
    skip = std::min((size_t)got, (size_t)((f->serial_target.load() - pts) * v->mix_rate));
  t->fifo.insert(t->fifo.end(), out.begin() + (ptrdiff_t)skip * 2, out.begin() + (ptrdiff_t)got * 2);
}

// Writes sum into the ring, waiting for room; false when the generation changed or the player quits.
static bool write_ring(plat_video_ff *f, const float *sum, size_t frames, int serial) {
  plat_video *v = f->owner;
  while (frames > 0) {
    // Tested on each round, so a seek or close also frees a writer that is waiting on a full ring.
    if (f->quit.load() || f->serial.load() != serial) return false;
    uint64_t n = plat_video_ring_write(&v->ring, sum, frames);
    sum += n * 2;
    frames -= n;
    if (frames == 0) break;
    // While paused nothing is dropped, so play continues with the sound already in the ring.
    if (!audio_pulled(v) && v->state.load() == PLAT_VIDEO_PLAYING) {
      // Nobody plays the sound: what is behind the clock is let go so decoding keeps pace.
      double behind = clock_now(v) - f->base_pts.load();
      if (behind > 0) plat_video_ring_drop_to(&v->ring, f->base_pos.load() + (uint64_t)(behind * v->mix_rate));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Sums what every track has in common (all of what is left once every track ended) into the ring.
static bool sum_tracks(plat_video_ff *f, int serial, bool *based) {
  size_t n = SIZE_MAX, most = 0;
  bool all_ended = true;
  for (audio_track &t : f->tracks) {
    size_t have = t.fifo.size() / 2;
    most = std::max(most, have);
    if (!t.ended) {
      n = std::min(n, have);
      all_ended = false;
    }
  }
  // A track with nothing while another has half a second waiting is silent there, not awaited.
  if (all_ended || most > (size_t)f->owner->mix_rate / 2) n = most;
  if (n == 0 || n == SIZE_MAX) return true;
  std::vector<float> sum(n * 2, 0.0f);
  for (audio_track &t : f->tracks) {
    size_t take = std::min(n * 2, t.fifo.size());
    for (size_t i = 0; i < take; i++) sum[i] += t.fifo[i];
    t.fifo.erase(t.fifo.begin(), t.fifo.begin() + (ptrdiff_t)take);
  }
  if (!*based) {
    // The first sum of a generation ties the ring to media time: take_frame has cut the sound to
    // start at the target, so the next write position plays at serial_target. base_serial is
    // stored last, so clock_now uses the pair only once both values are in place.
    f->base_pos.store(f->owner->ring.write.load());
    f->base_pts.store(f->serial_target.load());
    f->base_serial.store(serial);
    *based = true;
  }
  return write_ring(f, sum.data(), n, serial);
}

static void audio_loop(plat_video_ff *f) {
  plat_video *v = f->owner;
  AVFrame *frame = av_frame_alloc();
  int dec_serial = -1;
  bool based = false;
  packet in;
  while (!f->quit.load() && queue_get(&f->aq, &in)) {
    if (in.serial != dec_serial) {
      reset_tracks(f);
      dec_serial = in.serial;
      based = false;
      // Sound of the old generation that the callback has not read yet is dropped, so it is not
      // heard after the seek.
      plat_video_ring_drop_to(&v->ring, v->ring.write.load());
    }
    if (in.serial != f->serial.load()) {
      av_packet_free(&in.pkt);
      continue;
    }
    for (audio_track &t : f->tracks) {
      // A packet goes to the one track of its stream; the end marker goes to all tracks, so each
      // decoder is drained.
      if (in.pkt && t.stream != in.pkt->stream_index) continue;
      avcodec_send_packet(t.dec, in.pkt);
      while (avcodec_receive_frame(t.dec, frame) == 0) {
        take_frame(f, &t, frame);
        av_frame_unref(frame);
      }
      if (!in.pkt) t.ended = true;
    }
    // The result can be ignored: it is false only after a seek or on quit, and both are checked
    // before the next packet is used.
    sum_tracks(f, in.serial, &based);
    if (!in.pkt) {
      // Waits until the callback has played the rest (or nobody pulls) before the end counts.
      while (!f->quit.load() && f->serial.load() == in.serial && audio_pulled(v) &&
             plat_video_ring_read_pos(&v->ring) < v->ring.write.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Set after the ring has run out, because clock_now leaves the audio clock and
      // plat_video_ff_refresh may stop playback once it sees this.
      f->audio_done.store(in.serial);
      dec_serial = -1;
    }
    av_packet_free(&in.pkt);
  }
  av_frame_free(&frame);
}

// ---- opening and closing ----

static AVFormatContext *open_input(plat_video_ff *f, const char *path, bool remote, std::string *why) {
  std::string url;
  AVDictionary *opts = nullptr;
  if (remote || plat_video_is_url(path)) {
    if (!plat_video_is_http_url(path)) {
      *why = "only http and https addresses are played";
      return nullptr;
    }
    url = path;
    // The http protocols open tcp and tls beneath them, so those have to be listed as well.
    av_dict_set(&opts, "protocol_whitelist", kNetworkProtocols, 0);
    av_dict_set(&opts, "tls_verify", "1", 0);
    av_dict_set(&opts, "ca_file", kCaFile, 0);
    av_dict_set(&opts, "rw_timeout", kNetworkTimeoutUs, 0);
  } else {
    struct stat st;
    // Directories, devices and pipes are refused before FFmpeg opens them; opening a pipe could
    // block until somebody writes to it.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      *why = "not a readable file";
      return nullptr;
    }
    url = std::string("file:") + path;  // a name like "a:b.mp4" never picks a protocol "a"
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
  }
  av_dict_set(&opts, "format_whitelist", kVideoDemuxers, 0);
  AVFormatContext *fmt = avformat_alloc_context();
  if (!fmt) {
    av_dict_free(&opts);
    *why = "out of memory";
    return nullptr;
  }
  fmt->interrupt_callback.callback = interrupted;
  // FFmpeg keeps this pointer, so the player must outlive the context; plat_video_ff_close closes
  // the input before deleting the player.
  fmt->interrupt_callback.opaque = &f->quit;
  int r = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
  // The open leaves the options it did not use in the dictionary, and they are freed whether it
  // succeeded or not.
  av_dict_free(&opts);
  if (r < 0) {
    *why = "cannot open: " + av_error_text(r);
    return nullptr;  // freed by the failed open
  }
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    *why = "cannot read the streams";
    return nullptr;
  }
  return fmt;
}

// The track-list rule: flags in file order pick the audio streams when there is one per stream;
// otherwise the file's own default audio stream plays.
static void choose_tracks(plat_video_ff *f, const plat_video_options *o) {
  std::vector<int> audio;
  for (unsigned i = 0; i < f->fmt->nb_streams && audio.size() < (size_t)kMaxAudio; i++)
    if (f->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio.push_back((int)i);
  std::vector<int> chosen;
  // With audio streams 1, 2 and 3, flags 1, 0, 1 choose streams 1 and 3. Flags that are all 0
  // choose none, and the clock then follows wall time. At most 32 audio streams are collected, so
  // that is the largest count that can match.
  if (o && o->track_on && o->track_count == (int)audio.size()) {
    for (size_t k = 0; k < audio.size(); k++)
      if (o->track_on[k]) chosen.push_back(audio[k]);
  } else {
    int best = av_find_best_stream(f->fmt, AVMEDIA_TYPE_AUDIO, -1, f->video_stream, nullptr, 0);
    if (best >= 0) chosen.push_back(best);
  }
  for (int s : chosen) {
    std::string why;
    audio_track t;
    t.stream = s;
    t.dec = open_decoder(f->fmt->streams[s], &why);
    if (t.dec) f->tracks.push_back(std::move(t));  // a stream without a decoder is silent, not fatal
  }
  for (unsigned i = 0; i < f->fmt->nb_streams; i++) {
    bool used = (int)i == f->video_stream;
    for (const audio_track &t : f->tracks) used = used || t.stream == (int)i;
    // Unused streams are discarded inside the demuxer, so their packets do not reach demux_loop.
    // This needs video_stream to be set already.
    f->fmt->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

// Also takes a player whose opening failed halfway: threads that were not started are not
// joinable. All waits are broken before the joins, and the queues, decoders and input are freed
// after them, since the threads use these until they return.
void plat_video_ff_close(plat_video_ff *f) {
  if (!f) return;
  f->quit.store(true);
  queue_abort(&f->vq);
  queue_abort(&f->aq);
  plat_video_frames_abort(&f->owner->frames);
  {
    std::lock_guard<std::mutex> hold(f->ctl);
    f->ctl_changed.notify_all();
  }
  if (f->demux.joinable()) f->demux.join();
  if (f->video.joinable()) f->video.join();
  if (f->audio.joinable()) f->audio.join();
  queue_clear(&f->vq);
  queue_clear(&f->aq);
  for (audio_track &t : f->tracks) {
    avcodec_free_context(&t.dec);
    swr_free(&t.swr);
  }
  avcodec_free_context(&f->vdec);
  sws_freeContext(f->sws);
  if (f->fmt) avformat_close_input(&f->fmt);
  delete f;
}

plat_video_ff *plat_video_ff_open(plat_video *v, const char *path, const plat_video_options *o, char *err,
                                  size_t err_cap) {
  av_log_set_level(AV_LOG_QUIET);
  plat_video_ff *f = new plat_video_ff;
  f->owner = v;
  std::string why;
  f->fmt = open_input(f, path, o && o->remote, &why);
  if (f->fmt) {
    f->video_stream = av_find_best_stream(f->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (f->video_stream < 0) why = "no video stream";
    else f->vdec = open_decoder(f->fmt->streams[f->video_stream], &why);
  }
  // Covers a failed input, a missing video stream and a missing decoder alike; why holds the
  // reason of the first step that failed.
  if (!f->vdec) {
    plat_video_copy_error(err, err_cap, why.c_str());
    plat_video_ff_close(f);
    return nullptr;
  }
  f->width = f->vdec->width;
  f->height = f->vdec->height;
  if (f->fmt->start_time != AV_NOPTS_VALUE) f->start = (double)f->fmt->start_time / AV_TIME_BASE;
  if (f->fmt->duration > 0) f->duration = (double)f->fmt->duration / AV_TIME_BASE;
  choose_tracks(f, o);
  v->frames.sdl_format = SDL_PIXELFORMAT_RGBA32;
  plat_video_ring_init(&v->ring, 1 << 15);
  // State and clock are set before the threads start, because they test for PLAYING and read the
  // clock.
  v->state.store(PLAT_VIDEO_PLAYING);
  set_clock(f, 0);
  v->ff = f;  // the threads reach the player through the record from their first moment
  f->demux = std::thread(demux_loop, f);
  f->video = std::thread(video_loop, f);
  f->audio = std::thread(audio_loop, f);
  return f;
}

// ---- transport ----

void plat_video_ff_play(plat_video *v) {
  plat_video_ff *f = v->ff;
  int s = v->state.load();
  if (s == PLAT_VIDEO_PLAYING) return;
  if (s == PLAT_VIDEO_STOPPED) {
    v->error.store(0);
    request_seek(f, 0);
    set_clock(f, 0);
  } else {
    // Reading the clock while still paused gives the frozen time; it is anchored to this moment
    // before the state changes, so the pause does not count as playback.
    set_clock(f, clock_now(v));
  }
  v->state.store(PLAT_VIDEO_PLAYING);
}

void plat_video_ff_pause(plat_video *v) {
  if (v->state.load() != PLAT_VIDEO_PLAYING) return;
  // Read while still PLAYING, so the time up to this moment is included before the clock freezes.
  double t = clock_now(v);
  v->state.store(PLAT_VIDEO_PAUSED);
  set_clock(v->ff, t);
}

void plat_video_ff_stop(plat_video *v) {
  v->state.store(PLAT_VIDEO_STOPPED);
  request_seek(v->ff, 0);
  set_clock(v->ff, 0);
}

bool plat_video_ff_seek(plat_video *v, double seconds) {
  plat_video_ff *f = v->ff;
  // Written this way round so that NaN is refused along with negative times.
  if (!(seconds >= 0)) return false;
  if (f->duration > 0) seconds = std::min(seconds, f->duration);
  request_seek(f, seconds);
  set_clock(f, seconds);
  // A stopped player would start again at 0 on play; as PAUSED it continues from the chosen
  // position.
  if (v->state.load() == PLAT_VIDEO_STOPPED) v->state.store(PLAT_VIDEO_PAUSED);
  return true;
}

double plat_video_ff_duration(const plat_video *v) { return v->ff->duration; }

double plat_video_ff_position(plat_video *v) {
  if (v->state.load() == PLAT_VIDEO_STOPPED) return 0;
  double t = std::max(0.0, clock_now(v));
  return v->ff->duration > 0 ? std::min(t, v->ff->duration) : t;
}

// Turns PLAYING into STOPPED once the video thread is done, no picture of this generation waits
// and pulled sound has run out. With a known duration of 10 s the clock must also have reached
// 9.95, unless an error ended the reading early.
void plat_video_ff_refresh(plat_video *v) {
  plat_video_ff *f = v->ff;
  if (v->state.load() != PLAT_VIDEO_PLAYING) return;
  int serial = f->serial.load();
  if (f->video_done.load() != serial || !plat_video_frames_empty(&v->frames, serial)) return;
  if (!f->tracks.empty() && f->audio_done.load() != serial && audio_pulled(v)) return;
  // The last picture was taken; it is given its own time before the end counts.
  if (f->duration > 0 && clock_now(v) < f->duration - 0.05 && !v->error.load()) return;
  v->state.store(PLAT_VIDEO_STOPPED);
  set_clock(f, 0);
}

bool plat_video_ff_size(const plat_video *v, int *w, int *h) {
  if (w) *w = v->ff->width;
  if (h) *h = v->ff->height;
  return v->ff->width > 0 && v->ff->height > 0;
}

bool plat_video_ff_update_texture(plat_video *v, SDL_Renderer *r, SDL_Texture **tex) {
  plat_video_ff_refresh(v);
  return plat_video_frames_upload(&v->frames, v->ff->serial.load(), clock_now(v), r, tex);
}

// ---- the demux path on its own (fuzzing) ----

plat_video_scan_result plat_video_scan(const char *path, bool remote) {
  plat_video_scan_result res = {false, 0, 0, 0};
  av_log_set_level(AV_LOG_QUIET);
  plat_video_ff f;
  std::string why;
  f.fmt = open_input(&f, path, remote, &why);
  if (!f.fmt) return res;
  res.opened = true;
  f.video_stream = av_find_best_stream(f.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (f.video_stream >= 0) {
    f.vdec = open_decoder(f.fmt->streams[f.video_stream], &why);
    if (f.vdec) {
      choose_tracks(&f, nullptr);
    }
  }
  AVPacket *pkt = av_packet_alloc();
  AVFrame *frame = av_frame_alloc();
  auto drain = [&](AVCodecContext *c, AVPacket *p, long *count) {
    // A refused packet is skipped, but a null one goes on to collect the pictures or sound the
    // decoder still holds.
    if (avcodec_send_packet(c, p) < 0 && p) return;
    while (avcodec_receive_frame(c, frame) == 0) {
      (*count)++;
      av_frame_unref(frame);
    }
  };
  while (res.packets < 100000 && av_read_frame(f.fmt, pkt) >= 0) {
    res.packets++;
    if (f.vdec && pkt->stream_index == f.video_stream) drain(f.vdec, pkt, &res.pictures);
    for (audio_track &t : f.tracks)
      if (t.stream == pkt->stream_index) drain(t.dec, pkt, &res.sound_blocks);
    av_packet_unref(pkt);
  }
  if (f.vdec) drain(f.vdec, nullptr, &res.pictures);
  for (audio_track &t : f.tracks) {
    drain(t.dec, nullptr, &res.sound_blocks);
    avcodec_free_context(&t.dec);
  }
  f.tracks.clear();
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&f.vdec);
  avformat_close_input(&f.fmt);
  return res;
}
