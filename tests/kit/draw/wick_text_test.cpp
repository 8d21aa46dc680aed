// Text system: families and chains, sizes, decoding, shaping, fit, measure and scale tracking.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/plat_font.h"
#include "text_test_env.h"

// Runs the text system against real fonts: most tests take a wick_text and a painter from
// text_canvas, and the others call the platform font functions directly. wick_text_shape leaves
// its per-code-point results in t->cps, so tests read that array before they shape again. Drawing
// happens between wick_draw_begin and wick_draw_end, and the scale given to begin sets the pixel
// size of the runs. Many checks look at internal state such as chains, cached runs, segments and
// texture counts, so a change to those fields breaks tests even when the picture stays the same.
static const wick_color k_white = {1, 1, 1, 1};

// Relies on the decoder to move pos forward: the loop ends only because each call consumes at
// least one byte, even on malformed input.
static std::vector<unsigned> decode_all(const std::string &s) {
  std::vector<unsigned> out;
  for (int pos = 0; pos < (int)s.size();) out.push_back(wick_utf8_decode(s.data(), (int)s.size(), &pos));
  return out;
}

// Copies just the first chain_counts[kind] entries, so whatever lies beyond the count in the fixed
// array can't affect a comparison.
static std::vector<int> chain(const wick_text *t, int kind) {
  return std::vector<int>(t->chains[kind], t->chains[kind] + t->chain_counts[kind]);
}

