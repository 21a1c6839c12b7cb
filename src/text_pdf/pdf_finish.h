#pragma once

#include "files/output_file.h"
#include "text_pdf/merge_chapter_pdfs.h"

#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <string>
#include <vector>

// What the book's PDFs share once their pages are made: destinations, links, bookmarks, what the document says about
// itself, page labels, and writing it into place.
namespace qm {

// Where a bookmark or link leads: the whole page, or the point `top` points below the top of its MediaBox (a
// distance beyond the page's height points at its bottom).
QPDFObjectHandle Destination(QPDFPageObjectHelper page, double top);

// Calls `keep` with every link annotation of `pages` that opens an address (a URI action) and that address;
// `keep` may change the annotation, and removes it from its page by answering false.
void EditAddressLinks(const std::vector<QPDFObjectHandle>& pages,
                      const std::function<bool(QPDFObjectHandle& annotation, const std::string& uri)>& keep);

// The document's bookmarks: each entry under the nearest earlier entry of a smaller level; the top level is
// shown, deeper levels folded. Pages must exist.
void AddOutline(QPDF& document, const std::vector<PlacedOutlineEntry>& outline);

// The title, author and producer as the document's information, the language as the catalog's /Lang; empty
// fields are left out.
void AddInfo(QPDF& document, const DocumentInfo& info);

// One range of decimal labels from the first page: 1, 2, 3...
void AddPageLabels(QPDF& document);

// Writes `document` aside and puts it in place as `path` (see OutputFile), with a deterministic ID and object
// streams, at least at `version`. Throws std::runtime_error naming the file when it cannot be written.
void WriteDocument(QPDF& document, const PDFVersion& version, const std::string& path, Replacing replacing);

} // namespace qm
