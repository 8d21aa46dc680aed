// The track list beside a video: the byte-level rule over a table of texts, and the file beside the media.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/vantrel_tracks.h"
#include "test_support.h"

namespace {

std::string flags_of(const std::string &text, int max = VANTREL_MAX_TRACKS) {
  unsigned char f[64] = {};
  int n = vantrel_parse_tracks(text.data(), (int)text.size(), f, max);
  std::string out;
  for (int i = 0; i < n; i++) out += f[i] ? '1' : '0';
  return out;
}

std::string many(int n, const char *kind) {
  std::string s = "[";
  for (int i = 0; i < n; i++) s += std::string("{\"kind\":\"") + kind + "\"},";
  return s + "]";
}

}  // namespace

TEST(TrackList, ByteRuleTable) {
  struct row {
    std::string text;
    std::string want;
  } rows[] = {
      {"", ""},
      {"{\"tracks\":[{\"kind\":\"stem-drums\"},{\"kind\":\"mix\"},{\"kind\":\"voice\"}]}", "011"},
      {"[{\"kind\":\"mix\"},{\"kind\":\"stem\"}]", "10"},
      {"{\"capture\":{\"kind\":\"mix\"},\"tracks\":[{\"kind\":\"mix\"}]}", ""},  // capture first: empty
      {"[{\"kind\":\"mix\"},{\"capture\":1},{\"kind\":\"stem\"}]", "1"},          // cut at capture
      {"[{\"kind\" : \"mix\"},{\"kind\": \"stem\"},{\"kind\" :\"mix\"}]", ""},    // spaces: no track
      {"[{\"kind\":\"STEM\"},{\"kind\":\"ste\"},{\"kind\":\"\"}]", "111"},         // case and short values
      {"{\"kind\":\"stem", "0"},                                                   // text ends in the value
      {"not json at all \"kind\":\"stemmed\" more", "0"},
  };
  for (const row &r : rows) EXPECT_EQ(flags_of(r.text), r.want) << r.text;

  EXPECT_EQ(flags_of(many(40, "mix")).size(), 32u);  // at most 32 tracks
  EXPECT_EQ(flags_of(many(5, "stem"), 3), "000");     // and at most what the caller has room for

  // Only the first 8191 bytes count: a kind entry that ends past them is cut off with its value.
  std::string pad(8191 - 9, ' ');
  EXPECT_EQ(flags_of(pad + "\"kind\":\"stem\""), "1");  // the key fits, its value does not
  EXPECT_EQ(flags_of(std::string(8191 - 3, ' ') + "\"kind\":\"mix\""), "");
}

TEST(TrackList, FileBesideTheMediaAndStreamOrder) {
  test_temp_dir dir;
  std::string media = dir.file("clip.mp4");
  unsigned char f[32];
  EXPECT_EQ(vantrel_read_tracks(media.c_str(), f, 32), 0);  // no file
  ASSERT_TRUE(test_write_file(media + ".tracks.json", "[{\"kind\":\"stem\"},{\"kind\":\"mix\"},{\"kind\":\"mix\"}]"));
  ASSERT_EQ(vantrel_read_tracks(media.c_str(), f, 32), 3);
  unsigned char streams[3];
  vantrel_tracks_to_streams(f, 3, streams);  // the first track listed is the last stream
  EXPECT_EQ(std::string(streams, streams + 3), std::string("\1\1\0", 3));
  ASSERT_TRUE(test_write_file(media + ".tracks.json", std::string(9000, 'x') + "\"kind\":\"mix\""));
  EXPECT_EQ(vantrel_read_tracks(media.c_str(), f, 32), 0);  // past the bytes that count
}
