/*
 * Counts the pages of a PDF file with qpdf; a file that cannot be opened or parsed gives an empty
 * result instead of an exception.
 */
#include "cli/pdf_page_count.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>

namespace qm::cli {

std::optional<int> PdfPageCount(const std::string& path) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace qm::cli
