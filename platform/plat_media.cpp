/*
 * Opens a local sound file or an http(s) stream with FFmpeg and hands out one audio stream as
 * interleaved samples. The calls go in order: open, select a stream, optionally request a sample
 * type, then read until the end flag; seek may come between reads. Each read pulls decoded frames,
 * feeding packets from the demuxer when the decoder runs dry, and passes a frame through a
 * converter that configure rebuilds when the frame's format changes. Apart from the certificate
 * path and the startup switch, the state lives in plat_media.
 */
#include "platform/plat_media.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Demuxers of the formats the audio engine opens: a playlist or concat demuxer can never be chosen.
constexpr const char *kLocalDemuxers = "mp3,aac,mov,flac,asf,ogg,wav,aiff,mpegts";
constexpr const char *kNetworkDemuxers = "mp3,aac,mov,flac,asf,ogg,wav,aiff,matroska";
constexpr const char *kNetworkProtocols = "http,https,tcp,tls";
constexpr const char *kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char *kNetworkTimeoutUs = "10000000";  // a network read that stalls 10 s fails

std::atomic<bool> g_fail_startup{false};
// Guards g_ca_file, which may be replaced while another thread opens a stream.
std::mutex g_ca_lock;
std::string g_ca_file = kSystemCaFile;

// FFmpeg polls this during blocking input and gives up once it returns non-zero. A null quit never
// interrupts.
int interrupted(void *opaque) {
  const int32_t *quit = (const int32_t *)opaque;
  return quit && std::atomic_ref<const int32_t>(*quit).load() != 0;
}

bool is_http_url(const char *u) { return strncmp(u, "http://", 7) == 0 || strncmp(u, "https://", 8) == 0; }

}  // namespace

struct plat_media {
  AVFormatContext *fmt = nullptr;
  AVCodecContext *dec = nullptr;
  SwrContext *swr = nullptr;
  AVPacket *pkt = nullptr;
  AVFrame *frame = nullptr;
  // -1 until plat_media_select succeeds; duration and seek test for that.
  int32_t stream = -1;
  plat_media_subtype subtype = PLAT_MEDIA_FLOAT;
  AVSampleFormat out_fmt = AV_SAMPLE_FMT_FLT;
  int out_bytes = 4;
  // What the converter was set up for, and what the caller was told.
  int in_rate = 0, in_format = -1;
  AVChannelLayout in_layout = {};
  uint32_t channels = 0, rate = 0;
  // Holds the converted samples that plat_media_read hands out; owned here and freed by
  // plat_media_close.
  uint8_t *buf = nullptr;
  int buf_samples = 0;
  // Set once the decoder has been told that no more packets come; a seek clears it.
  bool flushed = false;
};

bool plat_media_startup(void) { return !g_fail_startup.load(); }
void plat_media_inject_startup_failure(bool on) { g_fail_startup.store(on); }

void plat_media_set_ca_file(const char *path) {
  std::lock_guard<std::mutex> hold(g_ca_lock);
  // A null or empty path goes back to the system's bundle. Streams already open are not touched,
  // since each open takes its own copy.
  g_ca_file = path && *path ? path : kSystemCaFile;
}

