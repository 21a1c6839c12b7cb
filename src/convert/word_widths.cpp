/*
 * Keeps measured word widths by font and hands back the ones a chapter needs. Learn reads the text
 * walk's "M\tfont\twidth\tword" lines: an entry without a space goes into the font's map of words,
 * and one with a space goes into the font's probe list. A single counter, kept_, bounds words and
 * probes together and also stops new fonts once it is full. KnownFor splits a chapter's markup
 * into candidate words and returns every font's probes plus the stored width of each candidate,
 * font by font.
 */
#include "convert/word_widths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace qm {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

void WordWidths::Learn(std::string_view layoutLines) {
    while (!layoutLines.empty()) {
        const std::size_t end = layoutLines.find('\n');
        std::string_view line = layoutLines.substr(0, end);
        // Drops the line and its newline; a last line without a newline empties the view, which
        // ends the loop.
        layoutLines.remove_prefix(end == std::string_view::npos ? layoutLines.size() : end + 1);
        if (line.substr(0, 2) != "M\t") {
            continue;
        }
        line.remove_prefix(2);
        const std::size_t fontEnd = line.find('\t');
        // widthEnd stays npos when there is no first tab, so a missing first or second tab is
        // caught by the same check.
        const std::size_t widthEnd = fontEnd == std::string_view::npos ? fontEnd : line.find('\t', fontEnd + 1);
        // A line ending right after the width's tab has an empty word and is skipped.
        if (widthEnd == std::string_view::npos || widthEnd + 1 == line.size()) {
            continue;
        }
        const std::string_view width = line.substr(fontEnd + 1, widthEnd - fontEnd - 1);
        double value = 0;
        const auto [stop, error] = std::from_chars(width.data(), width.data() + width.size(), value);
        // The whole field must parse as a finite number of zero or more: "12.5" is kept, while
        // "12.5px", "-1" and "inf" are skipped.
        if (error != std::errc() || stop != width.data() + width.size() || !std::isfinite(value) || value < 0) {
            continue;
        }
        const std::string_view word = line.substr(widthEnd + 1);
        const std::string_view name = line.substr(0, fontEnd);
        auto font = fonts_.find(name);
        if (font == fonts_.end()) {
            // A new font is added only while room is left, but adding it does not count toward
            // kept_.
            if (kept_ >= most_) {
                continue;
            }
            font = fonts_.emplace(std::string(name), FontWidths{}).first;
        }
        // A word with no space goes to the map; an entry with a space is a probe, kept in order of
        // arrival in a list searched linearly.
        if (word.find(' ') == std::string_view::npos) {
            if (const auto known = font->second.words.find(word); known != font->second.words.end()) {
                // Replacing a width that is already known does not count against the limit.
                known->second = value;
            } else if (kept_ < most_) {
                font->second.words.emplace(word, value);
                ++kept_;
            }
            continue;
        }
        auto& probes = font->second.probes;
        const auto probe =
            std::find_if(probes.begin(), probes.end(), [word](const auto& p) { return p.first == word; });
        if (probe != probes.end()) {
            probe->second = value;
        } else if (kept_ < most_) {
            probes.emplace_back(word, value);
            ++kept_;
        }
    }
}

KnownWordWidths WordWidths::KnownFor(std::string_view markup) const {
    std::unordered_set<std::string_view> words;
    for (std::size_t at = 0; at < markup.size();) {
        if (markup[at] == '<') {
            // Skips a tag: `at` lands on its '>', which the next test steps over; an unclosed tag
            // ends the scan.
            at = std::min(markup.find('>', at), markup.size());
            continue;
        }
        if (IsSpace(markup[at]) || markup[at] == '>') {
            ++at;
            continue;
        }
        const std::size_t start = at;
        // A word ends at white space or at a tag, so "a<b>b</b>" yields the two words "a" and "b".
        while (at < markup.size() && !IsSpace(markup[at]) && markup[at] != '<') {
            ++at;
        }
        // The set holds each word once, so a word repeated in the chapter is looked up only once.
        words.insert(markup.substr(start, at - start));
    }
    KnownWordWidths known;
    // Every font is listed with its probes, even one in which none of the chapter's words is
    // known.
    for (const auto& [name, font] : fonts_) {
        known[name] = font.probes;
    }
    for (const std::string_view word : words) {
        for (const auto& [name, font] : fonts_) {
            if (const auto found = font.words.find(word); found != font.words.end()) {
                known[name].emplace_back(found->first, found->second);
            }
        }
    }
    return known;
}

} // namespace qm
