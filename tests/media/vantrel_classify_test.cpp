// What a path or URL names by its text: the kind, the extension lists, the URL test, titles and the
// transport's time text.
#include <gtest/gtest.h>

#include <string>

#include "media/vantrel_internal.h"

namespace {

TEST(VantrelClassify, KindByName) {
  struct Case {
    const char *path;
    int kind;
  } cases[] = {
      {"https://h/x.MP4?q=1", VANTREL_VIDEO},           // the extension ignores case, the query is cut
      {"http://h/a/b/clip.webm#t=3", VANTREL_VIDEO},
      {"https://h/live", VANTREL_STREAM},               // no dot in the last segment
      {"https://h/song.mp3", VANTREL_STREAM},           // audio links stream
      {"https://h.example.mp4", VANTREL_STREAM},        // a host is no file name
      {"https://h/dir.mp4/", VANTREL_STREAM},           // the last segment is empty
      {"HTTPS://h/x.mkv", VANTREL_VIDEO},
      {"/m/a.mp4", VANTREL_VIDEO},
      {"/m/a.ogg", VANTREL_AUDIO},
      {"/m/a.opus", VANTREL_AUDIO},
      {"/m/a.oga", VANTREL_VIDEO},                      // audio the video player plays
      {"/m/a.wv", VANTREL_VIDEO},
      {"/m/a.AIFF", VANTREL_AUDIO},
      {"/m/a.aif", VANTREL_AUDIO},
      {"/m/a.chain", VANTREL_AUDIO},
      {"/m/a.png", VANTREL_NONE},                       // the viewers decide
      {"/m/folder.mp4/readme", VANTREL_NONE},           // a dotted folder gives no extension
      {"/m/noext", VANTREL_NONE},
      {"", VANTREL_NONE},
  };
  for (const Case &c : cases) EXPECT_EQ(vantrel_classify_name(c.path), c.kind) << c.path;
}

TEST(VantrelClassify, ExtensionTest) {
  EXPECT_TRUE(vantrel_ext_in_list("a.MKV", VANTREL_VIDEO_EXTS));
  EXPECT_FALSE(vantrel_ext_in_list("a.", VANTREL_VIDEO_EXTS));        // an empty extension never matches
  EXPECT_FALSE(vantrel_ext_in_list("a.mp", VANTREL_VIDEO_EXTS));      // whole entries only
  EXPECT_FALSE(vantrel_ext_in_list("a.mp4\\b", VANTREL_VIDEO_EXTS));  // a separator after the dot
  EXPECT_FALSE(vantrel_ext_in_list("a.mp4xxxxxxxxx", VANTREL_VIDEO_EXTS));
  EXPECT_TRUE(vantrel_is_url("HtTp://x"));
  EXPECT_FALSE(vantrel_is_url("ftp://x"));
  EXPECT_FALSE(vantrel_is_url("/http://x"));
}

TEST(VantrelClassify, Titles) {
  struct Case {
    const char *path, *title;
  } cases[] = {
      {"/home/u/Music/song.flac", "song.flac"},
      {"https://cdn.example.org/v/clip.mp4?sig=abc", "cdn.example.org  \xC2\xB7  clip.mp4"},
      {"https://radio.example.org/", "radio.example.org"},
      {"http://host:8080?x=/y.mp3", "host:8080"},
      {"https://h/a/b#frag/c", "h  \xC2\xB7  b"},
  };
  for (const Case &c : cases) {
    char out[VANTREL_TITLE_MAX];
    vantrel_make_title(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.title) << c.path;
  }
  std::string long_url = "https://h/" + std::string(400, 'x') + ".mp4";
  char out[VANTREL_TITLE_MAX];
  vantrel_make_title(long_url.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out).size(), (size_t)VANTREL_TITLE_MAX - 1);  // cut to fit, never overrun
}

TEST(VantrelClassify, FileAddresses) {
  struct Case {
    const char *url, *path;  // null: not a local file
  } cases[] = {
      {"file:///home/u/My%20Music/a.mp3", "/home/u/My Music/a.mp3"},
      {"file://localhost/tmp/b.mp4", "/tmp/b.mp4"},
      {"FILE:///tmp/c%2Fd.wav?x#y", "/tmp/c/d.wav"},
      {"file://otherhost/tmp/x.mp3", nullptr},
      {"file:///tmp/%00.mp3", nullptr},
      {"file:///tmp/%zz.mp3", nullptr},
      {"https://h/a.mp3", nullptr},
  };
  for (const Case &c : cases) {
    char out[64];
    EXPECT_EQ(vantrel_file_url_path(c.url, out, sizeof out), c.path != nullptr) << c.url;
    if (c.path) {
      EXPECT_STREQ(out, c.path);
    }
  }
  char small[8];
  EXPECT_FALSE(vantrel_file_url_path("file:///a/long/path", small, sizeof small));  // never cut
}

TEST(VantrelClassify, TimeText) {
  struct Case {
    double s;
    const char *text;
  } cases[] = {{-1, "0:00"}, {59.9, "0:59"}, {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
  for (const Case &c : cases) {
    char out[32];
    vantrel_fmt_time(c.s, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.s;
  }
}

}  // namespace
