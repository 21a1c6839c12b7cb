/*
 * Merges TrueType subsets cut from one font into a single font that holds each glyph at the index
 * the subsets give it. Add reads a subset's tables and checks that it matches what was taken
 * before: the same head identity and no glyph index with two different outlines. It keeps most
 * tables from the first subset, raises the maxp limits to the largest seen, and fills glyph slots
 * that are still empty. Font can be called after any number of Add calls; it rebuilds glyf, loca
 * and hmtx from the slots and patches the counts in the tables it kept.
 */
#include "text_pdf/font_union.h"

#include "text_pdf/truetype_file.h"

#include <algorithm>
#include <map>
#include <optional>

namespace qm {

namespace {

// Tables a viewer needs beside outlines and metrics, taken from the first subset.
constexpr std::string_view kKept[] = {"cmap", "cvt ", "fpgm", "gasp", "name", "OS/2", "prep"};

// What identifies the font a subset is cut from: units per em, revision, created and modified.
std::string HeadIdentity(std::string_view head) {
    // Bytes 4–7 are the revision, 18–19 units per em and 20–35 the two dates; the checksum
    // adjustment, which depends on each subset's own bytes, is skipped.
    return std::string(head.substr(4, 4)) + std::string(head.substr(18, 2)) + std::string(head.substr(20, 16));
}

// Views into the font given to Add, indexed by glyph: the outline bytes and the (advance, left
// bearing) pair.
struct Parsed {
    std::vector<std::string_view> outlines;
    std::vector<std::pair<std::uint16_t, std::int16_t>> metrics;
};

// The glyphs' outlines and metrics of a font's tables; nothing when they do not hold together.
std::optional<Parsed> ParseGlyphs(const std::map<std::string, std::string_view>& tables) {
    const auto table = [&tables](const char* tag) {
        const auto found = tables.find(tag);
        return found == tables.end() ? std::string_view() : found->second;
    };
    const std::string_view head = table("head"), hhea = table("hhea"), maxp = table("maxp"), loca = table("loca"),
                           glyf = table("glyf"), hmtx = table("hmtx");
    // These minimum sizes keep the reads below in range: indexToLocFormat at 50, numberOfHMetrics
    // at 34, numGlyphs at 4.
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || glyf.empty()) {
        return std::nullopt;
    }
    const std::size_t count = ReadBigEndian(maxp, 4, 2);
    const bool longOffsets = ReadBigEndian(head, 50, 2) == 1;
    const std::size_t metricsCount = ReadBigEndian(hhea, 34, 2);
    if (loca.size() < (count + 1) * (longOffsets ? 4 : 2) || metricsCount == 0 || metricsCount > count ||
        hmtx.size() < metricsCount * 4 + (count - metricsCount) * 2) {
        return std::nullopt;
    }
    Parsed parsed;
    for (std::size_t n = 0; n < count; ++n) {
        // Short offsets are stored halved: a stored 0x0010 is byte 32.
        const std::size_t start = longOffsets ? ReadBigEndian(loca, n * 4, 4) : ReadBigEndian(loca, n * 2, 2) * 2;
        const std::size_t end = longOffsets ? ReadBigEndian(loca, n * 4 + 4, 4) : ReadBigEndian(loca, n * 2 + 2, 2) * 2;
        if (start > end || end > glyf.size()) {
            return std::nullopt;
        }
        parsed.outlines.push_back(glyf.substr(start, end - start));
        // Glyphs past the last full record share its advance. With metricsCount 3 and n 7, the
        // advance comes from record 2 and the bearing from byte 12 + 4·2 = 20.
        const std::size_t metric = std::min(n, metricsCount - 1);
        const auto advance = static_cast<std::uint16_t>(ReadBigEndian(hmtx, metric * 4, 2));
        const auto bearing = static_cast<std::int16_t>(
            n < metricsCount ? ReadBigEndian(hmtx, n * 4 + 2, 2)
                             : ReadBigEndian(hmtx, metricsCount * 4 + (n - metricsCount) * 2, 2));
        parsed.metrics.emplace_back(advance, bearing);
    }
    return parsed;
}

} // namespace

