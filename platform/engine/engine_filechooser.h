// A page's file input: the engine reports the chooser (file chooser interception is on), the
// desktop's chooser runs off the UI thread, and the chosen files are set on the input.
#pragma once
#include <string>

struct plat_engine;

// Page.fileChooserOpened on the main session (params: its JSON). A second chooser while one is
// open is not shown (a page cannot stack them).
void engine_filechooser_opened(plat_engine *e, const std::string &params);
// In the engine's pump: hands a finished chooser's files to the page.
void engine_filechooser_pump(plat_engine *e);
// When the engine stops: an open chooser is closed.
void engine_filechooser_stop(plat_engine *e);
