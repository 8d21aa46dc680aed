#include "platform/plat_font.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

// The faces the kit names are those of another desktop; each stands for the installed families listed
// here, in order. A face that is itself installed is used as it is.
struct font_alias {
  const char *face;
  const char *families[12];
};
static const font_alias k_aliases[] = {
    {"Cascadia Mono", {"DejaVu Sans Mono"}},
    {"Consolas", {"Liberation Mono"}},
    {"Segoe UI Symbol", {"DejaVu Sans", "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Sans Math"}},
    {"Yu Gothic UI", {"Noto Sans CJK JP"}},
    {"Microsoft YaHei UI", {"Noto Sans CJK SC"}},
    {"Sans Serif Collection",
     {"Noto Sans", "Noto Sans Arabic", "Noto Sans Hebrew", "Noto Sans Devanagari", "Noto Sans Bengali",
      "Noto Sans Thai", "Noto Sans Armenian", "Noto Sans Georgian", "Noto Sans Ethiopic", "Noto Sans Tamil",
      "Noto Sans Khmer"}},
    {"Segoe UI", {"Noto Sans", "Liberation Sans", "DejaVu Sans"}},
};

// Glyph bitmaps and advances are cached per font; a font that sees more code points starts over.
static constexpr size_t k_glyph_cache_max = 4096;

static FT_Library g_ft;
static bool g_ft_ok;

static bool lib_init(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    g_ft_ok = FT_Init_FreeType(&g_ft) == 0;
    FcInit();
  });
  return g_ft_ok;
}

struct face_file {
  std::string path;
  int index = 0;
  int weight = 400;  // OpenType scale
};

struct member {
  std::string name;
  std::vector<face_file> faces;  // upright faces of normal width when there are any
  FT_Face probe = nullptr;       // the face nearest to weight 400, opened on first use
  bool probe_tried = false;
};

struct plat_family {
  std::vector<member> members;
};

struct glyph {
  int member = -1;  // -1: no member has it
  int advance = 0;
  int left = 0, top = 0, w = 0, h = 0;
  bool rendered = false;
  std::vector<uint8_t> bits;
};

struct sized_member {
  FT_Face face = nullptr;
  hb_font_t *hb = nullptr;  // made on the first span that needs shaping
  bool tried = false;
  bool embolden = false;
};

struct plat_font {
  plat_family *family;
  int px, weight;
  int ascent, descent;
  std::vector<sized_member> members;
  std::unordered_map<uint32_t, glyph> glyphs;         // by code point
  std::unordered_map<uint64_t, glyph> shaped;         // by member and glyph index (shaped spans)
};

static int nearest_face(const member &m, int weight) {
  int best = -1, best_d = 1 << 30;
  for (size_t i = 0; i < m.faces.size(); i++) {
    int d = std::abs(m.faces[i].weight - weight);
    // Ties go heavier for bold requests and lighter for normal ones, as CSS font matching does.
    if (d < best_d || (d == best_d && ((weight > 500) == (m.faces[i].weight > m.faces[best].weight)))) {
      best = (int)i;
      best_d = d;
    }
  }
  return best;
}

static FT_Face open_face(const face_file &f) {
  FT_Face face = nullptr;
  if (FT_New_Face(g_ft, f.path.c_str(), f.index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return face;
}

static FT_Face member_probe(member &m) {
  if (!m.probe_tried) {
    m.probe_tried = true;
    int i = nearest_face(m, 400);
    if (i >= 0) m.probe = open_face(m.faces[i]);
  }
  return m.probe;
}

// Every installed face of one family, by exact (case- and blank-insensitive) name.
static bool list_family(const char *name, member &out) {
  FcPattern *pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)name);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
  FcFontSet *set = os ? FcFontList(nullptr, pat, os) : nullptr;
  std::vector<face_file> upright, normal_width, any;
  if (set) {
    for (int i = 0; i < set->nfont; i++) {
      FcPattern *p = set->fonts[i];
      FcChar8 *file = nullptr;
      int index = 0, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
      double weight = FC_WEIGHT_REGULAR;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      FcPatternGetInteger(p, FC_WIDTH, 0, &width);
      FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
      face_file f{(const char *)file, index, (int)(FcWeightToOpenTypeDouble(weight) + 0.5)};
      any.push_back(f);
      if (slant != FC_SLANT_ROMAN) continue;
      upright.push_back(f);
      if (width == FC_WIDTH_NORMAL) normal_width.push_back(f);
    }
    FcFontSetDestroy(set);
  }
  if (os) FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  out.name = name;
  out.faces = !normal_width.empty() ? normal_width : !upright.empty() ? upright : any;
  // Stable order: fontconfig lists in cache order, which differs between machines.
  std::sort(out.faces.begin(), out.faces.end(), [](const face_file &a, const face_file &b) {
    return a.weight != b.weight ? a.weight < b.weight : a.path != b.path ? a.path < b.path : a.index < b.index;
  });
  return !out.faces.empty();
}

