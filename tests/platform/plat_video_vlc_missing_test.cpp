// The fallback's library is tried once per process: a name that does not load leaves it unavailable
// for good, and opening through it fails at once with a reason.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_video.h"

TEST(VideoFallback, MissingLibraryIsTriedOnce) {
  plat_video_vlc_set_soname("libwick-no-such-vlc.so.5");
  EXPECT_FALSE(plat_video_vlc_available());
  plat_video_vlc_set_soname(nullptr);  // the real name now: still not tried again
  EXPECT_FALSE(plat_video_vlc_available());
  char err[128] = "x";
  plat_video_options o = {nullptr, 0, false, 48000};
  EXPECT_EQ(plat_video_open_vlc("/nonexistent.webm", &o, err, sizeof err), nullptr);
  EXPECT_EQ(std::string(err), "libvlc is not available");
}
