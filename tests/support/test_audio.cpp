/*
 * Builds WAV files byte by byte, makes reference audio with the ffmpeg tools, and runs a Python
 * media server for playback tests. The little-endian helpers feed test_chunk and test_wav_build,
 * whose layout can be bent to give malformed headers. Shell helpers append "echo ok" after &&, so
 * finding "ok" in the output stands for a zero exit status.
 */
#include "test_audio.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

std::string test_le16(int v) { return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; }
std::string test_le32(uint32_t v) {
  return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

// RIFF chunks start on even offsets: an odd body gets a pad byte that the size leaves out, so 3
// bytes are stored as 4 with size 3.
std::string test_chunk(const char id[4], const std::string &body) {
  std::string c(id, 4);
  c += test_le32((uint32_t)body.size()) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

std::string test_pcm16(const std::vector<int> &samples) {
  std::string s;
  for (int v : samples) s += test_le16(v);
  return s;
}

std::string test_f32(const std::vector<float> &samples) {
  std::string s(samples.size() * 4, '\0');
  memcpy(&s[0], samples.data(), s.size());
  return s;
}

// Negative block_align and data_size mean derive the value; others are written as given, even if
// they contradict the data. For 2 channels of 12 bits, bytes is 2 and block is 4.
std::string test_wav_build(const test_wav_layout &w, const std::string &data) {
  int bytes = (w.bits + 7) / 8;
  int block = w.block_align >= 0 ? w.block_align : w.channels * bytes;
  std::string fmt = test_le16(w.tag) + test_le16(w.channels) + test_le32(w.rate) +
                    test_le32(w.rate * (uint32_t)block) + test_le16(block) + test_le16(w.bits);
  // The extension size counts what follows the first 18 bytes: 22 for a 40-byte fmt chunk.
  if (w.fmt_size >= 18) fmt += test_le16(w.fmt_size - 18);
  if (w.fmt_size >= 40) {
    fmt += test_le16(w.bits) + test_le32(3) + test_le16(w.sub_tag);
    const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::string t((const char *)tail, 14);
    // Changing the last byte spoils the subformat GUID while the tag before it stays valid.
    if (!w.good_guid) t[13] = 0x72;
    fmt += t;
  }
  // Cuts or zero-pads to the requested size, so 14 drops the bits field.
  fmt.resize((size_t)w.fmt_size, '\0');
  std::string body = "WAVE" + w.before_fmt + test_chunk("fmt ", fmt);
  // Written by hand rather than with test_chunk so the declared size can differ from the real one.
  // The RIFF size below still counts the actual bytes.
  std::string d = "data" + test_le32(w.data_size >= 0 ? (uint32_t)w.data_size : (uint32_t)data.size()) + data;
  if (data.size() & 1) d += '\0';
  body += d + w.after_data;
  return std::string(w.riff, 4) + test_le32((uint32_t)body.size()) + body;
}

bool test_ffmpeg(const std::string &args, const std::string &out_path) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + out_path +
                    "' >/dev/null 2>&1 && echo ok";
  return test_run_command(cmd).find("ok") != std::string::npos;
}

// Decodes the first audio stream to raw floats, keeping its own rate and channels if native, else
// as 48 kHz stereo. An empty result means failure or no samples, and on failure channels is left
// untouched.
std::vector<float> test_ffmpeg_f32(const std::string &path, bool native, int *channels) {
  std::string raw = path + ".ref.f32";
  std::string args = "-i '" + path + "' -map 0:a:0 -f f32le " + (native ? "" : "-ar 48000 -ac 2 ");
  std::vector<float> out;
  if (!test_ffmpeg(args, raw)) return out;
  if (channels) {
    std::string n = test_run_command("ffprobe -v error -select_streams a:0 -show_entries stream=channels "
                                     "-of csv=p=0 '" + path + "'");
    *channels = native ? atoi(n.c_str()) : 2;
  }
  std::string bytes = test_read_file(raw);
  out.resize(bytes.size() / 4);
  if (!out.empty()) memcpy(out.data(), bytes.data(), out.size() * 4);
  remove(raw.c_str());
  return out;
}

// The child's stdout is the pipe, and its first line is read as the port. Waiting for that line
// also waits for the script to get that far.
test_media_server::test_media_server(const std::string &root, const std::string &cert, const std::string &key,
                                     const std::string &redirect_to) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string script = std::string(WICK_SOURCE_DIR) + "/tests/support/test_media_server.py";
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execlp("python3", "python3", script.c_str(), root.c_str(), cert.c_str(), key.c_str(), redirect_to.c_str(),
           (char *)nullptr);
    // Reached only if exec fails; _exit skips the exit handlers and buffers inherited from the
    // test.
    _exit(127);
  }
  // With this write end left open, a child that died early would never produce end of file and the
  // read would hang. As it is, an empty line gives port 0.
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return;
  }
  pid = child;
  char line[32] = {};
  size_t got = 0;
  while (got < sizeof line - 1) {
    ssize_t r = read(fds[0], line + got, 1);
    if (r <= 0 || line[got] == '\n') break;
    got++;
  }
  close(fds[0]);
  port = atoi(line);
}

test_media_server::~test_media_server() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    // Reaps the child so that no zombie is left.
    waitpid(pid, nullptr, 0);
  }
}

std::string test_media_server::url(const std::string &name, bool tls) const {
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/" + name;
}

// The IP goes in subjectAltName because TLS clients match an address there. The key is
// unencrypted, so no passphrase prompt can stall a test.
bool test_make_certificate(const std::string &dir) {
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                    "-addext subjectAltName=IP:127.0.0.1 -keyout '" + dir + "/key.pem' -out '" + dir +
                    "/cert.pem' >/dev/null 2>&1 && echo ok";
  return test_run_command(cmd).find("ok") != std::string::npos;
}