plat_media *plat_media_open(const char *path, plat_media_kind kind, const int32_t *quit) {
  if (!path || !*path) return nullptr;
  av_log_set_level(AV_LOG_QUIET);
  std::string url;
  AVDictionary *opts = nullptr;
  if (kind == PLAT_MEDIA_NETWORK) {
    if (!is_http_url(path)) return nullptr;
    url = path;
    std::string ca;
    {
      // Copied under the lock, so the slow network open runs without holding it.
      std::lock_guard<std::mutex> hold(g_ca_lock);
      ca = g_ca_file;
    }
    av_dict_set(&opts, "protocol_whitelist", kNetworkProtocols, 0);
    av_dict_set(&opts, "format_whitelist", kNetworkDemuxers, 0);
    av_dict_set(&opts, "tls_verify", "1", 0);
    av_dict_set(&opts, "ca_file", ca.c_str(), 0);
    av_dict_set(&opts, "rw_timeout", kNetworkTimeoutUs, 0);
    av_dict_set(&opts, "reconnect", "1", 0);
    av_dict_set(&opts, "reconnect_delay_max", "4", 0);
  } else {
    // Only regular files: a FIFO named like a sound file would block the decoding thread for good.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // Always through the file protocol: a name like "a:b.mp3" must not pick a protocol "a".
    url = std::string("file:") + path;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "format_whitelist", kLocalDemuxers, 0);
  }
  plat_media *m = new plat_media;
  m->fmt = avformat_alloc_context();
  if (!m->fmt) {
    av_dict_free(&opts);
    delete m;
    return nullptr;
  }
  m->fmt->interrupt_callback.callback = interrupted;
  // The pointer is kept as long as the context lives, so the caller's flag must outlive the
  // plat_media.
  m->fmt->interrupt_callback.opaque = (void *)quit;
  int r = avformat_open_input(&m->fmt, url.c_str(), nullptr, &opts);
  // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
  // whether the open worked or not.
  av_dict_free(&opts);
  if (r < 0) {
    m->fmt = nullptr;  // freed by the failed open
    plat_media_close(m);
    return nullptr;
  }
  if (avformat_find_stream_info(m->fmt, nullptr) < 0) {
    plat_media_close(m);
    return nullptr;
  }
  m->pkt = av_packet_alloc();
  m->frame = av_frame_alloc();
  if (!m->pkt || !m->frame) {
    plat_media_close(m);
    return nullptr;
  }
  return m;
}

void plat_media_close(plat_media *m) {
  // Also takes a half-built object from a failed open: the FFmpeg free functions used here accept
  // null members.
  if (!m) return;
  swr_free(&m->swr);
  avcodec_free_context(&m->dec);
  if (m->fmt) avformat_close_input(&m->fmt);
  av_packet_free(&m->pkt);
  av_frame_free(&m->frame);
  av_channel_layout_uninit(&m->in_layout);
  av_freep(&m->buf);
  delete m;
}

int32_t plat_media_audio_streams(plat_media *m, plat_media_stream *out, int32_t max) {
  if (!m || !m->fmt) return 0;
  int32_t n = 0;
  for (unsigned i = 0; i < m->fmt->nb_streams && n < max; i++) {
    AVStream *s = m->fmt->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    out[n].index = (int32_t)i;
    // A container without stream ids gives 0, and the position counted from 1 stands in: the
    // stream at index 0 gets id 1. Selecting goes by index, not by this id.
    out[n].id = s->id ? (uint32_t)s->id : i + 1;
    n++;
  }
  return n;
}

int32_t plat_media_best_audio_stream(plat_media *m) {
  if (!m || !m->fmt) return -1;
  int r = av_find_best_stream(m->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  return r < 0 ? -1 : r;
}

bool plat_media_select(plat_media *m, int32_t index) {
  if (!m || !m->fmt || index < 0 || (unsigned)index >= m->fmt->nb_streams) return false;
  AVStream *s = m->fmt->streams[index];
  if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
  const AVCodec *codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) return false;
  // Drops the decoder of an earlier selection, so a stream can be chosen again on the same file.
  avcodec_free_context(&m->dec);
  m->dec = avcodec_alloc_context3(codec);
  if (!m->dec || avcodec_parameters_to_context(m->dec, s->codecpar) < 0) return false;
  m->dec->pkt_timebase = s->time_base;
  m->dec->thread_count = 0;  // as many as the decoder can use, as the ffmpeg tool does
  if (avcodec_open2(m->dec, codec, nullptr) < 0) return false;
  // Tells the demuxer to drop the other streams' packets, which spares reading them;
  // plat_media_read still checks the index of what arrives.
  for (unsigned i = 0; i < m->fmt->nb_streams; i++)
    m->fmt->streams[i]->discard = (int)i == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  m->stream = index;
  // Taken from the stream's parameters until a frame is decoded; configure corrects them and
  // reports the difference.
  m->channels = (uint32_t)m->dec->ch_layout.nb_channels;
  m->rate = (uint32_t)m->dec->sample_rate;
  return true;
}

