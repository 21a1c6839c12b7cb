#pragma once

#include "book/book_contents.h"
#include "book/book_metadata.h"
#include "book/table_of_contents.h"
#include "text_pdf/merge_chapter_pdfs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

// The bookmarks of a text PDF: one per entry of the book's contents (BookContents), in its order, with its title
// and level, into the chapter PDF that `chapterOf` gives for the file of the entry's row (-1: none was printed,
// and the entry gets no bookmark); an entry with an anchor leads to the named destination the engine keeps for
// it. A spine file that no entry names gets a bookmark titled by its own <title>, unless other such files share
// that title; without one it gets none rather than its file's name.
std::vector<OutlineEntry> TextPdfOutline(const std::vector<ContentsEntry>& contents, const TableOfContents& toc,
                                         const std::function<int(const std::string& file)>& chapterOf);

// What a text PDF says about itself: the book's title, author and language, and this program as producer.
DocumentInfo TextPdfInfo(const BookMetadata& book);

} // namespace qm
