// wick_mascot_motion: the mascot's springs (size, voice level, spin speed), its spin and its bob,
// stepped by the owner each frame and read back as a pose for wick_mascot_draw. Also the
// closed-form damped spring the springs use. Caller-owned records; UI thread only.
#pragma once

struct wick_mascot_motion {
  float scale, scale_v;  // size spring and its velocity
  float talk, talk_v;    // level spring of the active mode (0..1) and its velocity
  float speed, speed_v;  // spin-speed spring (1 idle, 2 speaking) and its velocity
  double phase;          // spin angle, 0..2 pi
  double last_time;      // time of the last step
  bool has_time;         // last_time is valid
  double start_time;     // time of the first pose
  bool first;            // the first pose has not been taken yet
};

// What a pose feeds into wick_mascot_params, field by field.
struct wick_mascot_pose {
  float scale;
  double angle;
  float bob;  // -1..1
  float glow;
  float glow_radius;
  double elapsed;
};

void wick_mascot_motion_init(wick_mascot_motion *m);
// level 0..1 (NaN, infinite or negative counts as 0); active: the voice-driven mode; still: reduce motion.
void wick_mascot_motion_step(wick_mascot_motion *m, double now, float level, bool active, bool still);
void wick_mascot_motion_pose(wick_mascot_motion *m, double now, bool still, wick_mascot_pose *out);

// How soon the figure drawn size_px device pixels wide looks different: the seconds until its
// fastest point has moved about two device pixels. 0 while the fade-in or a spring moves it faster
// than the display can show (draw every frame); negative when the pose holds (still, and the springs
// at rest: no frame is needed for the figure). Call after a step and a pose.
double wick_mascot_motion_frame_interval(const wick_mascot_motion *m, double now, float size_px, bool still);

// Advances a spring {position, velocity} toward target by dt seconds, exactly (closed form), with
// natural frequency omega (rad/s) and damping ratio zeta.
void wick_spring_step(float state[2], float target, float dt, float omega, float zeta);