bool plat_media_request(plat_media *m, plat_media_subtype subtype) {
  // Needs a selected stream, because the integer width is chosen from that decoder's own format.
  if (!m || !m->dec) return false;
  m->subtype = subtype;
  if (subtype == PLAT_MEDIA_FLOAT) {
    m->out_fmt = AV_SAMPLE_FMT_FLT;
    m->out_bytes = 4;
  } else {
    // The packed form lets planar formats compare alike: planar 16-bit counts as S16 and gives 2
    // bytes a sample. Everything other than 8 and 16 bits, float included, gives 32-bit integers.
    AVSampleFormat native = av_get_packed_sample_fmt(m->dec->sample_fmt);
    bool narrow = native == AV_SAMPLE_FMT_U8 || native == AV_SAMPLE_FMT_S16;
    m->out_fmt = narrow ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    m->out_bytes = narrow ? 2 : 4;
  }
  // Without this, configure would find the frame format unchanged and go on converting to the old
  // sample type.
  swr_free(&m->swr);  // set up again for the next frame
  m->in_format = -1;
  return true;
}

bool plat_media_get_format(plat_media *m, plat_media_format *out) {
  if (!m || !m->dec || !out) return false;
  out->subtype = m->subtype;
  out->channels = m->channels;
  out->rate = m->rate;
  out->bits = (uint32_t)m->out_bytes * 8;
  // Bytes for one sample of every channel: stereo float is 2 * 4 = 8.
  out->block = m->channels * (uint32_t)m->out_bytes;
  return true;
}

int64_t plat_media_duration(plat_media *m) {
  if (!m || !m->fmt) return 0;
  // The container's duration is in microseconds and the result in units of 100 ns: 3 s is 3000000
  // and becomes 30000000.
  if (m->fmt->duration > 0 && m->fmt->duration != AV_NOPTS_VALUE) return m->fmt->duration * 10;
  if (m->stream >= 0) {
    AVStream *s = m->fmt->streams[m->stream];
    // Next choice is the selected stream's duration, counted in its own time base: 441000 at
    // 1/44100 is 10 s and gives 100000000. With neither known the result is 0.
    if (s->duration > 0 && s->duration != AV_NOPTS_VALUE)
      return av_rescale_q(s->duration, s->time_base, AVRational{1, 10000000});
  }
  return 0;
}

// Sets the converter up for this frame's format; true when the caller's channels or rate changed.
static bool configure(plat_media *m, const AVFrame *f, bool *failed) {
  *failed = false;
  bool same = m->swr && f->format == m->in_format && f->sample_rate == m->in_rate &&
              av_channel_layout_compare(&f->ch_layout, &m->in_layout) == 0;
  if (same) return false;
  swr_free(&m->swr);
  av_channel_layout_uninit(&m->in_layout);
  AVChannelLayout in = {};
  // A frame that gives only a channel count gets the usual layout for that count, such as stereo
  // for 2, as the converter needs a definite one.
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, f->ch_layout.nb_channels);
  else av_channel_layout_copy(&in, &f->ch_layout);
  av_channel_layout_copy(&m->in_layout, &f->ch_layout);
  // Layout and rate are the same on both sides, so only the sample type and packing are converted.
  // A new rate or channel count is therefore passed on to the caller, not hidden by resampling.
  if (swr_alloc_set_opts2(&m->swr, &in, m->out_fmt, f->sample_rate, &in, (AVSampleFormat)f->format,
                          f->sample_rate, 0, nullptr) < 0 ||
      swr_init(m->swr) < 0) {
    av_channel_layout_uninit(&in);
    *failed = true;
    return false;
  }
  av_channel_layout_uninit(&in);
  m->in_format = f->format;
  m->in_rate = f->sample_rate;
  // A change of sample format alone rebuilds the converter but is not reported, since the caller's
  // output stays the same.
  bool changed = (uint32_t)f->ch_layout.nb_channels != m->channels || (uint32_t)f->sample_rate != m->rate;
  m->channels = (uint32_t)f->ch_layout.nb_channels;
  m->rate = (uint32_t)f->sample_rate;
  return changed;
}

