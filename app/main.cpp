// Process entry: SDL's main hands over to the browser.
#include "app/app_main.h"

#include "platform/plat_engine_broker.h"

#include <SDL.h>

#include <cstring>

// The same executable also runs the engine broker that window processes share.
int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], PLAT_ENGINE_BROKER_ARG) == 0) return plat_engine_broker_main(argc, argv);
  return app_main(argc, argv);
}
