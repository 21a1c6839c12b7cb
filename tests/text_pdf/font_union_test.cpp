/*
 * Checks that TrueTypeUnion merges subsets cut from one TrueType font into a single font that
 * holds each subset's glyphs at their original indices, and that it refuses anything that is not
 * such a subset. Subset builds a minimal font with WriteTrueType from one outline per glyph.
 * GlyphOf reads a glyph back through loca, glyf and hmtx. Each test adds subsets in turn and
 * inspects the joined Font() through ReadTrueTypeTables.
 */
#include "text_pdf/font_union.h"

#include "text_pdf/truetype_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// A subset of a made-up TrueType font of `count` glyphs: `outlines[n]` is glyph n's outline (empty: not in the
// subset), each with an advance of 100 + n; `unitsPerEm` stands for which font it was cut from.
std::string Subset(const std::vector<std::string>& outlines, std::uint16_t unitsPerEm = 1000) {
    BigEndian head;
    // unitsPerEm is the only field the helper varies, so the "another head" case differs from the
    // joined font in this table alone.
    head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(unitsPerEm).Zeros(16);
    head.Zeros(8).U16(0).U16(3).U16(2).U16(1).U16(0); // long offsets
    BigEndian hhea;
    // The metric count equals the glyph count, so hmtx holds one four-byte advance-and-bearing
    // pair per glyph, which GlyphOf reads at n * 4.
    hhea.U32(0x00010000).Zeros(30).U16(static_cast<std::uint32_t>(outlines.size()));
    BigEndian maxp;
    maxp.U32(0x00010000).U16(static_cast<std::uint32_t>(outlines.size())).Zeros(26);
    BigEndian loca, hmtx;
    std::string glyf;
    for (std::size_t n = 0; n < outlines.size(); ++n) {
        // Each loca entry is where glyph n starts in glyf, so an empty outline repeats the
        // previous offset: {"", "AAAA"} gives loca 0, 0, 4.
        loca.U32(static_cast<std::uint32_t>(glyf.size()));
        glyf += outlines[n];
        // Empty glyphs get an advance of 0, which is why glyph 4 is expected back as an empty
        // outline with advance 0.
        hmtx.U16(outlines[n].empty() ? 0 : static_cast<std::uint32_t>(100 + n)).U16(0);
    }
    // The closing offset ends the last glyph, so loca has one more entry than there are glyphs.
    loca.U32(static_cast<std::uint32_t>(glyf.size()));
    return WriteTrueType({{"glyf", glyf},
                          {"head", head.Take()},
                          {"hhea", hhea.Take()},
                          {"hmtx", hmtx.Take()},
                          {"loca", loca.Take()},
                          {"maxp", maxp.Take()}});
}

// Glyph n's outline and advance in a font, as a viewer would find them.
std::pair<std::string, std::uint32_t> GlyphOf(const std::string& font, std::size_t n) {
    const auto tables = ReadTrueTypeTables(font);
    const std::string_view loca = tables.at("loca");
    // Offsets are read four bytes wide because the head table written by Subset selects long loca
    // offsets.
    const std::size_t start = ReadBigEndian(loca, n * 4, 4);
    const std::size_t end = ReadBigEndian(loca, n * 4 + 4, 4);
    std::string outline(tables.at("glyf").substr(start, end - start));
    // An outline of only NULs leaves find_last_not_of at npos, and npos + 1 wraps to 0, so the
    // outline is erased to empty.
    outline.erase(outline.find_last_not_of('\0') + 1); // outlines are padded to four bytes
    // Only the first two bytes of the glyph's hmtx pair are read; they hold the advance.
    return {outline, ReadBigEndian(tables.at("hmtx"), n * 4, 2)};
}

TEST(TrueTypeUnion, HoldsEveryGlyphOfItsSubsetsAtItsIndex) {
    TrueTypeUnion joined;
    ASSERT_TRUE(joined.Add(Subset({"", "AAAA", "", "CCCC"})));
    // The first subset has 4 glyphs and this one 6, so the union must grow to 6, as maxp's glyph
    // count at offset 4 checks.
    ASSERT_TRUE(joined.Add(Subset({"", "AAAA", "BBBB", "", "", "FFFF"})));
    const std::string font = joined.Font();
    const auto tables = ReadTrueTypeTables(font);
    EXPECT_EQ(ReadBigEndian(tables.at("maxp"), 4, 2), 6u);
    // Glyph 1 is in both subsets with the same outline; taking it twice must still give one glyph.
    EXPECT_EQ(GlyphOf(font, 1), std::make_pair(std::string("AAAA"), 101u));
    EXPECT_EQ(GlyphOf(font, 2), std::make_pair(std::string("BBBB"), 102u));
    EXPECT_EQ(GlyphOf(font, 3), std::make_pair(std::string("CCCC"), 103u));
    EXPECT_EQ(GlyphOf(font, 4), std::make_pair(std::string(), 0u));
    EXPECT_EQ(GlyphOf(font, 5), std::make_pair(std::string("FFFF"), 105u));
    // A whole font sums to the magic number.
    std::uint32_t sum = 0;
    // Each four-byte big-endian word of the file is added in a uint32_t, so the total wraps modulo
    // 2^32.
    for (std::size_t at = 0; at < font.size(); at += 4) {
        sum += ReadBigEndian(font, at, 4);
    }
    EXPECT_EQ(sum, 0xB1B0AFBAu);
}

TEST(TrueTypeUnion, TakesNothingOfAnotherFont) {
    const struct {
        const char* what;
        std::string font;
    } others[] = {
        {"another head", Subset({"", "", "BBBB"}, 2048)},
        {"another glyph at an index it holds", Subset({"", "XXXX"})},
        {"no TrueType font", "OTTO and then nothing"},
        {"tables past its end", Subset({"", "AAAA"}).substr(0, 60)},
    };
    // Each case starts from a fresh union holding one subset, so a refused Add can be shown to
    // leave glyph 1 and the count of 2 untouched.
    for (const auto& other : others) {
        TrueTypeUnion joined;
        ASSERT_TRUE(joined.Add(Subset({"", "AAAA"})));
        EXPECT_FALSE(joined.Add(other.font)) << other.what;
        EXPECT_EQ(GlyphOf(joined.Font(), 1).first, "AAAA") << other.what;
        EXPECT_EQ(ReadBigEndian(ReadTrueTypeTables(joined.Font()).at("maxp"), 4, 2), 2u) << other.what;
    }
}

} // namespace
} // namespace qm
