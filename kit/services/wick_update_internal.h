// Internal to the updater: the object shared by its UI-thread calls and its worker.
#pragma once
#include "kit/services/wick_update.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct wick_update {
  std::mutex state_lock;  // every field below that both threads touch
  std::mutex stage_lock;  // held while the stage folder is filled or installed; only ever tried
  std::thread worker;
  std::condition_variable wake;  // with wake_set: the auto-reset event that wakes the worker early
  bool wake_set = false;
  bool worker_done = false;      // the worker returned (so joining cannot block)
  std::condition_variable done;
  std::atomic<int> stop{0};
  bool allowed = false;
  bool automatic = true;
  bool check_pending = false;
  bool news = false;
  std::string notified;  // the version whose READY was last made news
  int32_t state = WICK_UPDATE_OFF;
  std::string product, current, latest, message;
  int64_t downloaded = 0, total = 0;
  std::string exe_path, exe_name, install_dir, stage_root, stage_dir;
  std::string feed;
  bool feed_is_file = false;
  std::string site_origin;  // where relative package addresses point; packages come only from it or dl_origin
  std::string dl_origin;
  std::string ca_file;
};

// Staging and installing (wick_update_stage.cpp).
// Fills the stage folder from a verified package; false with the message on failure.
bool wick_update_unpack(wick_update *u, const std::string &package, const std::string &version, std::string *msg);
// Swaps the package root's files into the install folder; the number of files, or -1 with a message.
int wick_update_install_files(const std::string &root, const std::string &install_dir, const std::string &exe_name,
                              std::string *msg);
std::string wick_update_find_package(const std::string &stage_dir);
void wick_update_clean_old(const std::string &install_dir);
bool wick_update_remove_tree(const std::string &path);
