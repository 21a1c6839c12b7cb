#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// One TrueType font made of subsets of the same font that keep its glyph indices (as the engine embeds a font in
// each document it prints): every glyph any subset holds, at its index, with its metrics. What a PDF viewer
// draws glyphs of an Identity-mapped CID font with is kept (outlines, metrics, hinting, names); tables that speak
// of a subset's own glyphs otherwise (substitutions, positioning) are left out, a PDF's text being placed already.
class TrueTypeUnion {
public:
    // Takes the glyphs of `font`. Answers false, taking nothing, when it is no TrueType font with outlines or not a
    // subset of the same font as those taken before: another head table (units per em, revision, dates) or a glyph
    // that differs from the one taken at its index.
    bool Add(std::string_view font);

    // The font of every glyph taken; empty before the first.
    std::string Font() const;

private:
    struct Glyph {
        std::string outline; // empty: none taken yet, or one that draws nothing
        std::uint16_t advance = 0;
        std::int16_t bearing = 0;
    };

    std::vector<std::pair<std::string, std::string>> kept_; // tables as the first subset has them
    std::string head_;
    std::string hhea_;
    std::string maxp_;
    std::string post_;
    std::vector<Glyph> glyphs_;
};

} // namespace qm
