// The engine broker on its own: a small executable that loads only what the broker uses, so the
// engine starts without first loading the whole browser.
#include "platform/plat_engine_broker.h"

int main(int argc, char **argv) { return plat_engine_broker_main(argc, argv); }
