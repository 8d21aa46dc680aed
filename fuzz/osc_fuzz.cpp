// The control service's OSC parser: any datagram is dropped or gives a command whose name is a whole
// text and whose arguments are one JSON object.
#include "fuzz_check.h"
#include "kit/services/wick_ctl_internal.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const wick_ctl_route routes[] = {
      {"deck/*/play", "deck.play", "deck,loud:bool", 0},
      {"mix/*/*", "mix", "a,b,c:bool,d", 1},
      {"go", "navigate", "url", 0},
  };
  static wick_ctl *ctl = [] {
    wick_ctl *c = new wick_ctl;
    wick_ctl_init(c, "wickpane", 9156, "1.0.6", routes, 3);
    return c;
  }();
  if (size > 65536) return 0;
  std::vector<uint8_t> exact(data, data + size);
  wick_ctl_cmd cmd{};
  char label[160];
  int kind = wick_ctl_parse(ctl, exact.data(), (int)size, &cmd, label);
  FUZZ_CHECK(kind >= WICK_CTL_NOTHING && kind <= WICK_CTL_CONFIRM, "unknown parse result");
  FUZZ_CHECK(memchr(label, 0, sizeof label), "the label is not a whole text");
  if (kind == WICK_CTL_COMMAND || kind == WICK_CTL_CONFIRM) {
    FUZZ_CHECK(memchr(cmd.name, 0, sizeof cmd.name) && cmd.name[0], "the command name is not a whole text");
    FUZZ_CHECK(memchr(cmd.args, 0, sizeof cmd.args), "the arguments are not a whole text");
    FUZZ_CHECK(fuzz_is_json_object(cmd.args), "the arguments are not one JSON object");
  }
  return 0;
}
