// Internal to the engine layer: a tap on one window's engine link for other protocol clients of
// the same page (the DevTools bridge). The tap sees every message first and keeps those that are
// its own (replies to its ids, messages of its sessions); it sends raw messages with ids taken here.
#pragma once
#include <cstdint>
#include <string>

struct plat_engine;

struct plat_engine_tap {
  void *user;
  bool (*take)(void *user, const std::string &msg);  // true: the message was the tap's
};

void plat_engine_set_tap(plat_engine *e, const plat_engine_tap *tap);  // none removes it
int64_t plat_engine_new_id(plat_engine *e);
bool plat_engine_send_message(plat_engine *e, const std::string &msg);
// The page's target id ("" before the view exists).
std::string plat_engine_target(plat_engine *e);
