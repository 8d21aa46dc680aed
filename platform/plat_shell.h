// The desktop's open verb for addresses: web and mail links go to xdg-open, started with an argument vector.
#pragma once

// Whether `url` is a web or mail address the desktop may be handed: it begins with "http://", "https://" or
// "mailto:" (any case), has more after the scheme, and holds no control bytes.
bool plat_shell_is_web_url(const char *url);
// Hands a web or mail address to xdg-open. Anything else (a path, another scheme) is refused.
// Returns whether the opener was started.
bool plat_shell_open_url(const char *url);
