#include "text_pdf/glyphless_font.h"

#include "text_pdf/truetype_file.h"

#include <cstdint>

namespace qm {

namespace {

constexpr std::uint16_t kGlyphCount = 2;
constexpr std::uint16_t kAdvance = 500;
constexpr std::uint16_t kUnitsPerEm = 1000;
constexpr std::uint32_t kAscender = 800;
constexpr std::uint32_t kDescender = 200; // below the baseline

std::string Head() {
    BigEndian head;
    head.U32(0x00010000).U32(0x00010000); // version, font revision
    head.U32(0);                          // checkSumAdjustment, set once the whole font is known
    head.U32(0x5F0F3CF5).U16(0x000B).U16(kUnitsPerEm);
    head.Zeros(16);                   // created, modified
    head.U16(0).U16(0).U16(0).U16(0); // the glyphs' box: they have no outline
    head.U16(0).U16(3).U16(2);        // mac style, smallest readable size, direction hint
    head.U16(0).U16(0);               // short offsets in 'loca', glyph data format
    return head.Take();
}

std::string HorizontalHeader() {
    BigEndian hhea;
    hhea.U32(0x00010000).U16(kAscender).U16(0x10000 - kDescender).U16(0); // ascender, descender, line gap
    hhea.U16(kAdvance).U16(0).U16(0).U16(0);                              // widest advance, least bearings, extent
    hhea.U16(1).U16(0).U16(0).Zeros(8);                                   // caret slope and offset, reserved
    hhea.U16(0).U16(kGlyphCount);                                         // metric format, advances given
    return hhea.Take();
}

std::string MaximumProfile() {
    BigEndian maxp;
    maxp.U32(0x00010000).U16(kGlyphCount);
    maxp.Zeros(8).U16(2).Zeros(16); // no points or contours; two zones; no instructions or components
    return maxp.Take();
}

std::string Metrics() {
    BigEndian hmtx;
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        hmtx.U16(kAdvance).U16(0);
    }
    return hmtx.Take();
}

std::string Locations() {
    // Every glyph is empty: all start, and end, at the start of 'glyf'.
    BigEndian loca;
    for (int n = 0; n <= kGlyphCount; ++n) {
        loca.U16(0);
    }
    return loca.Take();
}

std::string Names() {
    return BigEndian().U16(0).U16(0).U16(6).Take();
}

std::string PostScript() {
    // Format 3: no glyph names.
    return BigEndian().U32(0x00030000).Zeros(28).Take();
}

} // namespace

std::string GlyphlessTrueTypeFont() {
    return WriteTrueType({{"glyf", ""},
                          {"head", Head()},
                          {"hhea", HorizontalHeader()},
                          {"hmtx", Metrics()},
                          {"loca", Locations()},
                          {"maxp", MaximumProfile()},
                          {"name", Names()},
                          {"post", PostScript()}});
}

} // namespace qm
