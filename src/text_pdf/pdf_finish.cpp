/*
 * Finishes a merged book with qpdf: it builds destinations, filters URI link annotations, attaches
 * the bookmarks, adds the information dictionary, language and page labels, then writes the file.
 * The outline items are numbered like OutlineTree's nodes, so the tree's parent, sibling and child
 * indexes become /Parent, /Prev, /Next, /First and /Last directly. WriteDocument writes through a
 * pipeline into an OutputFile and commits it only when qpdf raised no warning.
 */
#include "text_pdf/pdf_finish.h"

#include "files/fd_io.h"
#include "text_pdf/fd_pipeline.h"
#include "text_pdf/outline_tree.h"

#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qm {

// Where an outline entry leads: the top of the page, or the point `top` points below the top of its MediaBox.
QPDFObjectHandle Destination(QPDFPageObjectHelper page, double top) {
    QPDFObjectHandle destination = QPDFObjectHandle::newArray();
    destination.appendItem(page.getObjectHandle());
    // A negative top asks for the whole page.
    if (top < 0) {
        destination.appendItem(QPDFObjectHandle::newName("/Fit"));
        return destination;
    }
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    const double bottom = std::min(box.lly, box.ury);
    // Measured down from the higher y edge and kept no lower than the bottom: for a MediaBox from
    // 0 to 792, top 100 gives y 692 and top 1000 gives 0.
    const double y = std::max(bottom, std::max(box.lly, box.ury) - top);
    destination.appendItem(QPDFObjectHandle::newName("/XYZ"));
    destination.appendItem(QPDFObjectHandle::newReal(std::min(box.llx, box.urx), 2, true));
    destination.appendItem(QPDFObjectHandle::newReal(y, 2, true));
    // A null zoom leaves the viewer's zoom as it is.
    destination.appendItem(QPDFObjectHandle::newNull());
    return destination;
}

void EditAddressLinks(const std::vector<QPDFObjectHandle>& pages,
                      const std::function<bool(QPDFObjectHandle& annotation, const std::string& uri)>& keep) {
    for (QPDFObjectHandle page : pages) {
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) {
            continue;
        }
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle annotation : annots.aitems()) {
            QPDFObjectHandle action = annotation.getKey("/A");
            // Annotations that are not URI actions, or whose URI is not a string, are kept
            // untouched; `keep` sees only the rest.
            if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/URI") ||
                !action.getKey("/URI").isString() || keep(annotation, action.getKey("/URI").getStringValue())) {
                kept.appendItem(annotation);
            }
        }
        // The array is rebuilt and set again even when nothing was removed.
        page.replaceKey("/Annots", kept);
    }
}

// The outline tree: each entry under the nearest earlier entry of a smaller level. Only the top level is shown,
// so by the PDF reference's rule the root counts the top-level items and every parent the negative number of
// its children.
void AddOutline(QPDF& document, const std::vector<PlacedOutlineEntry>& outline) {
    if (outline.empty()) {
        return;
    }
    // Each entry's page is an index into this list of the document's pages in order.
    const std::vector<QPDFObjectHandle>& pages = document.getAllPages();
    const std::vector<OutlineNode> tree = OutlineTree(outline);
    std::vector<QPDFObjectHandle> items;
    items.reserve(tree.size());
    // Item 0 is the root and item k + 1 is entry k, the same numbering as the tree, so node
    // indexes pick items directly.
    items.push_back(document.makeIndirectObject(QPDFObjectHandle::newDictionary()));
    items.front().replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    for (const PlacedOutlineEntry& entry : outline) {
        QPDFObjectHandle item = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(entry.title));
        item.replaceKey("/Dest",
                        Destination(QPDFPageObjectHelper(pages[static_cast<std::size_t>(entry.page)]), entry.top));
        items.push_back(item);
    }
    auto item = [&items](int node) { return items[static_cast<std::size_t>(node)]; };
    for (std::size_t n = 0; n < tree.size(); ++n) {
        const OutlineNode& node = tree[n];
        // The root takes no /Parent.
        if (n > 0) {
            items[n].replaceKey("/Parent", item(node.parent));
        }
        if (node.previous >= 0) {
            items[n].replaceKey("/Prev", item(node.previous));
        }
        if (node.next >= 0) {
            items[n].replaceKey("/Next", item(node.next));
        }
        if (!node.children.empty()) {
            const auto count = static_cast<int>(node.children.size());
            items[n].replaceKey("/First", item(node.children.front()));
            items[n].replaceKey("/Last", item(node.children.back()));
            // The root counts its direct children; an item's negative count keeps its children
            // folded, so a chapter with three sections gets /Count -3.
            items[n].replaceKey("/Count", QPDFObjectHandle::newInteger(n == 0 ? count : -count));
        }
    }
    document.getRoot().replaceKey("/Outlines", items.front());
}

void AddInfo(QPDF& document, const DocumentInfo& info) {
    QPDFObjectHandle dictionary = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
    // Pointers into `info`, so each empty string can be checked and skipped.
    const std::pair<const char*, const std::string*> fields[] = {
        {"/Title", &info.title}, {"/Author", &info.author}, {"/Producer", &info.producer}};
    for (const auto& [key, value] : fields) {
        if (!value->empty()) {
            dictionary.replaceKey(key, QPDFObjectHandle::newUnicodeString(*value));
        }
    }
    // The /Info dictionary is set even when all three fields are empty.
    document.getTrailer().replaceKey("/Info", dictionary);
    if (!info.language.empty()) {
        document.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(info.language));
    }
    if (!info.title.empty()) {
        // Viewers show the title instead of the file's name only when asked.
        QPDFObjectHandle preferences = QPDFObjectHandle::newDictionary();
        preferences.replaceKey("/DisplayDocTitle", QPDFObjectHandle::newBool(true));
        // Replaces any /ViewerPreferences the catalog already has.
        document.getRoot().replaceKey("/ViewerPreferences", preferences);
    }
}

// One range of decimal labels from the first page: 1, 2, 3...
void AddPageLabels(QPDF& document) {
    QPDFObjectHandle decimal = QPDFObjectHandle::newDictionary();
    decimal.replaceKey("/S", QPDFObjectHandle::newName("/D"));
    QPDFObjectHandle numbers = QPDFObjectHandle::newArray();
    // /Nums pairs a page index with a style: from page index 0, decimal with no prefix.
    numbers.appendItem(QPDFObjectHandle::newInteger(0));
    numbers.appendItem(decimal);
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", numbers);
    document.getRoot().replaceKey("/PageLabels", labels);
}

void WriteDocument(QPDF& document, const PDFVersion& version, const std::string& path, Replacing replacing) {
    OutputFile output(path, replacing);
    FdPipeline sink(output.Fd(), path);
    QPDFWriter writer(document);
    writer.setOutputPipeline(&sink);
    writer.setMinimumPDFVersion(version);
    // The file ID comes from the content, so the same book gives the same bytes on every run.
    writer.setDeterministicID(true);
    // Packs objects into object streams.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    // Warnings are checked after writing and before Commit, so a throw leaves `path` as it was;
    // only the first warning's detail is reported.
    if (document.anyWarnings()) {
        // A stream whose chapter can no longer be read is written empty, with a warning.
        throw std::runtime_error("Cannot write file \"" + ShownPath(path) + "\". " +
                                 document.getWarnings().front().getMessageDetail());
    }
    output.Commit();
}

} // namespace qm
