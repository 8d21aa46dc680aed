/*
 * Checks a damped spring step and the mascot motion built on it. The spring's closed form is
 * compared with a slow numerical integration of the same equation. The motion tests follow the
 * order a caller uses: init, a step per frame that moves the springs and the phase, a pose read
 * from that state, then the frame interval that says when to draw next. Time is passed in as plain
 * seconds, so no test waits or reads a clock.
 */
#include "kit/draw/wick_mascot_motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Fourth-order Runge-Kutta on x'' = -2 zeta omega x' - omega^2 (x - target), in tiny steps.
void rk4(double &x, double &v, double target, double dt, double w, double z) {
  // Even the longest row, 0.3 s, is cut into steps of 0.000015 s, so the integration error is far
  // below the tolerances used to compare.
  const int n = 20000;
  double h = dt / n;
  auto acc = [&](double px, double pv) { return -2 * z * w * pv - w * w * (px - target); };
  for (int i = 0; i < n; ++i) {
    // Slopes of position and velocity at the start, twice at the middle and at the end of the
    // step. Both variables must stay unchanged until all four are known, since each stage starts
    // from the old values.
    double k1x = v, k1v = acc(x, v);
    double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
}
}  // namespace

TEST(MascotSpring, ClosedFormMatchesIntegrationInEveryRegime) {
  // The solution takes another form below, at and above zeta = 1, and the rows cover all three as
  // well as no damping. The row with 1.00005 sits just past the border, where sqrt(zeta^2 - 1) is
  // only about 0.01 and dividing by it could lose precision.
  struct row {
    float zeta, omega, dt, x0, v0, target;
  } rows[] = {
      {0.7f, 16, 0.05f, 1, 0, 1.35f},  {0.8f, 26, 0.1f, 0, 3, 0.7f},  {0.0f, 10, 0.3f, 2, -1, 0},
      {1.0f, 5, 0.1f, 1, 0, 2},        {1.00005f, 5, 0.2f, 0, 4, 1},  {2.5f, 8, 0.1f, -1, 2, 1},
  };
  for (const row &r : rows) {
    float s[2] = {r.x0, r.v0};
    wick_spring_step(s, r.target, r.dt, r.omega, r.zeta);
    double x = r.x0, v = r.v0;
    rk4(x, v, r.target, r.dt, r.omega, std::max(0.0f, r.zeta));
    EXPECT_NEAR(s[0], x, 1e-4) << "zeta " << r.zeta;
    EXPECT_NEAR(s[1], v, 1e-3) << "zeta " << r.zeta;
  }
}

TEST(MascotSpring, BadArgumentsChangeNothingAndBadStateResets) {
  // The calls below pass in turn a zero time step, a negative one, a zero omega, a target that is
  // not a number and a null state. Each must leave both values alone.
  float s[2] = {0.5f, 1};
  wick_spring_step(s, 1, 0, 10, 1);
  wick_spring_step(s, 1, -1, 10, 1);
  wick_spring_step(s, 1, 0.1f, 0, 1);
  wick_spring_step(s, NAN, 0.1f, 10, 1);
  wick_spring_step(nullptr, 1, 0.1f, 10, 1);
  EXPECT_EQ(s[0], 0.5f);
  EXPECT_EQ(s[1], 1.0f);
  // A state that is not finite cannot be stepped, so the spring jumps to its target, 2, and stops
  // there.
  s[1] = INFINITY;
  wick_spring_step(s, 2, 0.1f, 10, 1);
  EXPECT_EQ(s[0], 2.0f);
  EXPECT_EQ(s[1], 0.0f);
}

TEST(MascotMotion, StepsOnlyForwardAndAtMostATenthOfASecond) {
  wick_mascot_motion a, b;
  wick_mascot_motion_init(&a);
  EXPECT_EQ(a.scale, 1.0f);
  EXPECT_EQ(a.speed, 1.0f);
  EXPECT_TRUE(a.first);
  wick_mascot_motion_step(&a, 10, 1, false, false);  // records the time only
  EXPECT_EQ(a.scale, 1.0f);
  EXPECT_EQ(a.phase, 0.0);
  // Copied while both have recorded time 10, so b can later take a plain step of 0.1 s for
  // comparison.
  b = a;
  wick_mascot_motion_step(&a, 10, 1, false, false);
  wick_mascot_motion_step(&a, 9, 1, false, false);
  EXPECT_EQ(a.scale, 1.0f);
  // Going back in time moves nothing but is remembered, so the step to 14 is measured from 9: five
  // seconds, cut to 0.1.
  EXPECT_EQ(a.last_time, 9.0);
  // A five-second pause moves the springs as far as a tenth of a second does.
  wick_mascot_motion_step(&a, 14, 1, false, false);
  wick_mascot_motion_step(&b, 10.1, 1, false, false);
  EXPECT_EQ(a.scale, b.scale);
  // The speed is still 1 in this step, so the phase grows by its base rate times the capped 0.1 s,
  // not times 5.
  EXPECT_NEAR(a.phase, 0.1 * 1.9634954, 1e-6);
  wick_mascot_motion_init(nullptr);
  wick_mascot_motion_step(nullptr, 1, 1, false, false);
}

