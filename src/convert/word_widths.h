#pragma once

#include "platform/ui/browser_view.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

// The widths of words that a book's pages measured, by font, kept from page to page: the pages of a book share
// most of their words, and a page given the widths of its words that earlier pages measured measures only the
// others (shaping a word the first time is most of what placing a page's words costs).
class WordWidths {
public:
    // Keeps at most `most` widths: a book of endless distinct words holds no more memory than that.
    explicit WordWidths(std::size_t most = 1'000'000) : most_(most) {}

    // Keeps the widths that a page's text walk reported, its lines "M font width word" (the other lines are
    // left alone); a width measured again replaces the one kept.
    void Learn(std::string_view layoutLines);

    // The widths known for the words of a chapter's `markup` (its runs of characters between white space and
    // tags: a word written with a character reference, or across tags, is measured again), with every entry
    // that is not a single word (the page's probe of each font, which goes with every page).
    KnownWordWidths KnownFor(std::string_view markup) const;

    bool Empty() const { return fonts_.empty(); }

private:
    // Looks words up by their text, without a string made for each.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct FontWidths {
        std::unordered_map<std::string, double, TextHash, std::equal_to<>> words;
        std::vector<std::pair<std::string, double>> probes;
    };
    std::unordered_map<std::string, FontWidths, TextHash, std::equal_to<>> fonts_;
    std::size_t most_;
    std::size_t kept_ = 0;
};

} // namespace qm
