#include "text_pdf/chapter_links.h"

#include "files/fd_io.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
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
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
            if (!annots.isArray()) {
                continue;
            }
            QPDFObjectHandle kept = QPDFObjectHandle::newArray();
            for (QPDFObjectHandle annotation : annots.aitems()) {
                QPDFObjectHandle action = annotation.getKey("/A");
                if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI") ||
                    !action.getKey("/URI").isString()) {
                    kept.appendItem(annotation);
                    continue;
                }
                const std::string uri = action.getKey("/URI").getStringValue();
                const std::string retargeted = target(uri);
                if (retargeted.empty()) {
                    changed = true;
                    continue;
                }
                if (retargeted != uri) {
                    action.replaceKey("/URI", QPDFObjectHandle::newString(retargeted));
                    changed = true;
                }
                kept.appendItem(annotation);
            }
            page.getObjectHandle().replaceKey("/Annots", kept);
        }
        if (!changed) {
            return;
        }
        QPDFWriter writer(pdf, aside.c_str());
        writer.write();
    } catch (const std::exception& error) {
        std::remove(aside.c_str());
        throw std::runtime_error("Cannot set the links of \"" + ShownPath(path) + "\". " + error.what());
    }
    if (std::rename(aside.c_str(), path.c_str()) != 0) {
        const std::string cause = std::strerror(errno);
        std::remove(aside.c_str());
        throw std::runtime_error("Cannot set the links of \"" + ShownPath(path) + "\". " + cause);
    }
}

} // namespace qm