TEST(MascotMotion, SettlesAtItsTargets) {
  wick_mascot_motion m;
  wick_mascot_motion_init(&m);
  // The first call only records the time; the other 300 add up to five seconds, each well under
  // the cap of a tenth.
  for (int i = 0; i <= 300; ++i) wick_mascot_motion_step(&m, i / 60.0, 1, true, false);
  wick_mascot_pose pose;
  wick_mascot_motion_pose(&m, 5, false, &pose);
  EXPECT_NEAR(pose.scale, 1.35f, 1e-3);
  EXPECT_NEAR(pose.glow, 2.6f, 1e-3);
  EXPECT_NEAR(pose.glow_radius, 1.3f, 1e-3);
  EXPECT_NEAR(m.speed, 2.0f, 1e-3);
  EXPECT_EQ(pose.elapsed, 0.0);  // the first pose starts the fade-in
  wick_mascot_motion_pose(&m, 5.55, false, &pose);
  // The bob follows the time passed in, not the time since the first pose. 5.55 is 1.15 s into a
  // period of 2.2 s, just past the half, which gives about -0.142.
  EXPECT_NEAR(pose.bob, std::sin(std::fmod(5.55, 2.2) / 2.2 * 6.283185307179586), 1e-6);
  EXPECT_NEAR(pose.elapsed, 0.55, 1e-9);

  // Bad levels count as silence; with still set the springs go to rest and the pose stands.
  for (float level : {NAN, -3.0f, INFINITY}) {
    wick_mascot_motion q;
    wick_mascot_motion_init(&q);
    for (int i = 0; i <= 300; ++i) wick_mascot_motion_step(&q, i / 60.0, level, false, false);
    // Infinity ends at the resting scale too, so it is not taken as the loudest level.
    EXPECT_NEAR(q.scale, 1.0f, 1e-3) << level;
  }
  for (int i = 301; i <= 600; ++i) wick_mascot_motion_step(&m, i / 60.0, 1, false, true);
  double phase = m.phase;
  wick_mascot_motion_step(&m, 10.1, 1, false, true);
  // The step to 10.1 is a valid 0.1 s forward, so the phase stands because of the still flag.
  EXPECT_EQ(m.phase, phase);
  wick_mascot_motion_pose(&m, 11, true, &pose);
  EXPECT_NEAR(pose.scale, 1.0f, 1e-3);
  EXPECT_NEAR(pose.glow, 1.0f, 1e-3);
  EXPECT_EQ(pose.angle, 0.55);
  EXPECT_EQ(pose.bob, 0.0f);
  // A still figure has no fade-in: the elapsed time is so large that it counts as long over.
  EXPECT_EQ(pose.elapsed, 1e9);
}

// Frames are asked for only as often as the figure changes by a couple of device pixels.
TEST(MascotMotion, FrameIntervalFollowsWhatMoves) {
  // Runs ten seconds with a pose after each step, because the pose starts the fade-in and the
  // interval stays 0 until that is over.
  auto settled = [](bool still) {
    wick_mascot_motion m;
    wick_mascot_motion_init(&m);
    wick_mascot_pose pose;
    for (int i = 0; i <= 600; ++i) {
      wick_mascot_motion_step(&m, i / 60.0, 0.15f, false, still);
      wick_mascot_motion_pose(&m, i / 60.0, still, &pose);
    }
    return m;
  };
  wick_mascot_motion fresh;
  wick_mascot_motion_init(&fresh);
  // The result is in seconds: 0 asks for a frame at once, a positive value allows a wait, and a
  // negative one means no frame is needed.
  EXPECT_EQ(wick_mascot_motion_frame_interval(&fresh, 0, 38, false), 0) << "before the first pose";
  wick_mascot_pose pose;
  wick_mascot_motion_pose(&fresh, 1, false, &pose);
  EXPECT_EQ(wick_mascot_motion_frame_interval(&fresh, 1.2, 38, false), 0) << "the fade-in";

  wick_mascot_motion idle = settled(false);
  // Same state and time, only the size differs. The same turn moves the edge of a larger figure
  // over more pixels, so its interval is shorter.
  double small = wick_mascot_motion_frame_interval(&idle, 10, 38, false);
  double big = wick_mascot_motion_frame_interval(&idle, 10, 140, false);
  EXPECT_GT(small, 1.0 / 60) << "a small idle figure needs fewer frames than the display's";
  EXPECT_LT(small, 1.0 / 15);
  EXPECT_LE(big, 1.0 / 60) << "a large one turns too fast for fewer";

  wick_mascot_motion rest = settled(true);
  EXPECT_LT(wick_mascot_motion_frame_interval(&rest, 10, 140, true), 0) << "a still figure at rest needs none";
  // A poke swells it: frames come at the display's rate until the springs settle again.
  for (int i = 0; i < 6; ++i) wick_mascot_motion_step(&rest, 10 + i / 60.0, 0.9f, false, false);
  // The first of the six steps repeats time 10 and moves nothing; the other five set the springs
  // going. Though still is passed here, springs in motion keep frames coming.
  double poked = wick_mascot_motion_frame_interval(&rest, 10.1, 140, true);
  EXPECT_GE(poked, 0);
  EXPECT_LE(poked, 1.0 / 60);
  EXPECT_LT(wick_mascot_motion_frame_interval(&idle, 10, 0, false), 0) << "nothing drawn";
}
