/*
 * Gives each address link of a PDF the address a caller-supplied function picks, or drops the link
 * when it picks none. The file is loaded with qpdf, its links edited in memory, written to a
 * ".links" file beside it, and renamed over the original only when some link changed.
 */
#include "text_pdf/chapter_links.h"

#include "files/fd_io.h"
#include "text_pdf/pdf_finish.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qm {

void RetargetLinks(const std::string& path, const std::function<std::string(const std::string& uri)>& target) {
    const std::string aside = path + ".links";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        bool changed = false;
        EditAddressLinks(pdf.getAllPages(), [&](QPDFObjectHandle& annotation, const std::string& uri) {
            const std::string retargeted = target(uri);
            // An empty answer leaves the action alone here, because the link is dropped instead.
            if (retargeted != uri && !retargeted.empty()) {
                annotation.getKey("/A").replaceKey("/URI", QPDFObjectHandle::newString(retargeted));
            }
            // A dropped link counts as a change too, so the file is written again.
            changed = changed || retargeted != uri;
            return !retargeted.empty();
        });
        if (!changed) {
            return;
        }
        QPDFWriter writer(pdf, aside.c_str());
        writer.write();
    } catch (const std::exception& error) {
        std::remove(aside.c_str());
        throw std::runtime_error("Cannot set the links of \"" + ShownPath(path) + "\". " + error.what());
    }
    // The rename runs after the writer and document are gone, so the complete file replaces the
    // original; if it fails, the original keeps its content.
    if (std::rename(aside.c_str(), path.c_str()) != 0) {
        const std::string cause = std::strerror(errno);
        std::remove(aside.c_str());
        throw std::runtime_error("Cannot set the links of \"" + ShownPath(path) + "\". " + cause);
    }
}

} // namespace qm
