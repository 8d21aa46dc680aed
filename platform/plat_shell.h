// The desktop's open verb for addresses: web and mail links go to xdg-open, started with an argument vector.
#pragma once

// Whether `url` is a web or mail address the desktop may be handed: it begins with "http://", "https://" or
// "mailto:" (any case), has more after the scheme, and holds no control bytes.
bool plat_shell_is_web_url(const char *url);
// Hands a web or mail address to xdg-open. Anything else (a path, another scheme) is refused.
// Returns whether the opener was started.
bool plat_shell_open_url(const char *url);

// Opens a local file with the desktop's default application for its type (through GIO). Refuses
// what opening could run (plat_shell_may_run). Returns whether the application was started.
bool plat_shell_open_file(const char *path);
// Whether handing the file to a default application could run it: anything but a regular file, a
// file with an execute bit, a .desktop launcher, a file that starts with "#!" or is an ELF image,
// and the content types of programs and scripts.
bool plat_shell_may_run(const char *path);
// Shows an absolute path selected in the file manager (org.freedesktop.FileManager1 ShowItems),
// else opens the folder that holds it. False when the path does not exist or nothing opened.
bool plat_shell_show_in_folder(const char *path);
