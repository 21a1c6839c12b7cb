#include "text_pdf/merge_chapter_pdfs.h"

#include "files/fd_io.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFSystemError.hh>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>

#include "files/output_file.h"
#include "text_pdf/pdf_finish.h"

namespace qm {

namespace {

// qpdf's own messages start with the file's name, which ours give already.
std::string CauseOf(const std::exception& error) {
    if (const auto* pdf = dynamic_cast<const QPDFExc*>(&error)) {
        return pdf->getMessageDetail();
    }
    if (const auto* system = dynamic_cast<const QPDFSystemError*>(&error)) {
        return std::strerror(system->getErrno());
    }
    return error.what();
}

[[noreturn]] void CannotReadChapter(std::size_t index, const std::string& path, const std::string& cause) {
    throw std::runtime_error("Cannot read chapter " + std::to_string(index + 1) + " \"" + ShownPath(path) + "\". " +
                             cause);
}

std::string Describe(const OutlineEntry& entry, std::size_t index) {
    return "Outline entry " + std::to_string(index + 1) + " \"" + entry.title + "\"";
}

void CheckOutlineChapters(const std::vector<OutlineEntry>& outline, std::size_t chapterCount) {
    for (std::size_t i = 0; i < outline.size(); ++i) {
        if (outline[i].chapter < 0 || static_cast<std::size_t>(outline[i].chapter) >= chapterCount) {
            throw std::invalid_argument(Describe(outline[i], i) + " names chapter " +
                                        std::to_string(outline[i].chapter) + " (counted from 0) of " +
                                        std::to_string(chapterCount));
        }
    }
}

void CheckOutlinePages(const std::vector<OutlineEntry>& outline, const std::vector<int>& pageCounts) {
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const int pages = pageCounts[static_cast<std::size_t>(outline[i].chapter)];
        if (outline[i].page < 0 || outline[i].page >= pages) {
            throw std::invalid_argument(Describe(outline[i], i) + " names page " + std::to_string(outline[i].page) +
                                        " (counted from 0) of chapter " + std::to_string(outline[i].chapter) +
                                        ", which has " + std::to_string(pages) + " pages");
        }
    }
}

// Named destinations live in the chapter's catalog, which the merge leaves behind; a link that names one is
// given the destination itself, whose page reference then follows the page into the merged document.
void MakeNamedLinksExplicit(QPDF& chapter, const std::vector<QPDFPageObjectHelper>& pages) {
    QPDFOutlineDocumentHelper names(chapter);
    const auto explicitDestination = [&](QPDFObjectHandle destination) {
        if (!destination.isName() && !destination.isString()) {
            return destination;
        }
        QPDFObjectHandle resolved = names.resolveNamedDest(destination);
        if (resolved.isDictionary()) {
            resolved = resolved.getKey("/D");
        }
        return resolved.isArray() ? resolved.shallowCopy() : QPDFObjectHandle::newNull();
    };
    for (const QPDFPageObjectHelper& page : pages) {
        for (QPDFAnnotationObjectHelper& annotation : QPDFPageObjectHelper(page).getAnnotations("/Link")) {
            QPDFObjectHandle link = annotation.getObjectHandle();
            if (link.hasKey("/Dest")) {
                link.replaceKey("/Dest", explicitDestination(link.getKey("/Dest")));
            }
            QPDFObjectHandle action = link.getKey("/A");
            if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
                action.replaceKey("/D", explicitDestination(action.getKey("/D")));
            }
        }
    }
}

// Sets the page and place of the entries that lead to a named destination of the opened chapter.
void PlaceNamedEntries(QPDF& chapter, const std::vector<QPDFPageObjectHelper>& pages,
                       std::vector<OutlineEntry*>& entries) {
    QPDFOutlineDocumentHelper names(chapter);
    for (OutlineEntry* entry : entries) {
        entry->page = 0;
        entry->top = -1;
        QPDFObjectHandle place = names.resolveNamedDest(QPDFObjectHandle::newName("/" + entry->destination));
        if (!place.isArray()) {
            place = names.resolveNamedDest(QPDFObjectHandle::newString(entry->destination));
        }
        if (place.isDictionary()) {
            place = place.getKey("/D");
        }
        if (!place.isArray() || place.getArrayNItems() < 1) {
            continue;
        }
        const QPDFObjGen target = place.getArrayItem(0).getObjGen();
        for (std::size_t n = 0; n < pages.size(); ++n) {
            if (pages[n].getObjectHandle().getObjGen() != target) {
                continue;
            }
            entry->page = static_cast<int>(n);
            // [page /XYZ left top zoom]: the place is `top` in the page's coordinates.
            if (place.getArrayNItems() >= 4 && place.getArrayItem(1).isNameAndEquals("/XYZ") &&
                place.getArrayItem(3).isNumber()) {
                const QPDFObjectHandle::Rectangle box =
                    QPDFPageObjectHelper(pages[n]).getMediaBox().getArrayAsRectangle();
                entry->top = std::max(0.0, std::max(box.lly, box.ury) - place.getArrayItem(3).getNumericValue());
            }
            break;
        }
    }
}

// Counts what a page's content draws: whether it shows text, a picture, a shading or a stroke, and how many
// areas it fills.
class InkCounter final : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            return;
        }
        static const std::set<std::string> kInk = {"Tj", "TJ", "'", "\"", "Do", "sh", "BI",
                                                   "S",  "s",  "B", "B*", "b",  "b*"};
        const std::string op = object.getOperatorValue();
        ink = ink || kInk.contains(op);
        fills += op == "f" || op == "F" || op == "f*" ? 1 : 0;
    }
    void handleEOF() override {}

    bool ink = false;
    int fills = 0;
};

