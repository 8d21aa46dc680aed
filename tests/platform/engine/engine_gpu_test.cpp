/*
 * Checks how a usable GPU is found and what follows for the engine's command line. A device folder
 * is probed for a render node that really opens as a device, and the engine gets --disable-gpu
 * when no GPU is to be used. WICK_ENGINE_GPU forces that choice either way.
 */
#include "platform/engine/engine_gpu.h"
#include "platform/plat_gpu.h"
#include "platform/plat_engine_proc.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

TEST(plat_gpu, only_an_openable_render_device_counts) {
  test_temp_dir dir;
  EXPECT_FALSE(plat_gpu_probe(dir.file("missing").c_str()));
  EXPECT_FALSE(plat_gpu_probe(dir.path.c_str())) << "no nodes";
  test_write_file(dir.file("renderD128"), "");
  test_write_file(dir.file("card0"), "");
  EXPECT_FALSE(plat_gpu_probe(dir.path.c_str())) << "a plain file of that name";
  // /dev/null is a character device anyone can open: it passes the probe as a node would.
  std::string link = dir.file("renderD129");
  // The plain files stay in the folder, so one good node is enough beside a bad one.
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  EXPECT_TRUE(plat_gpu_probe(dir.path.c_str()));
}

TEST(engine_gpu, the_engine_draws_in_software_unless_a_gpu_is_usable) {
  auto has_switch = [] {
    auto a = plat_engine_arguments("/tmp/p", {});
    return std::find(a.begin(), a.end(), "--disable-gpu") != a.end();
  };
  setenv("WICK_ENGINE_GPU", "0", 1);
  EXPECT_TRUE(has_switch());
  setenv("WICK_ENGINE_GPU", "1", 1);
  EXPECT_FALSE(has_switch());
  unsetenv("WICK_ENGINE_GPU");
  // With the variable unset the answer depends on the machine, so it is compared with the probe's
  // own.
  EXPECT_EQ(has_switch(), !engine_gpu_usable());
}
