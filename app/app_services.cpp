// The modules around the main loop: stores, child surfaces, page host and services, started and
// stopped in the order of start-up and shut-down.
#include "app/app_loop.h"
#include "app/app_main.h"
#include "app/app_state.h"

const char *app_home_setting(void) { return "about:blank"; }
int app_on_start_setting(void) { return 0; }

void app_load_stores(void) {}

int app_create_surfaces(void) { return 0; }
void app_destroy_surfaces(void) {}

void app_start_services(const char *) {}
void app_stop_services(void) {}

void app_draw_page_layer(void) {}
void app_draw_surfaces(void) {}
