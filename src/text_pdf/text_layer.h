#pragma once

#include "files/output_file.h"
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

// Writes `picturePdf` (a document of page pictures) again as `output`, each page with `layers` of the same index
// under its picture: every word as invisible text (rendering mode 3) filling the word's box, in a glyph-less font
// that maps each character to its Unicode text, so that viewers find, select and copy the words where the
// picture shows them; every link as a link annotation (a URI is only opened by the viewer on a click). The
// document gets `outline` as bookmarks, `info` and page labels 1, 2, 3... The pictures' data is copied as it is.
// It is PDF 1.5 (object streams), and the same inputs give the same bytes.
//
// The document is written aside and takes the name `output` only when complete (see OutputFile). Throws
// std::invalid_argument when there are more layers than pages or a link or bookmark leads to a page that does not
// exist; std::runtime_error naming the file when `picturePdf` cannot be read or `output` written.
void AddTextLayer(const std::string& picturePdf, const std::vector<PageLayer>& layers,
                  const std::vector<PlacedOutlineEntry>& outline, const DocumentInfo& info, const std::string& output,
                  Replacing replacing);

} // namespace qm
