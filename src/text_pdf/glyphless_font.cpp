#include "text_pdf/glyphless_font.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

namespace {

constexpr std::uint16_t kGlyphCount = 2;
constexpr std::uint16_t kAdvance = 500;
constexpr std::uint16_t kUnitsPerEm = 1000;
constexpr std::uint32_t kAscender = 800;
constexpr std::uint32_t kDescender = 200; // below the baseline

class BigEndian {
public:
    BigEndian& U16(std::uint32_t value) {
        bytes_.push_back(static_cast<char>((value >> 8) & 0xFF));
        bytes_.push_back(static_cast<char>(value & 0xFF));
        return *this;
    }
    BigEndian& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
    BigEndian& Zeros(std::size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

std::uint32_t CheckSum(const std::string& table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = (word << 8) | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0U);
        }
        sum += word;
    }
    return sum;
}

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
    // Tables in the order of their tags, as the directory lists them.
    std::vector<std::pair<std::string, std::string>> tables = {
        {"glyf", ""},        {"head", Head()},      {"hhea", HorizontalHeader()},
        {"hmtx", Metrics()}, {"loca", Locations()}, {"maxp", MaximumProfile()},
        {"name", Names()},   {"post", PostScript()}};
    const auto count = static_cast<std::uint16_t>(tables.size());
    std::uint16_t power = 1;
    std::uint16_t log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    BigEndian directory;
    directory.U32(0x00010000).U16(count).U16(power * 16).U16(log).U16(count * 16 - power * 16);
    std::size_t offset = 12 + 16 * tables.size();
    std::string body;
    std::size_t headOffset = 0;
    for (const auto& [tag, table] : tables) {
        if (tag == "head") {
            headOffset = offset;
        }
        directory.U32((static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24) |
                      (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16) |
                      (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8) |
                      static_cast<unsigned char>(tag[3]));
        directory.U32(CheckSum(table))
            .U32(static_cast<std::uint32_t>(offset))
            .U32(static_cast<std::uint32_t>(table.size()));
        std::string padded = table;
        padded.resize((table.size() + 3) / 4 * 4, '\0');
        body += padded;
        offset += padded.size();
    }
    std::string font = directory.Take() + body;
    // The whole font sums to the magic number once the head table says by how much it would not.
    const std::uint32_t adjustment = 0xB1B0AFBA - CheckSum(font);
    for (int k = 0; k < 4; ++k) {
        font[headOffset + 8 + static_cast<std::size_t>(k)] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
    }
    return font;
}

} // namespace qm
