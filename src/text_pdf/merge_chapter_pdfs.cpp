#include "text_pdf/merge_chapter_pdfs.h"

#include "files/fd_io.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/PDFVersion.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "files/output_file.h"
#include "text_pdf/page_ink.h"
#include "text_pdf/page_text.h"
#include "text_pdf/pdf_finish.h"
#include "text_pdf/shared_fonts.h"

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

// Where a named destination of a chapter leads: a page of the chapter (0-based) and a place on it (negative: the
// whole page).
struct NamedPlace {
    int page = 0;
    double top = -1;
};
using NamedPlaces = std::map<std::string, NamedPlace>;

// The page and place a destination ([page /XYZ left top zoom], or a dictionary holding one as /D) leads to.
std::optional<NamedPlace> PlaceOf(QPDFObjectHandle place, const std::vector<QPDFPageObjectHelper>& pages) {
    if (place.isDictionary()) {
        place = place.getKey("/D");
    }
    if (!place.isArray() || place.getArrayNItems() < 1) {
        return std::nullopt;
    }
    const QPDFObjGen target = place.getArrayItem(0).getObjGen();
    for (std::size_t n = 0; n < pages.size(); ++n) {
        if (pages[n].getObjectHandle().getObjGen() != target) {
            continue;
        }
        NamedPlace found{static_cast<int>(n), -1};
        // The place is `top` in the page's coordinates.
        if (place.getArrayNItems() >= 4 && place.getArrayItem(1).isNameAndEquals("/XYZ") &&
            place.getArrayItem(3).isNumber()) {
            const QPDFObjectHandle::Rectangle box = QPDFPageObjectHelper(pages[n]).getMediaBox().getArrayAsRectangle();
            found.top = std::max(0.0, std::max(box.lly, box.ury) - place.getArrayItem(3).getNumericValue());
        }
        return found;
    }
    return std::nullopt;
}

// Every named destination of the opened chapter: the catalog's /Dests dictionary and its /Names /Dests tree.
NamedPlaces ReadNamedPlaces(QPDF& chapter, const std::vector<QPDFPageObjectHelper>& pages) {
    NamedPlaces places;
    QPDFObjectHandle catalog = chapter.getRoot();
    if (QPDFObjectHandle dests = catalog.getKey("/Dests"); dests.isDictionary()) {
        for (const auto& [key, value] : dests.ditems()) {
            if (const std::optional<NamedPlace> place = PlaceOf(value, pages)) {
                places.emplace(key.substr(1), *place);
            }
        }
    }
    QPDFObjectHandle names = catalog.getKey("/Names");
    if (QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : QPDFObjectHandle::newNull();
        tree.isDictionary()) {
        for (const auto& [key, value] : QPDFNameTreeObjectHelper(tree, chapter)) {
            if (const std::optional<NamedPlace> place = PlaceOf(value, pages)) {
                places.emplace(key, *place);
            }
        }
    }
    return places;
}

// Sets the page and place of the entries that lead to a named destination of the chapter; the others lead to
// its first page.
void PlaceNamedEntries(const NamedPlaces& places, std::vector<OutlineEntry*>& entries) {
    for (OutlineEntry* entry : entries) {
        const auto found = places.find(entry->destination);
        const NamedPlace place = found == places.end() ? NamedPlace{} : found->second;
        entry->page = place.page;
        entry->top = place.top;
    }
}

// Appends the pages of an opened chapter to `document`, less empty pages at its end, and returns how many it
// appended.
int CopyPages(QPDF& document, QPDF& chapter, std::vector<OutlineEntry*>& namedEntries, NamedPlaces& places) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(chapter).getAllPages();
    places = ReadNamedPlaces(chapter, pages);
    while (pages.size() > 1 && ShowsNothing(pages.back())) {
        pages.pop_back();
    }
    // An anchor on a page left out is at the end of the last page kept.
    for (auto& [name, place] : places) {
        if (place.page >= static_cast<int>(pages.size())) {
            place = {static_cast<int>(pages.size()) - 1, std::numeric_limits<double>::max()};
        }
    }
    PlaceNamedEntries(places, namedEntries);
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

// Turns the links that name a place in the book ("book:<file>#<fragment>", as the chapters' links were given
// after printing) into links to the page and place of that anchor in the merged document, or to the first page
// of its file when the chapter has no such destination. Links into a file that is not in the document, and any
// link to a file of this machine, are removed: they would lead nowhere for whoever opens the document.
void LinkChapters(QPDF& document, const std::map<std::string, int>& chapterOfFile, const std::vector<int>& firstPages,
                  const std::vector<NamedPlaces>& places) {
    const std::vector<QPDFObjectHandle>& pages = document.getAllPages();
    const auto placeOf = [&](const std::string& target) -> std::optional<QPDFObjectHandle> {
        const std::size_t hash = target.find('#');
        const auto file = chapterOfFile.find(target.substr(kBookLinkPrefix.size(), hash - kBookLinkPrefix.size()));
        if (file == chapterOfFile.end()) {
            return std::nullopt;
        }
        const auto chapter = static_cast<std::size_t>(file->second);
        NamedPlace place;
        if (hash != std::string::npos) {
            if (const auto found = places[chapter].find(target.substr(hash + 1)); found != places[chapter].end()) {
                place = found->second;
            }
        }
        const auto page = static_cast<std::size_t>(firstPages[chapter] + place.page);
        return Destination(QPDFPageObjectHelper(pages[page]), place.top);
    };
    EditAddressLinks(pages, [&placeOf](QPDFObjectHandle& annotation, const std::string& uri) {
        if (uri.starts_with(kBookLinkPrefix)) {
            const std::optional<QPDFObjectHandle> destination = placeOf(uri);
            if (destination) {
                annotation.removeKey("/A");
                annotation.replaceKey("/Dest", *destination);
            }
            return destination.has_value();
        }
        return !uri.starts_with("file:");
    });
}

// Appends the pages of one chapter file to `document` and returns how many there were; raises `version` to the
// chapter's PDF version. Only the document keeps what was copied: its streams hold the file's name and their
// place in it, and read their data when the document is written; between such reads the file is closed.
int AppendChapter(QPDF& document, std::size_t index, const std::string& path, PDFVersion& version,
                  std::vector<OutlineEntry*>& namedEntries, NamedPlaces& places) {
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
        const int pages = CopyPages(document, chapter, namedEntries, places);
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
                      Replacing replacing, const std::map<std::string, int>& chapterOfFile) {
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
    std::vector<NamedPlaces> places(chapters.size());
    firstPages.reserve(chapters.size());
    pageCounts.reserve(chapters.size());
    int pageCount = 0;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        firstPages.push_back(pageCount);
        pageCounts.push_back(AppendChapter(document, i, chapters[i], version, namedEntries[i], places[i]));
        pageCount += pageCounts.back();
        if (progress) {
            progress(static_cast<int>(i + 1), static_cast<int>(chapters.size()));
        }
    }
    CheckOutlinePages(placed, pageCounts);
    LinkChapters(document, chapterOfFile, firstPages, places);

    std::vector<PlacedOutlineEntry> entries;
    entries.reserve(placed.size());
    for (const OutlineEntry& entry : placed) {
        entries.push_back(
            {entry.title, entry.level, firstPages[static_cast<std::size_t>(entry.chapter)] + entry.page, entry.top});
    }
    ShareFonts(document);
    AddOutline(document, entries);
    AddInfo(document, info);
    AddPageLabels(document);
    WriteDocument(document, version, output, replacing);
}

} // namespace qm
