// Page zoom: a factor on the view's device scale, remembered per site until the session ends.
#include "app/host/webview.h"
#include "app/host/webview_internal.h"
#include "app/host/webview_site.h"

#include <map>
#include <string>

namespace {

// The levels a desktop browser steps through.
const float kLevels[] = {0.25f, 0.33f, 0.5f, 0.67f, 0.75f, 0.8f, 0.9f, 1.f, 1.1f, 1.25f, 1.5f, 1.75f, 2.f, 2.5f, 3.f, 4.f, 5.f};
const int kLevelCount = (int)(sizeof kLevels / sizeof kLevels[0]);
const int kDefaultLevel = 7;

struct zoom_state {
  std::map<std::string, int> levels;  // site -> level index; absent = 100 %
  std::string site;                   // the site of the page shown
  int level = kDefaultLevel;
};

zoom_state z;

// Addresses without a host (files, about:) share one entry.
std::string site_of(const char *url) { return webview_site_key(webview_url_host(url ? url : "")); }

}  // namespace

float webview_zoom(void) { return kLevels[z.level]; }

bool webview_zoom_step(int step) {
  int next = step == 0 ? kDefaultLevel : z.level + (step > 0 ? 1 : -1);
  if (next < 0 || next >= kLevelCount) return false;
  if (next == kDefaultLevel) z.levels.erase(z.site);
  else z.levels[z.site] = next;
  if (next == z.level) return false;
  z.level = next;
  webview_apply_bounds();
  return true;
}

void webview_zoom_follow(const char *url) {
  std::string site = site_of(url);
  auto it = z.levels.find(site);
  int level = it == z.levels.end() ? kDefaultLevel : it->second;
  z.site = site;
  if (level == z.level) return;
  z.level = level;
  webview_apply_bounds();
}

void webview_zoom_forget(void) {
  z.levels.clear();
  z.site.clear();
  z.level = kDefaultLevel;
}