plat_family *plat_family_open(const char *face) {
  if (!face || !*face || !lib_init()) return nullptr;
  auto fam = std::make_unique<plat_family>();
  member m;
  if (list_family(face, m)) {
    fam->members.push_back(std::move(m));
    return fam.release();
  }
  for (const font_alias &a : k_aliases) {
    if (strcasecmp(a.face, face) != 0) continue;
    for (const char *name : a.families) {
      if (!name) break;
      member am;
      if (list_family(name, am)) fam->members.push_back(std::move(am));
    }
  }
  if (fam->members.empty()) return nullptr;
  return fam.release();
}

plat_family *plat_family_open_file(const char *path, const char *face) {
  if (!path || !face || !lib_init()) return nullptr;
  face_file f{path, 0, 400};
  FT_Face ft = open_face(f);
  if (!ft) return nullptr;
  if (!ft->family_name || strcasecmp(ft->family_name, face) != 0) {
    FT_Done_Face(ft);
    return nullptr;
  }
  if (TT_OS2 *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(ft, FT_SFNT_OS2); os2 && os2->usWeightClass >= 100)
    f.weight = os2->usWeightClass;
  auto fam = std::make_unique<plat_family>();
  member m;
  m.name = face;
  m.faces.push_back(f);
  m.probe = ft;
  m.probe_tried = true;
  fam->members.push_back(std::move(m));
  return fam.release();
}

void plat_family_close(plat_family *family) {
  if (!family) return;
  for (member &m : family->members)
    if (m.probe) FT_Done_Face(m.probe);
  delete family;
}

static int member_for(plat_family *family, uint32_t cp) {
  for (size_t i = 0; i < family->members.size(); i++) {
    FT_Face f = member_probe(family->members[i]);
    if (f && FT_Get_Char_Index(f, cp) != 0) return (int)i;
  }
  return -1;
}

bool plat_family_has_glyph(plat_family *family, uint32_t cp) { return family && member_for(family, cp) >= 0; }

const char *plat_family_describe(const plat_family *family) {
  return (family && !family->members.empty()) ? family->members[0].name.c_str() : "";
}

static FT_Face font_member(plat_font *font, int m) {
  sized_member &s = font->members[m];
  if (!s.tried) {
    s.tried = true;
    const member &mem = font->family->members[m];
    int i = nearest_face(mem, font->weight);
    if (i >= 0) s.face = open_face(mem.faces[i]);
    if (s.face && FT_Set_Pixel_Sizes(s.face, 0, (FT_UInt)font->px) != 0) {
      FT_Done_Face(s.face);
      s.face = nullptr;
    }
    // Synthetic bold where the family has no face near the weight asked for (as GDI does).
    if (s.face && i >= 0) s.embolden = font->weight >= 600 && font->weight - mem.faces[i].weight >= 200;
  }
  return s.face;
}

plat_font *plat_font_open(plat_family *family, int px, int weight) {
  if (!family || px < 1) return nullptr;
  auto font = std::make_unique<plat_font>();
  font->family = family;
  font->px = px;
  font->weight = weight;
  font->members.resize(family->members.size());
  FT_Face f = font_member(font.get(), 0);
  if (!f) return nullptr;
  // GDI's ascent and descent come from the OS/2 Windows metrics, scaled to the em height and rounded.
  int upem = f->units_per_EM > 0 ? f->units_per_EM : 1000;
  TT_OS2 *os2 = (TT_OS2 *)FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
  if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
    font->ascent = (int)(((long)os2->usWinAscent * px + upem / 2) / upem);
    font->descent = (int)(((long)os2->usWinDescent * px + upem / 2) / upem);
  } else {
    font->ascent = (int)((f->size->metrics.ascender + 63) >> 6);
    font->descent = (int)((-f->size->metrics.descender + 63) >> 6);
  }
  if (font->ascent <= 0) font->ascent = px;
  if (font->descent < 0) font->descent = 0;
  return font.release();
}

void plat_font_close(plat_font *font) {
  if (!font) return;
  for (sized_member &s : font->members) {
    if (s.hb) hb_font_destroy(s.hb);
    if (s.face) FT_Done_Face(s.face);
  }
  delete font;
}

void plat_font_metrics(const plat_font *font, int *ascent, int *descent) {
  if (ascent) *ascent = font ? font->ascent : 0;
  if (descent) *descent = font ? font->descent : 0;
}

