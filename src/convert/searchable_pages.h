#pragma once

#include "book/reader_state.h"
#include "book/table_of_contents.h"
#include "text_pdf/page_text.h"
#include "text_pdf/text_layer.h"

#include <map>
#include <string>
#include <vector>

namespace qm {

// The book's chapter files as the shown pages' links name them: a link's address, resolved by the engine to a
// file of the unpacked book, becomes a place in the book that no path of this machine shows.
class BookFiles {
public:
    BookFiles() = default;
    BookFiles(const ReaderState& state, const TableOfContents& toc);

    // "book:<file>#<fragment>" for a link into a chapter file (the file as the table names it); the address
    // itself for a web or mail address (http, https, ftp, mailto); empty for anything else (a file of the book
    // no row shows, a file outside it, a script).
    std::string LinkTarget(const std::string& href) const;

private:
    std::map<std::string, std::string> files_;
};

// A searchable picture PDF's layers and bookmarks, from the page files of a conversion (in page order, as
// `written` lists them) and the text each chapter's capture left beside its first file (PageTextFileName).
struct SearchablePages {
    std::vector<PageLayer> layers;
    std::vector<PlacedOutlineEntry> outline;
};

// Words and links go to the page their rows are in, a page too tall for one picture's continuation files each
// taking its share; a link into the book leads to the page and place of its anchor (to its file's first page
// when the anchor is not found), a link into a file that has no page is left out. One bookmark per row with a
// page, at its page's top, with the row's title and level. `pageHeights` are the pages' heights in points
// (CSS pixels, as the text is measured).
SearchablePages ReadSearchablePages(const std::vector<std::string>& written, const std::vector<double>& pageHeights,
                                    const TableOfContents& toc);

} // namespace qm