TEST(WickText, FamiliesAndChainsWithTheFixedFontSet) {
  text_canvas c;
  ASSERT_TRUE(c.text);
  wick_text *t = c.text;
  for (int f = 0; f <= 6; f++) EXPECT_TRUE(t->present[f]) << "family " << f;
  EXPECT_STREQ(plat_family_describe(t->families[0]), "DejaVu Sans Mono");
  EXPECT_STREQ(plat_family_describe(t->families[3]), "Noto Sans CJK JP");
  // Finlandica is not shipped: kind 3 is the monospace chain.
  EXPECT_FALSE(t->present[8]);
  // private_paths[1] goes with family 8, just as private_paths[0] below goes with family 7.
  EXPECT_TRUE(t->private_paths[1].empty());
  // A chain lists family indexes in fallback order. Kind 0 starts at family 2, while kind 1 tries
  // the monospace family 0 first and then family 1.
  EXPECT_EQ(chain(t, 0), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(chain(t, 1), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(chain(t, 3), chain(t, 1));
  // This font file is optional, so its checks run only when it is there. Family 7 then leads kind
  // 2, followed by the whole kind 1 chain.
  if (text_test_have_micro5()) {
    EXPECT_TRUE(t->present[7]);
    EXPECT_EQ(chain(t, 2), (std::vector<int>{7, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(t->private_paths[0].empty());
  }
}

TEST(WickText, FontconfigSubstitutesNeverCountAsPresent) {
  // No text_canvas is built here, so the test selects the fixed font set itself before it opens a
  // family.
  text_test_fixed_fonts();
  // Fontconfig answers an unknown name with its closest match. The open call has to compare names
  // and return null, or a substitute would enter the chains as if it were the family asked for.
  EXPECT_EQ(plat_family_open("No Such Face Anywhere"), nullptr);
  plat_family *f = plat_family_open("dejavu sans mono");  // case does not matter, the name does
  ASSERT_NE(f, nullptr);
  plat_family_close(f);
  // A private file holding another family than the one asked for is refused.
  EXPECT_EQ(plat_family_open_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Micro 5"), nullptr);
}

TEST(WickText, PixelSizeAndWeightClamps) {
  struct {
    float scale, size;
    int px;
  } sizes[] = {{1.25f, 13, 16}, {1.25f, 0.1f, 1}, {1.25f, 500, 400}, {1, 12.4f, 12}, {1, 12.5f, 13}, {1, -3, 1}};
  // The product is rounded half up and then held to 1..400: 1.25 x 13 = 16.25 gives 16, 12.5 gives
  // 13, 1.25 x 500 = 625 gives 400, and both 0.125 and -3 give 1.
  for (auto &s : sizes) EXPECT_EQ(wick_text_pixel_size(s.scale, s.size), s.px) << s.scale << " x " << s.size;
  EXPECT_EQ(wick_text_weight(50), 400);
  EXPECT_EQ(wick_text_weight(1000), 900);
  EXPECT_EQ(wick_text_weight(700), 700);

  // Drawn through a painter at 125 %, size 13 gives a 16-pixel run.
  text_canvas c;
  wick_draw_begin(c.painter, 0, 0, 1.25f);
  wick_text_draw(c.text, c.painter, 0, "Size", 0, 0, 13, 50, &k_white, 0);
  wick_draw_end(c.painter);
  // The cached run is found through its key, which holds the clamped values: 16 pixels and weight
  // 400, not the size 13 and weight 50 passed to draw. A bucket holds an index into runs, and the
  // check for a negative value must come before that index is used.
  int slot = c.text->buckets[wick_text_hash(0, 16, 400, "Size", 4) % WICK_TEXT_BUCKETS];
  ASSERT_GE(slot, 0);
  EXPECT_EQ(c.text->runs[slot].px, 16);
  EXPECT_EQ(c.text->runs[slot].weight, 400);
}

TEST(WickText, Utf8Decoding) {
  // 0xFF can't start a UTF-8 sequence, so it becomes the replacement character U+FFFD and the
  // letters before it are untouched.
  EXPECT_EQ(decode_all("abc\xFF"), (std::vector<unsigned>{'a', 'b', 'c', 0xFFFD}));
  // The payload bits of the three bytes are 2, 0x17 and 7, so the result is 0x2000 + 0x5C0 + 7 =
  // 0x25C7.
  EXPECT_EQ(decode_all("\xE2\x97\x87"), (std::vector<unsigned>{0x25C7}));
  EXPECT_EQ(decode_all("\xF0\x9F\x98\x80"), (std::vector<unsigned>{0x1F600}));
  // A cut sequence and a bad continuation consume one byte each.
  EXPECT_EQ(decode_all("\xE2\x82"), (std::vector<unsigned>{0xFFFD, 0xFFFD}));
  // Only the lead byte is replaced. The x that stands where a continuation byte belongs is decoded
  // again as itself, so no valid character is swallowed.
  EXPECT_EQ(decode_all("\xC3x"), (std::vector<unsigned>{0xFFFD, 'x'}));
  // Overlong forms and surrogates never pass for the characters they spell.
  EXPECT_EQ(decode_all("\xC0\xAF"), (std::vector<unsigned>{0xFFFD, 0xFFFD}));
  // Decoded naively, C0 AF would give 0x2F, a slash, and ED A0 80 would give the surrogate 0xD800.
  // Each byte yields its own replacement instead.
  EXPECT_EQ(decode_all("\xED\xA0\x80"), (std::vector<unsigned>{0xFFFD, 0xFFFD, 0xFFFD}));
}

TEST(WickText, ZeroWidthCodePointsTakeNoSpaceAndSplitStretches) {
  text_canvas c;
  wick_text *t = c.text;
  for (const char *zw : {"\xE2\x80\x8D", "\xEF\xB8\x8F", "\xEF\xBB\xBF"}) {  // ZWJ, VS16, BOM
    std::string s = std::string("ab") + zw + "cd";
    wick_text_layout lay;
    ASSERT_TRUE(wick_text_shape(t, 1, 16, 400, s.c_str(), (int)s.size(), &lay));
    // The zero-width code point keeps its own entry, so the count is 5 and the entry sits at index
    // 2, between b and c.
    ASSERT_EQ(lay.count, 5);
    EXPECT_EQ(t->cps[2].family, WICK_TEXT_ZERO_WIDTH);
    // Its caret has no width and stays at the right edge of b, so caret positions never step
    // backwards around it.
    EXPECT_EQ(t->cps[2].caret_start, t->cps[2].caret_end);
    EXPECT_EQ(t->cps[2].caret_start, t->cps[1].caret_end);
    // The stretch breaks at the zero-width code point, leaving "ab" and "cd" as separate segments.
    EXPECT_EQ(t->segment_count, 2);
    wick_text_layout plain;
    // Shaping the plain string comes last because it overwrites t->cps. Equal widths show that the
    // split itself adds no space.
    ASSERT_TRUE(wick_text_shape(t, 1, 16, 400, "abcd", 4, &plain));
    EXPECT_EQ(lay.width, plain.width);
  }
}

TEST(WickText, MissingGlyphsShowTheWhiteDiamond) {
  text_canvas c;
  wick_text *t = c.text;
  wick_text_layout lay;
  const char *emoji = "a\xF0\x9F\x98\x80";
  ASSERT_TRUE(wick_text_shape(t, 0, 16, 400, emoji, 5, &lay));
  ASSERT_EQ(lay.count, 2);
  // The entry holds the substituted diamond, not the original 0x1F600. Code that reads cps after
  // shaping can't recover the missing character from here.
  EXPECT_EQ(t->cps[1].cp, 0x25C7u);
  // The diamond goes through the same chain lookup as other characters, so it is drawn from a real
  // font whenever a family in kind 0 has it.
  EXPECT_EQ(t->cps[1].family, wick_text_family_for(t, 0, 0x25C7));
  EXPECT_GE(t->cps[1].family, 0);
  EXPECT_GT(t->cps[1].caret_end, t->cps[1].caret_start);
}

TEST(WickText, WithNoFamilyAtAllTheDiamondIsDrawn) {
  text_canvas c(200, 60);
  wick_text *t = c.text;
  // Emptying the chains after construction makes every lookup fail, the diamond's included, which
  // forces the drawn outline.
  for (int k = 0; k < WICK_TEXT_KIND_COUNT; k++) t->chain_counts[k] = 0;
  wick_text_layout lay;
  ASSERT_TRUE(wick_text_shape(t, 0, 20, 400, "x", 1, &lay));
  EXPECT_EQ(t->cps[0].family, WICK_TEXT_MISSING);
  // The width is three fifths of the pixel size, rounded to nearest in integers: (60 + 2) / 5 =
  // 12. At scale 1 the draw call below returns the same 12.
  EXPECT_EQ(lay.width, (20 * 3 + 2) / 5);
  EXPECT_EQ(lay.ascent, 20);  // no font: pixel-size metrics
  EXPECT_EQ(lay.descent, 5);
  c.clear();
  wick_draw_begin(c.painter, 0, 0, 1);
  EXPECT_FLOAT_EQ(wick_text_draw(t, c.painter, 0, "x", 10, 10, 20, 400, &k_white, 0), 12.0f);
  wick_draw_end(c.painter);
  // The outline passes through its left and right tips at the centre row, and its centre stays dark.
  const int cx = 10 + 6, cy = 10 + (int)(0.62f * 20);
  EXPECT_GT(c.lit(10, 10, 30, 35), 10);
  EXPECT_LT(c.green(cx, cy), 40);
}

TEST(WickText, FitCutsAtWholeCodePointsAndDropsTrailingSpaces) {
  text_canvas c;
  wick_text *t = c.text;
  wick_draw_begin(c.painter, 0, 0, 1);
  float w_ab, w_ell, w_full, h;
  wick_text_measure(t, c.painter, 1, "ab\xE2\x80\xA6", 16, 400, &w_ab, &h);
  wick_text_measure(t, c.painter, 1, "\xE2\x80\xA6", 16, 400, &w_ell, &h);
  wick_text_measure(t, c.painter, 1, "ab   cdef", 16, 400, &w_full, &h);
  // Monospace: room for "ab   " plus the ellipsis, not for the c.
  float cell = w_ell;
  // Five cells hold "ab   " and the sixth holds the ellipsis, with one unit of slack against
  // rounding. The three spaces before the cut are then dropped, so the result is 3 cells wide, the
  // same as "ab" plus the ellipsis.
  float got = wick_text_draw_fit(t, c.painter, 1, "ab   cdef", 0, 0, 6 * cell + 1, 16, 400, &k_white);
  EXPECT_FLOAT_EQ(got, w_ab);
  // Narrower than the ellipsis: the ellipsis alone.
  EXPECT_FLOAT_EQ(wick_text_draw_fit(t, c.painter, 1, "ab   cdef", 0, 0, 2, 16, 400, &k_white), w_ell);
  // Wide enough: the whole text.
  EXPECT_FLOAT_EQ(wick_text_draw_fit(t, c.painter, 1, "ab   cdef", 0, 0, w_full, 16, 400, &k_white), w_full);
  wick_draw_end(c.painter);
}

TEST(WickText, MeasureReportsLogicalUnitsAndZeroesOuts) {
  text_canvas c;
  float w = -1, h = -1;
  // The outputs start at -1, so the zeros prove that null text still writes both of them.
  wick_text_measure(c.text, nullptr, 0, nullptr, 12, 400, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  float w1, h1, w2, h2;
  wick_text_measure(c.text, nullptr, 0, "Wickpane", 13, 400, &w1, &h1);
  wick_draw_begin(c.painter, 0, 0, 2);
  // At scale 2 the text is shaped at 26 pixels rather than 13, and the result is divided back into
  // logical units.
  wick_text_measure(c.text, c.painter, 0, "Wickpane", 13, 400, &w2, &h2);
  wick_draw_end(c.painter);
  EXPECT_GT(w1, 40);
  EXPECT_NEAR(w2, w1, w1 * 0.1f);  // hinting moves a few pixels, never the logical size
  EXPECT_NEAR(h2, h1, 2);
}

TEST(WickText, MeasuringWithoutAPainterKeepsTheFramesRenderedRuns) {
  text_canvas c;
  wick_text *t = c.text;
  wick_draw_begin(c.painter, 0, 0, 1.5f);
  wick_text_draw(t, c.painter, 0, "Shown at 150%", 10, 10, 13, 400, &k_white, 0);
  wick_draw_end(c.painter);
  ASSERT_EQ(t->run_count, 1);
  const long long made = t->textures_made;
  float w, h;
  // Measuring without a painter must leave t->scale at 1.5. If it switched the scale, the run
  // drawn above would be dropped and rendered again on the next frame.
  wick_text_measure(t, nullptr, 0, "Measured at 100%", 13, 400, &w, &h);
  EXPECT_GT(w, 0);
  EXPECT_FLOAT_EQ(t->scale, 1.5f);
  // The measured run joins the cache beside the drawn one.
  EXPECT_EQ(t->run_count, 2);
  wick_draw_begin(c.painter, 0, 0, 1.5f);
  wick_text_draw(t, c.painter, 0, "Shown at 150%", 10, 10, 13, 400, &k_white, 0);
  wick_draw_end(c.painter);
  EXPECT_EQ(t->textures_made, made);  // still cached, not rendered again
  // A painter at another scale does drop the caches (the window moved to another display).
  wick_draw_begin(c.painter, 0, 0, 1);
  wick_text_draw(t, c.painter, 0, "Shown at 150%", 10, 10, 13, 400, &k_white, 0);
  wick_draw_end(c.painter);
  // The count falls from 2 to 1: both old runs are gone and only the one just drawn at the new
  // scale remains.
  EXPECT_EQ(t->run_count, 1);
}

TEST(WickText, AdvancesMatchHarfBuzzWithHinting) {
  struct {
    const char *file, *face;
  } fonts[] = {{"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "Noto Sans"},
               {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono"}};
  const char *text = "Hello, World";
  for (auto &f : fonts) {
    // A font size of 1024 is 16 pixels in 1/64 units, and load flags of 0 ask FreeType for its
    // default hinting. Kerning and ligatures are off so that each character gives one glyph with
    // its own advance.
    std::string cmd = std::string("hb-shape --font-funcs=ft --ft-load-flags=0 --font-size=1024 --font-ppem=16 "
                                  "--features=-kern,-liga --no-glyph-names --no-clusters ") +
                      f.file + " '" + text + "' 2>/dev/null";
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[1024] = {0};
    size_t got = fread(buf, 1, sizeof buf - 1, pipe);
    pclose(pipe);
    // popen succeeds even when the program is missing, because the shell still starts. Empty
    // output is therefore the sign to skip.
    if (got == 0) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    std::vector<int> hb;
    // Each glyph is printed as an id, a plus sign and its advance, so the number after every plus
    // is read. An advance of 640 becomes 10 pixels.
    for (const char *p = buf; (p = strchr(p, '+')); p++) hb.push_back(atoi(p + 1) / 64);
    text_test_fixed_fonts();
    plat_family *fam = plat_family_open(f.face);
    ASSERT_NE(fam, nullptr);
    plat_font *font = plat_font_open(fam, 16, 400);
    ASSERT_NE(font, nullptr);
    std::vector<uint32_t> cps(text, text + strlen(text));
    std::vector<int> cum(cps.size());
    ASSERT_TRUE(plat_font_advances(font, cps.data(), (int)cps.size(), cum.data()));
    ASSERT_EQ(hb.size(), cps.size());
    // plat_font_advances returns running totals, so one glyph's advance is its total minus the one
    // before. The size check above keeps hb[i] in range.
    for (size_t i = 0; i < cps.size(); i++)
      EXPECT_EQ(cum[i] - (i ? cum[i - 1] : 0), hb[i]) << f.face << " '" << text[i] << "'";
    plat_font_close(font);
    plat_family_close(fam);
  }
}

TEST(WickText, LatinCjkAndSymbolsDrawInEveryKindAtBothScales) {
  text_canvas c(900, 200);
  // Latin text, then two kanji and two kana, then the symbols U+2190, U+25B6 and U+2605.
  const char *samples[] = {"Wickpane Ag", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA", "\xE2\x86\x90\xE2\x96\xB6\xE2\x98\x85"};
  for (float scale : {1.0f, 1.5f}) {
    for (int kind = 0; kind < 4; kind++) {
      for (const char *s : samples) {
        // Ink left over from the previous sample would spoil the counts below.
        c.clear();
        wick_draw_begin(c.painter, 0, 0, scale);
        float w = wick_text_draw(c.text, c.painter, kind, s, 4, 4, 14, 400, &k_white, 0);
        wick_draw_end(c.painter);
        SCOPED_TRACE(testing::Message() << "kind " << kind << " scale " << scale << " " << s);
        EXPECT_GT(w, 10);
        // Ink inside the line box, nothing far outside it.
        int inside = c.lit(0, 0, (int)((4 + w) * scale) + 4, (int)(24 * scale) + 8);
        EXPECT_GT(inside, 20);
        // The width is logical, so it is multiplied by the scale to get pixels. From 8 pixels past
        // the right end of the text onwards, nothing may be lit.
        EXPECT_EQ(c.lit((int)((4 + w) * scale) + 8, 0, 900, 200), 0);
        // Crisp: most glyph pixels near full coverage exist (hinted outlines, not a blur).
        int strong = 0;
        for (int y = 0; y < 60; y++)
          for (int x = 0; x < 600; x++) strong += c.green(x, y) > 200;
        EXPECT_GT(strong, 5);
        // No code point fell back to the diamond.
        wick_text_layout lay;
        // Shapes again at the size the draw used, 14 or 21 pixels, to read the code points. No
        // sample contains the diamond, so finding one would mean a substitution.
        int px = wick_text_pixel_size(scale, 14);
        ASSERT_TRUE(wick_text_shape(c.text, kind, px, 400, s, (int)strlen(s), &lay));
        for (int i = 0; i < lay.count; i++) EXPECT_NE(c.text->cps[i].cp, 0x25C7u);
      }
    }
  }
}

TEST(WickText, PixelFaceDrawsFromThePrivateFile) {
  if (!text_test_have_micro5()) GTEST_SKIP() << "resources/fonts/Micro5-Regular.ttf not fetched";
  text_canvas c;
  wick_text_layout lay;
  // Two one-byte letters and one three-byte character make the length of 5.
  ASSERT_TRUE(wick_text_shape(c.text, 2, 20, 400, "Az\xE6\xBC\xA2", 5, &lay));
  EXPECT_EQ(c.text->cps[0].family, 7);
  EXPECT_EQ(c.text->cps[1].family, 7);
  EXPECT_EQ(c.text->cps[2].family, 3);  // the CJK falls back along chain 1
}

TEST(WickText, ComplexScriptsAreShapedWithHarfBuzz) {
  text_test_fixed_fonts();
  const char *file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Features keep their defaults here, unlike in the Latin advance test, since joining and
  // ligatures are what is being compared.
  FILE *pipe = popen((std::string("hb-shape --font-funcs=ft --ft-load-flags=0 --font-size=1024 --font-ppem=16 "
                                  "--no-glyph-names --no-clusters ") +
                      file + " '\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85' 2>/dev/null")
                         .c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  char buf[512] = {0};
  size_t got = fread(buf, 1, sizeof buf - 1, pipe);
  pclose(pipe);
  if (got == 0) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
  int hb_total = 0, hb_glyphs = 0;
  for (const char *p = buf; (p = strchr(p, '+')); p++, hb_glyphs++) hb_total += atoi(p + 1);
  // The four letters of "salam" join: lam and alef become one ligature glyph.
  EXPECT_EQ(hb_glyphs, 3);
  plat_family *fam = plat_family_open("DejaVu Sans");
  ASSERT_NE(fam, nullptr);
  plat_font *font = plat_font_open(fam, 16, 400);
  // The same four letters as the UTF-8 bytes in the command above: D8 B3, for example, is 0x633.
  const uint32_t cps[4] = {0x633, 0x644, 0x627, 0x645};
  int cum[4];
  ASSERT_TRUE(plat_font_advances(font, cps, 4, cum));
  // The reference total stays in 1/64 pixels and is rounded once, to nearest: 1000 would give 1032
  // / 64 = 16. Rounding each glyph first could drift from it.
  EXPECT_EQ(cum[3], (hb_total + 32) / 64);
  // Isolated forms side by side would be wider.
  int isolated = 0;
  // A letter passed alone has no neighbours to join, so each call returns the advance of its
  // isolated form.
  for (uint32_t cp : cps) {
    int one;
    plat_font_advances(font, &cp, 1, &one);
    isolated += one;
  }
  EXPECT_LT(cum[3], isolated);
  plat_font_close(font);
  plat_family_close(fam);
}