static bool load_glyph(FT_Face face, bool embolden, FT_UInt gi) {
  if (gi == 0) return false;
  if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0) return false;
  if (embolden && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(face->glyph);
  return true;
}

// Renders the glyph index into the record's coverage bitmap (greyscale; mono bitmaps become 0 / 255).
static void render_bits(glyph &g, FT_Face face, bool embolden, FT_UInt gi) {
  g.rendered = true;
  if (!load_glyph(face, embolden, gi)) return;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap &b = slot->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO) return;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.w = (int)b.width;
  g.h = (int)b.rows;
  g.bits.assign((size_t)g.w * g.h, 0);
  for (int y = 0; y < g.h; y++) {
    const uint8_t *row = b.buffer + (ptrdiff_t)y * b.pitch;
    for (int x = 0; x < g.w; x++) {
      uint8_t v = b.pixel_mode == FT_PIXEL_MODE_GRAY ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
      g.bits[(size_t)y * g.w + x] = v;
    }
  }
}

// The glyph record of a code point, with its advance; the bitmap only when `render` is asked for.
static glyph *font_glyph(plat_font *font, uint32_t cp, bool render) {
  auto it = font->glyphs.find(cp);
  if (it == font->glyphs.end()) {
    if (font->glyphs.size() >= k_glyph_cache_max) font->glyphs.clear();
    it = font->glyphs.emplace(cp, glyph{}).first;
    glyph &g = it->second;
    g.member = member_for(font->family, cp);
    FT_Face face = g.member >= 0 ? font_member(font, g.member) : nullptr;
    if (face && load_glyph(face, font->members[g.member].embolden, FT_Get_Char_Index(face, cp)))
      g.advance = (int)((face->glyph->advance.x + 32) >> 6);
    else
      g.member = -1;
  }
  glyph &g = it->second;
  if (render && !g.rendered && g.member >= 0) {
    FT_Face face = font_member(font, g.member);
    if (face) render_bits(g, face, font->members[g.member].embolden, FT_Get_Char_Index(face, cp));
    g.rendered = true;
  }
  return &g;
}

// A glyph by index (shaped text), cached beside the code points under a key of its own.
static glyph *font_glyph_index(plat_font *font, int member, FT_UInt gi) {
  const uint64_t key = (1ull << 63) | ((uint64_t)member << 32) | gi;
  auto it = font->shaped.find(key);
  if (it == font->shaped.end()) {
    if (font->shaped.size() >= k_glyph_cache_max) font->shaped.clear();
    it = font->shaped.emplace(key, glyph{}).first;
    glyph &g = it->second;
    g.member = member;
    if (FT_Face face = font_member(font, member)) render_bits(g, face, font->members[member].embolden, gi);
  }
  return &it->second;
}

// Scripts whose letters change shape or order with their neighbours (GDI shapes them too): Hebrew to
// NKo and the Arabic extensions, the Indic scripts, Thai, Lao, Tibetan, Myanmar, Khmer, and the
// Hebrew and Arabic presentation forms.
static bool needs_shaping(uint32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) ||
         (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFC);
}

struct placed_glyph {
  FT_UInt gi;
  long x, y;  // 26.6 from the span's pen origin, y up
};

static bool right_to_left(uint32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

static bool neutral(uint32_t c) {
  return (c < 0x80 && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x0300 && c <= 0x036F);
}

// Shapes code points [0, n) of one member with HarfBuzz: the advance each code point adds in logical
// order (26.6; a cluster's advance goes to its first code point), and the glyphs in visual order.
// The line runs left to right; a right-to-left stretch (with the spaces and punctuation between its
// words) is shaped as one right-to-left run, so Hebrew and Arabic words read in their order.
static bool shape_span(plat_font *font, int member, const uint32_t *cps, int n, std::vector<long> &adv,
                       std::vector<placed_glyph> &out) {
  sized_member &s = font->members[member];
  FT_Face face = font_member(font, member);
  if (!face) return false;
  if (!s.hb) {
    s.hb = hb_ft_font_create_referenced(face);
    if (!s.hb) return false;
    hb_ft_font_set_load_flags(s.hb, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL);
  }
  // Direction of every code point: neutrals between two right-to-left letters go with them.
  std::vector<bool> rtl((size_t)n, false);
  int last_strong_rtl = -1;
  for (int i = 0; i < n; i++) {
    if (right_to_left(cps[i])) {
      rtl[i] = true;
      if (last_strong_rtl >= 0)
        for (int k = last_strong_rtl + 1; k < i; k++) rtl[k] = true;
      last_strong_rtl = i;
    } else if (!neutral(cps[i])) {
      last_strong_rtl = -1;
    }
  }
  adv.assign((size_t)n, 0);
  out.clear();
  long pen = 0;
  hb_buffer_t *buf = hb_buffer_create();
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && rtl[j] == rtl[i]) j++;
    hb_buffer_clear_contents(buf);
    hb_buffer_add_codepoints(buf, cps, n, (unsigned)i, j - i);
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_direction(buf, rtl[i] ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(s.hb, buf, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buf, &count);
    hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buf, &count);
    for (unsigned g = 0; g < count; g++) {
      if (info[g].cluster < (unsigned)n) adv[info[g].cluster] += pos[g].x_advance;
      out.push_back(placed_glyph{info[g].codepoint, pen + pos[g].x_offset, pos[g].y_offset});
      pen += pos[g].x_advance;
    }
    i = j;
  }
  hb_buffer_destroy(buf);
  return true;
}

