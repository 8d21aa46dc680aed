// The takes browser's drag-out of files: its state block in the record (filled by the drag-out code).
#pragma once

struct wick_takes_drag_state {
  bool active;
};
