#pragma once

#include "jpeg2pdf2/pdf_additions.h"
#include "text_pdf/merge_chapter_pdfs.h"
#include "text_pdf/page_text.h"

#include <string>
#include <vector>

namespace qm {

// A link box of a page, in points from the page's top-left corner: to a place of the document (`page`, 0-based,
// and `top` points below that page's top) or, when `page` is negative, to `uri`.
struct LayerLink {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int page = -1;
    double top = 0;
    std::string uri;
};

// What goes under one page's picture: its words and its links, in points from the page's top-left corner.
struct PageLayer {
    std::vector<PlacedWord> words;
    std::vector<LayerLink> links;
};

// What a picture document (JpegsToPDF) adds for `layers`, page k's layer under its picture k, its pictures
// `pageHeights` points tall: every word as invisible text (rendering mode 3) filling the word's box, in a
// glyph-less font that maps each character to its Unicode text, so that viewers find, select and copy the words
// where the picture shows them; every link as a link annotation (a URI is only opened by the viewer on a click);
// `outline` as bookmarks, `info` as the document's information and language, and page labels 1, 2, 3... It is a
// PDF 1.4 document, its streams compressed, and the same inputs give the same bytes. The pages' text, most of
// the work, is made on a thread of its own, meanwhile the pictures are written.
//
// Throws std::invalid_argument when there are more layers than pages or a link or bookmark leads to a page that
// does not exist.
PdfAdditions TextLayerAdditions(const std::vector<double>& pageHeights, std::vector<PageLayer> layers,
                                const std::vector<PlacedOutlineEntry>& outline, const DocumentInfo& info);

} // namespace qm
