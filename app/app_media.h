// Where a page's media plays: in the media window when there is one and the setting sends media to
// it, otherwise in the page itself. The one place that decides it.
#pragma once

// The media window exists and takes the media pages start (the `vantrel_media` setting).
bool app_media_window_takes_media(void);
// Once per turn: the page host hands media over only while the media window takes it.
void app_media_sync(void);
