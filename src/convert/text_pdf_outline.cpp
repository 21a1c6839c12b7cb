#include "convert/text_pdf_outline.h"

#include "book/book_paths.h"

#include <map>

namespace qm {

std::vector<OutlineEntry> TextPdfOutline(const std::vector<ContentsEntry>& contents, const TableOfContents& toc,
                                         const std::function<int(const std::string& file)>& chapterOf) {
    using Source = ContentsEntry::TitleSource;
    std::map<std::string, int> fileTitles;
    for (const ContentsEntry& item : contents) {
        fileTitles[item.title] += item.titleSource == Source::FileTitle ? 1 : 0;
    }
    std::vector<OutlineEntry> outline;
    for (const ContentsEntry& item : contents) {
        // A file's name, or a <title> that several files share (often the book's), tells nothing of the file.
        if (item.row <= 0 || item.titleSource == Source::FileName ||
            (item.titleSource == Source::FileTitle && fileTitles[item.title] > 1)) {
            continue;
        }
        const int chapter = chapterOf(toc.Row(item.row).link.file);
        if (chapter < 0) {
            continue;
        }
        OutlineEntry entry;
        entry.title = item.title;
        entry.level = item.level;
        entry.chapter = chapter;
        // The engine names a destination after the anchor as the link spells it, escapes decoded.
        entry.destination = PercentDecode(SplitChapterLink(item.path).fragment);
        outline.push_back(entry);
    }
    return outline;
}

DocumentInfo TextPdfInfo(const BookMetadata& book) {
    return {book.title, book.author, book.language, "Quillmark " QUILLMARK_VERSION};
}

} // namespace qm
