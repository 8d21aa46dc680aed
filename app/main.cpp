// Process entry: SDL's main hands over to the browser.
#include "app/app_main.h"

#include <SDL.h>

int main(int argc, char **argv) { return app_main(argc, argv); }
