#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A word as the engine drew it: its box in pixels from the page's top-left corner, and whether its line runs
// down (vertical writing) rather than across.
struct PlacedWord {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool vertical = false;
    std::string text; // UTF-8, in logical order
};

// One box of a link. `target` is the link's address: for a place in the book "book:" followed by the file as
// the table of contents names it and "#fragment" when it has one; for anything else a URI.
struct PlacedLink {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string target;
};

inline constexpr std::string_view kBookLinkPrefix = "book:";

// Where an element with an id (or a named anchor) begins, in pixels from the page's top.
struct PlacedAnchor {
    double y = 0;
    std::string id;
};

// What lies under a page's picture: its words, links and anchors, and the book file the page shows.
struct PageText {
    std::string file;
    std::vector<PlacedWord> words;
    std::vector<PlacedLink> links;
    std::vector<PlacedAnchor> anchors;
};

// Reads lines of tab-separated fields: "F file", "W x y width height vertical word", "L x y width height target"
// and "A y id". Lines of another kind, or with too few fields or numbers that are not numbers, are left out:
// the text comes from a page's script.
PageText ParsePageText(std::string_view lines);

// The same lines for `text` (ParsePageText reads them back).
std::string FormatPageText(const PageText& text);

// The part of `text` that lies in the rows from `top` (`rows` high), moved up by `top`: words and link boxes whose
// middle is in it, and anchors that begin in it.
PageText CutPageText(const PageText& text, double top, double rows);

} // namespace qm
