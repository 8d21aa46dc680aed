// The scale the desktop asks applications for, read as GTK and Qt applications read it.
#pragma once

// Xft.dpi from the X resource database (on the X11 video driver), else GDK_SCALE, else
// QT_SCALE_FACTOR (each times 96). 0 when the desktop says nothing plausible.
float plat_desktop_dpi(void);

// Xft.dpi in an X resource text ("Xft.dpi:\t144\n..."); 0 when absent or implausible.
float plat_desktop_dpi_from_resources(const char *resources);