// Returns false only without an open file or decoder; errors and the end come back as true with a
// flag and no data. The samples lie in the object's own buffer, so they must be used before the
// next read or the close.
bool plat_media_read(plat_media *m, const uint8_t **data, int64_t *bytes, uint32_t *flags) {
  *data = nullptr;
  *bytes = 0;
  *flags = 0;
  if (!m || !m->dec || !m->fmt) return false;
  for (;;) {
    // Frames are drained before a new packet is read, because one packet can yield several frames
    // and the decoder may refuse input while output waits.
    int r = avcodec_receive_frame(m->dec, m->frame);
    if (r == 0) {
      bool failed = false;
      if (configure(m, m->frame, &failed)) *flags |= PLAT_MEDIA_FORMAT_CHANGED;
      if (failed) {
        *flags |= PLAT_MEDIA_ERROR;
        return true;
      }
      int want = swr_get_out_samples(m->swr, m->frame->nb_samples);
      if (want > m->buf_samples) {
        av_freep(&m->buf);
        if (av_samples_alloc(&m->buf, nullptr, (int)m->channels, want, m->out_fmt, 0) < 0) {
          m->buf_samples = 0;
          *flags |= PLAT_MEDIA_ERROR;
          return true;
        }
        m->buf_samples = want;
      }
      // want is an upper limit and got the true count per channel: 1024 stereo float samples make
      // 1024 * 2 * 4 = 8192 bytes.
      int got = swr_convert(m->swr, &m->buf, want, (const uint8_t **)m->frame->extended_data, m->frame->nb_samples);
      av_frame_unref(m->frame);
      if (got < 0) {
        *flags |= PLAT_MEDIA_ERROR;
        return true;
      }
      *data = m->buf;
      *bytes = (int64_t)got * m->channels * m->out_bytes;
      return true;
    }
    if (r == AVERROR_EOF) {
      *flags |= PLAT_MEDIA_EOS;
      return true;
    }
    if (r == AVERROR_INVALIDDATA) continue;  // a damaged frame: the decoder goes on with the next
    // EAGAIN means the decoder needs another packet, which the rest of the loop supplies; other
    // codes end this read with an error.
    if (r != AVERROR(EAGAIN)) {
      *flags |= PLAT_MEDIA_ERROR;
      return true;
    }
    if (m->flushed) {
      *flags |= PLAT_MEDIA_EOS;
      return true;
    }
    r = av_read_frame(m->fmt, m->pkt);
    if (r == AVERROR_EOF) {
      // A null packet starts draining: the decoder gives out the frames it still holds back and
      // then reports EOF, which becomes the end flag above. Stopping here instead would lose the
      // last samples.
      avcodec_send_packet(m->dec, nullptr);
      m->flushed = true;
      continue;
    }
    if (r == AVERROR_INVALIDDATA) continue;  // one damaged packet is skipped, not the whole file
    // An open cut off by the quit flag ends up here too, as an error and not as the end of the
    // stream.
    if (r < 0) {
      *flags |= PLAT_MEDIA_ERROR;
      return true;
    }
    if (m->pkt->stream_index == m->stream) {
      int s = avcodec_send_packet(m->dec, m->pkt);
      // Damaged data is passed over, so one bad packet costs its own sound and not the rest of the
      // file.
      if (s < 0 && s != AVERROR_INVALIDDATA && s != AVERROR(EAGAIN)) {
        av_packet_unref(m->pkt);
        *flags |= PLAT_MEDIA_ERROR;
        return true;
      }
    }
    // av_read_frame hands over a reference with each packet, so it is dropped here for unwanted
    // streams as well.
    av_packet_unref(m->pkt);
  }
}

bool plat_media_seek(plat_media *m, int64_t position_100ns) {
  if (!m || !m->fmt || !m->dec || m->stream < 0 || position_100ns < 0) return false;
  // Stream -1 below makes the seek count in microseconds, so 15000000 units of 100 ns become
  // 1500000. The open range on both sides lets the demuxer land on the nearest point it can, which
  // need not be the exact position.
  int64_t ts = av_rescale_q(position_100ns, AVRational{1, 10000000}, AV_TIME_BASE_Q);
  if (avformat_seek_file(m->fmt, -1, INT64_MIN, ts, INT64_MAX, 0) < 0) return false;
  // Frames from before the jump must not come out after it. Flushing also ends the draining state,
  // and with flushed cleared, reading works again after the end was reached. A failed seek leaves
  // the decoder as it was.
  avcodec_flush_buffers(m->dec);
  m->flushed = false;
  return true;
}