bool TrueTypeUnion::Add(std::string_view font) {
    const std::map<std::string, std::string_view> tables = ReadTrueTypeTables(font);
    const std::optional<Parsed> parsed = ParseGlyphs(tables);
    if (!parsed) {
        return false;
    }
    const std::string_view head = tables.at("head");
    // A subset whose head identity differs is refused before anything is taken.
    if (!head_.empty() && HeadIdentity(head) != HeadIdentity(head_)) {
        return false;
    }
    // Only indices where both fonts have an outline are compared, since an empty outline means the
    // subset lacks that glyph or the glyph draws nothing.
    for (std::size_t n = 0; n < std::min(glyphs_.size(), parsed->outlines.size()); ++n) {
        if (!glyphs_[n].outline.empty() && !parsed->outlines[n].empty() && glyphs_[n].outline != parsed->outlines[n]) {
            return false;
        }
    }
    if (head_.empty()) {
        head_ = head;
        hhea_ = tables.at("hhea");
        maxp_ = tables.at("maxp");
        if (const auto post = tables.find("post"); post != tables.end()) {
            post_ = post->second;
        }
        for (const std::string_view tag : kKept) {
            if (const auto found = tables.find(std::string(tag)); found != tables.end()) {
                kept_.emplace_back(tag, found->second);
            }
        }
    } else if (maxp_.size() >= 32 && tables.at("maxp").size() >= 32) {
        // The largest of the subsets' limits (points, contours, zones, stack...) holds for their union.
        const std::string_view maxp = tables.at("maxp");
        // Steps through the 13 uint16 fields at offsets 6 to 30 of a version 1.0 maxp, from
        // maxPoints to maxComponentDepth.
        for (std::size_t at = 6; at + 2 <= 32; at += 2) {
            const std::uint32_t value = std::max(ReadBigEndian(maxp_, at, 2), ReadBigEndian(maxp, at, 2));
            maxp_[at] = static_cast<char>(value >> 8);
            maxp_[at + 1] = static_cast<char>(value & 0xFF);
        }
    }
    glyphs_.resize(std::max(glyphs_.size(), parsed->outlines.size()));
    for (std::size_t n = 0; n < parsed->outlines.size(); ++n) {
        Glyph& glyph = glyphs_[n];
        const bool drawn = !parsed->outlines[n].empty();
        // A glyph that a subset does not hold has no outline and no advance there; a space has an advance only.
        if ((drawn && glyph.outline.empty()) || (glyph.outline.empty() && glyph.advance == 0)) {
            glyph.outline = parsed->outlines[n];
            glyph.advance = parsed->metrics[n].first;
            glyph.bearing = parsed->metrics[n].second;
        }
    }
    return true;
}

std::string TrueTypeUnion::Font() const {
    if (head_.empty()) {
        return {};
    }
    BigEndian loca, hmtx;
    std::string outlines;
    std::uint16_t widest = 0;
    for (const Glyph& glyph : glyphs_) {
        // Each offset is recorded before its glyph is appended; the extra entry after the loop
        // closes the last glyph. Outlines of 10 and 0 bytes give offsets 0, 12, 12.
        loca.U32(static_cast<std::uint32_t>(outlines.size()));
        outlines += glyph.outline;
        // Pads to a multiple of 4 bytes, so 10 bytes become (10 + 3) / 4 · 4 = 12.
        outlines.resize((outlines.size() + 3) / 4 * 4, '\0');
        hmtx.U16(glyph.advance).U16(static_cast<std::uint16_t>(glyph.bearing));
        widest = std::max(widest, glyph.advance);
    }
    loca.U32(static_cast<std::uint32_t>(outlines.size()));
    const auto count = static_cast<std::uint16_t>(glyphs_.size());
    std::string head = head_;
    // Sets indexToLocFormat to 1 to match the 32-bit offsets written to loca.
    head[50] = 0; // long offsets in 'loca'
    head[51] = 1;
    std::string hhea = hhea_;
    // advanceWidthMax, at offset 10, becomes the widest advance among the merged glyphs.
    hhea[10] = static_cast<char>(widest >> 8);
    hhea[11] = static_cast<char>(widest & 0xFF);
    hhea[34] = static_cast<char>(count >> 8); // every glyph with its own advance
    hhea[35] = static_cast<char>(count & 0xFF);
    std::string maxp = maxp_;
    maxp[4] = static_cast<char>(count >> 8);
    maxp[5] = static_cast<char>(count & 0xFF);
    std::vector<std::pair<std::string, std::string>> tables = kept_;
    tables.emplace_back("glyf", std::move(outlines));
    tables.emplace_back("head", std::move(head));
    tables.emplace_back("hhea", std::move(hhea));
    tables.emplace_back("hmtx", hmtx.Take());
    tables.emplace_back("loca", loca.Take());
    tables.emplace_back("maxp", std::move(maxp));
    // Format 3: no glyph names, which a subset's would no longer match.
    std::string post = post_.size() >= 32 ? post_.substr(0, 32) : BigEndian().Zeros(32).Take();
    // Keeps the first subset's 32-byte header (italic angle, underline, pitch) if it had one,
    // otherwise zeros, and sets only the version.
    post.replace(0, 4, BigEndian().U32(0x00030000).Take());
    tables.emplace_back("post", std::move(post));
    return WriteTrueType(std::move(tables));
}

} // namespace qm