// True when the page shows nothing but at most one filled area (the engine paints the page's background so
// on the empty page that a chapter whose text ends at a page's foot leaves behind).
bool ShowsNothing(QPDFPageObjectHelper& page) {
    InkCounter counter;
    try {
        page.parseContents(&counter);
    } catch (const std::exception&) {
        return false;
    }
    return !counter.ink && counter.fills <= 1;
}

// Appends the pages of an opened chapter to `document`, less empty pages at its end, and returns how many it
// appended.
int CopyPages(QPDF& document, QPDF& chapter, std::vector<OutlineEntry*>& namedEntries) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(chapter).getAllPages();
    PlaceNamedEntries(chapter, pages, namedEntries);
    while (pages.size() > 1 && ShowsNothing(pages.back())) {
        pages.pop_back();
    }
    // An anchor on a page left out is at the end of the last page kept.
    for (OutlineEntry* entry : namedEntries) {
        if (entry->page >= static_cast<int>(pages.size())) {
            entry->page = static_cast<int>(pages.size()) - 1;
            entry->top = std::numeric_limits<double>::max();
        }
    }
    MakeNamedLinksExplicit(chapter, pages);
    // A link may point at a later page of its chapter, and qpdf copies a reference to a page that it has not
    // copied yet as null: the pages go first, their annotations after.
    std::vector<QPDFObjectHandle> annotations;
    for (QPDFPageObjectHelper& page : pages) {
        QPDFObjectHandle object = page.getObjectHandle();
        QPDFObjectHandle annots = object.getKey("/Annots");
        annotations.push_back(annots.isArray() ? chapter.makeIndirectObject(annots.shallowCopy())
                                               : QPDFObjectHandle::newNull());
        object.removeKey("/Annots");
    }
    const std::size_t first = document.getAllPages().size();
    for (QPDFPageObjectHelper& page : pages) {
        document.addPage(page.getObjectHandle(), false);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!annotations[i].isNull()) {
            QPDFObjectHandle copied = document.getAllPages()[first + i];
            copied.replaceKey("/Annots", document.copyForeignObject(annotations[i]));
        }
    }
    return static_cast<int>(pages.size());
}

// Appends the pages of one chapter file to `document` and returns how many there were; raises `version` to the
// chapter's PDF version. Only the document keeps what was copied: its streams hold the file's name and their
// place in it, and read their data when the document is written; between such reads the file is closed.
int AppendChapter(QPDF& document, std::size_t index, const std::string& path, PDFVersion& version,
                  std::vector<OutlineEntry*>& namedEntries) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        CannotReadChapter(index, path, std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        // Reading a FIFO could block for ever.
        CannotReadChapter(index, path, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "Not a regular file");
    }
    const auto source = std::make_shared<ClosedFileInputSource>(path.c_str());
    std::string cause;
    QPDF chapter;
    chapter.setSuppressWarnings(true);
    try {
        source->stayOpen(true);
        // The engine writes sound files: one that needs repairing is damaged, and a repair may lose pages.
        chapter.setAttemptRecovery(false);
        chapter.processInputSource(source);
        const int pages = CopyPages(document, chapter, namedEntries);
        if (!chapter.anyWarnings()) {
            version.updateIfGreater(chapter.getVersionAsPDFVersion());
            source->stayOpen(false);
            return pages;
        }
        cause = chapter.getWarnings().front().getMessageDetail();
    } catch (const std::exception& error) {
        // What qpdf noticed on the way, such as a missing header, tells more than where it gave up.
        cause = chapter.anyWarnings() ? chapter.getWarnings().front().getMessageDetail() + "; " + CauseOf(error)
                                      : CauseOf(error);
    }
    CannotReadChapter(index, path, cause);
}

} // namespace

void MergeChapterPdfs(const std::vector<std::string>& chapters, const std::vector<OutlineEntry>& outline,
                      const DocumentInfo& info, const std::string& output, const MergeProgress& progress,
                      Replacing replacing) {
    if (chapters.empty()) {
        throw std::invalid_argument("No chapters to merge into \"" + ShownPath(output) + "\"");
    }
    CheckOutlineChapters(outline, chapters.size());
    std::vector<OutlineEntry> placed = outline;
    std::vector<std::vector<OutlineEntry*>> namedEntries(chapters.size());
    for (OutlineEntry& entry : placed) {
        if (!entry.destination.empty()) {
            namedEntries[static_cast<std::size_t>(entry.chapter)].push_back(&entry);
        }
    }

    QPDF document;
    document.emptyPDF();
    PDFVersion version;
    document.setSuppressWarnings(true);
    std::vector<int> firstPages;
    std::vector<int> pageCounts;
    firstPages.reserve(chapters.size());
    pageCounts.reserve(chapters.size());
    int pageCount = 0;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        firstPages.push_back(pageCount);
        pageCounts.push_back(AppendChapter(document, i, chapters[i], version, namedEntries[i]));
        pageCount += pageCounts.back();
        if (progress) {
            progress(static_cast<int>(i + 1), static_cast<int>(chapters.size()));
        }
    }
    CheckOutlinePages(placed, pageCounts);

    std::vector<PlacedOutlineEntry> entries;
    entries.reserve(placed.size());
    for (const OutlineEntry& entry : placed) {
        entries.push_back(
            {entry.title, entry.level, firstPages[static_cast<std::size_t>(entry.chapter)] + entry.page, entry.top});
    }
    AddOutline(document, entries);
    AddInfo(document, info);
    AddPageLabels(document);
    WriteDocument(document, version, output, replacing);
}

} // namespace qm
