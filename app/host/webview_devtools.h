// DevTools for this window's page: the bridge the engine's front end connects through (another
// window shows the front end). Only this user's processes can reach the bridge.
#pragma once
#include <string>

// The front end's address for this page, starting the bridge on first use; "" while the page view
// does not exist yet or no port could be opened.
std::string webview_devtools_url(void);
void webview_devtools_poll(void);  // once per turn
void webview_devtools_stop(void);  // before the engine stops
// Front ends attached now, and whether one has asked for the page's document.
int webview_devtools_connected(void);
int webview_devtools_refused(void);
bool webview_devtools_saw(const char *method);
