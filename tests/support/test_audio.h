// Audio fixtures for tests: WAV files built byte by byte, and files made by the ffmpeg tool.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a built WAV file holds. Sizes left at -1 are computed from the data.
struct test_wav_layout {
  int tag = 1;                // 1 PCM, 3 float, 0xFFFE extensible
  int sub_tag = 1;            // extensible: the sub-format's first two bytes
  bool good_guid = true;      // extensible: the standard GUID tail
  int channels = 1;
  uint32_t rate = 48000;
  int bits = 16;
  int block_align = -1;       // -1: channels x bytes
  int fmt_size = 16;          // bytes of the fmt body (at least 40 for extensible)
  std::string before_fmt;     // whole chunks placed before fmt
  int64_t data_size = -1;     // the data chunk's size field (-1: the real size)
  std::string after_data;     // whole chunks after the data
  const char *riff = "RIFF";
};

std::string test_wav_build(const test_wav_layout &spec, const std::string &data);
std::string test_chunk(const char id[4], const std::string &body);  // with its pad byte
std::string test_le16(int v);
std::string test_le32(uint32_t v);
std::string test_pcm16(const std::vector<int> &samples);
std::string test_f32(const std::vector<float> &samples);

// Runs ffmpeg quietly with these arguments (input options, output); true when it made the file.
bool test_ffmpeg(const std::string &args, const std::string &out_path);
// Decodes a file with the ffmpeg tool to interleaved 48 kHz float stereo (or the file's own rate and
// channels when native is set).
std::vector<float> test_ffmpeg_f32(const std::string &path, bool native, int *channels = nullptr);

// A static file server on 127.0.0.1 with byte ranges, optional TLS (cert and key files, or "-"), and
// /redirect/... answering 302 to redirect_to. Stopped with the object.
struct test_media_server {
  int port = 0;  // 0 when it could not start
  int pid = 0;
  test_media_server(const std::string &root, const std::string &cert, const std::string &key,
                    const std::string &redirect_to);
  ~test_media_server();
  std::string url(const std::string &name, bool tls = false) const;
  test_media_server(const test_media_server &) = delete;
  test_media_server &operator=(const test_media_server &) = delete;
};

// A self-signed certificate for 127.0.0.1 (cert.pem, key.pem in dir); false without the openssl tool.
bool test_make_certificate(const std::string &dir);
