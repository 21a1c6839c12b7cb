#pragma once

#include "book/reader_state.h"
#include "book/table_of_contents.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The anchors that the book leads to inside its chapter files, by file as the table names it (fragments as
// written): those of its rows, of its navigation's entries, and of every link of a chapter file into a chapter
// file (`href="two.xhtml#note"` in any chapter adds "note" to two.xhtml's). A printed chapter keeps exactly these
// places as named destinations, so that bookmarks and links from other chapters can lead to them.
//
// The markup is scanned for href attributes rather than parsed, so a chapter that is not well-formed still gives
// its links; something that only looks like one adds an anchor that no element has, which leads nowhere.
std::map<std::string, std::set<std::string>> LinkedAnchors(const ReaderState& state, const TableOfContents& toc);

// The markup of the chapter file `path`; empty for anything but a regular file of at most 64 MB (a hostile
// book's inflated chapter is not read).
std::string ReadMarkup(const std::string& path);

// The values of the href attributes (also xlink:href) of `markup`, in order, as written.
std::vector<std::string> HrefValues(std::string_view markup);

} // namespace qm