// Splits code points into spans of one member; calls fn(start, end, member, shaped) for each.
template <class Fn>
static void for_spans(plat_font *font, const uint32_t *cps, int n, Fn fn) {
  for (int i = 0; i < n;) {
    const int m = font_glyph(font, cps[i], false)->member;
    bool shaped = needs_shaping(cps[i]);
    int j = i + 1;
    while (j < n && font_glyph(font, cps[j], false)->member == m) shaped |= needs_shaping(cps[j++]);
    fn(i, j, m, shaped && m >= 0);
    i = j;
  }
}

bool plat_font_advances(plat_font *font, const uint32_t *cps, int n, int *cumulative) {
  if (!font || n < 0 || (n > 0 && (!cps || !cumulative))) return false;
  long pen = 0;  // 26.6
  std::vector<long> adv;
  std::vector<placed_glyph> placed;
  for_spans(font, cps, n, [&](int i, int j, int m, bool shaped) {
    if (shaped && shape_span(font, m, cps + i, j - i, adv, placed)) {
      for (int k = i; k < j; k++) {
        pen += adv[k - i];
        cumulative[k] = (int)((pen + 32) >> 6);
      }
      pen = (long)cumulative[j - 1] << 6;  // later spans start on a whole pixel
      return;
    }
    for (int k = i; k < j; k++) {
      const glyph *g = font_glyph(font, cps[k], false);
      pen += g->member >= 0 ? (long)g->advance << 6 : 0;
      cumulative[k] = (int)(pen >> 6);
    }
  });
  return true;
}

static void blit(const glyph &g, long ox, long oy, uint8_t *buffer, int w, int h, int pitch) {
  for (int r = 0; r < g.h; r++) {
    long yy = oy + r;
    if (yy < 0 || yy >= h) continue;
    const uint8_t *src = g.bits.data() + (size_t)r * g.w;
    uint8_t *dst = buffer + yy * pitch;
    long c0 = std::max(0L, -ox), c1 = std::min((long)g.w, (long)w - ox);
    for (long c = c0; c < c1; c++) {
      uint8_t v = src[c];
      if (v > dst[ox + c]) dst[ox + c] = v;
    }
  }
}

void plat_font_draw(plat_font *font, const uint32_t *cps, int n, int x, int baseline, uint8_t *buffer, int w,
                    int h, int pitch) {
  if (!font || !cps || !buffer || w <= 0 || h <= 0) return;
  long pen = x;  // whole pixels
  std::vector<long> adv;
  std::vector<placed_glyph> placed;
  for_spans(font, cps, n, [&](int i, int j, int m, bool shaped) {
    if (shaped && shape_span(font, m, cps + i, j - i, adv, placed)) {
      long span = 0;
      for (long a : adv) span += a;
      const long span_px = (span + 32) >> 6;
      if (pen + span_px + font->px >= 0 && pen - font->px <= w) {
        for (const placed_glyph &pg : placed) {
          const glyph *g = font_glyph_index(font, m, pg.gi);
          long gx = pen + ((pg.x + 32) >> 6), gy = baseline - ((pg.y + 32) >> 6);
          blit(*g, gx + g->left, gy - g->top, buffer, w, h, pitch);
        }
      }
      pen += span_px;
      return;
    }
    for (int k = i; k < j; k++) {
      glyph *g = font_glyph(font, cps[k], false);
      if (g->member < 0) continue;
      const long gx = pen;
      pen += g->advance;
      // Glyphs wholly outside the buffer are skipped before rendering (tiles of long runs).
      if (gx + g->advance + font->px < 0 || gx - font->px > w) continue;
      g = font_glyph(font, cps[k], true);
      blit(*g, gx + g->left, (long)baseline - g->top, buffer, w, h, pitch);
    }
  });
}
