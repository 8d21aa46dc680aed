// Desktop preferences a program follows.
#pragma once

// True when the desktop asks for reduced motion (GTK's gtk-enable-animations is off, or
// WICK_REDUCE_MOTION=1). Cheap enough to call once a second.
bool plat_reduce_motion(void);
