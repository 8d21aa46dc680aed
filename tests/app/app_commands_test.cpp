// Commands the window's own modules answer: each one answers what it did, never "not available".
#include "app/agent/agent.h"
#include "app/app_commands.h"
#include "app/app_loop.h"
#include "media/media_dl.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string run(const char *name, const char *args, double now = 10) {
  char out[256];
  if (!app_commands_run(name, args, out, sizeof out, now)) return "unclaimed";
  return out;
}

TEST(AppCommands, AnswersOfTheWindowsOwnModules) {
  g_loop.page_cursor = 0;
  EXPECT_EQ(run("cursor.test", R"({"x":0.2500,"y":1.0000,"k":3})"), R"({"ok":true})");
  const agent_pointer *p = agent_pointer_state();
  EXPECT_FLOAT_EQ(p->x, 0.25f);
  EXPECT_FLOAT_EQ(p->y, 1.0f);
  EXPECT_TRUE(agent_pointer_active(13.9));
  EXPECT_FALSE(agent_pointer_active(14.0));
  EXPECT_EQ(g_loop.page_cursor, 3);
  EXPECT_EQ(run("cursor.test", R"({"x":0.5000,"y":0.5000})"), R"({"ok":true})");
  EXPECT_EQ(g_loop.page_cursor, 3);  // no k: the cursor kind stays

  EXPECT_EQ(run("vantrel.close", "{}"), R"({"ok":true})");  // no media window open: nothing to close
  // One page-media download at a time: a second request while the first runs is busy.
  EXPECT_EQ(run("media.play", R"({"url":"http://127.0.0.1:1/a.mp3"})"), R"({"ok":true})");
  EXPECT_EQ(run("media.play", R"({"url":"http://127.0.0.1:1/b.mp3"})"), R"({"ok":false,"error":"busy"})");
  media_dl_cancel();
  EXPECT_EQ(run("navigate", "{}"), "unclaimed");
}

}  // namespace
