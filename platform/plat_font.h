// Fonts on FreeType and fontconfig: families found by exact name (through an alias table from the
// faces the kit names to installed fonts), private font files, glyph coverage, GDI-like metrics and
// hinted whole-pixel advances, and rasterising into an 8-bit coverage buffer.
// UI thread only. A family may span several installed families (a "collection"); every call that takes
// code points picks, per code point, the first member that has its glyph.
#pragma once
#include <cstdint>

struct plat_family;  // one probed family: an ordered list of member families and their faces
struct plat_font;    // a family at one pixel size (the em height) and weight

// The face name itself when installed, else the installed families of its alias entry; NULL when none is.
// fontconfig's substitutes never count: names are matched exactly.
plat_family *plat_family_open(const char *face);
// A private font file holding the family `face` (visible to this process only); NULL when the file cannot
// be read as a font or names another family.
plat_family *plat_family_open_file(const char *path, const char *face);
void plat_family_close(plat_family *family);
bool plat_family_has_glyph(plat_family *family, uint32_t cp);
const char *plat_family_describe(const plat_family *family);  // the first member's family name (for tests)

// weight 100..900; a face of the nearest weight is chosen and emboldened when it is much lighter.
plat_font *plat_font_open(plat_family *family, int px, int weight);
void plat_font_close(plat_font *font);
// Ascent and descent in whole pixels (OS/2 Windows metrics of the first member, as GDI reports them).
void plat_font_metrics(const plat_font *font, int *ascent, int *descent);
// Cumulative advances after each of n code points (whole pixels, hinted, no kerning). False on failure.
bool plat_font_advances(plat_font *font, const uint32_t *cps, int n, int *cumulative);
// Draws n code points from pen x on the baseline (both in buffer pixels) into an 8-bit coverage buffer of
// w x h bytes (row pitch `pitch`), keeping the larger coverage where glyphs overlap. Glyphs are clipped to
// the buffer, so x may be negative or far right (tiles of a long run).
void plat_font_draw(plat_font *font, const uint32_t *cps, int n, int x, int baseline, uint8_t *buffer,
                    int w, int h, int pitch);
