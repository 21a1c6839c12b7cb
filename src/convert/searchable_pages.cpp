#include "convert/searchable_pages.h"

#include "book/book_paths.h"
#include "convert/output_names.h"
#include "view/chapter_display.h"
#include "view/document_type.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace qm {

namespace {

// Lexical only, so "a/./b/../c.xhtml" and "a/c.xhtml" meet as one key without touching the disk.
std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A text file that cannot be opened reads as empty.
    return {std::istreambuf_iterator<char>(in), {}};
}

// page is an index into written; top is the anchor's height within that page, as CutPageText gives
// it.
struct AnchorPlace {
    int page;
    double top;
};

// Where the pages of each file are, and where in them its anchors begin.
struct FilePlaces {
    // Keyed by the table's file name; the value is the index of that file's first page.
    std::map<std::string, int> firstPage;
    std::map<std::string, std::map<std::string, AnchorPlace>> anchors;

    std::optional<AnchorPlace> Find(const std::string& target) const {
        // Callers pass only targets that begin with kBookLinkPrefix.
        const std::string place = target.substr(kBookLinkPrefix.size());
        const std::size_t hash = place.find('#');
        const std::string file = place.substr(0, hash);
        const auto first = firstPage.find(file);
        // A file that has no page: the caller leaves the link out.
        if (first == firstPage.end()) {
            return std::nullopt;
        }
        if (hash != std::string::npos) {
            const std::string fragment = place.substr(hash + 1);
            const auto ids = anchors.find(file);
            if (ids != anchors.end()) {
                // The decoded form is tried first, so a fragment written "caf%C3%A9" finds an
                // anchor stored under the decoded id; the fragment as written is the fallback.
                for (const std::string& id : {PercentDecode(fragment), fragment}) {
                    if (const auto found = ids->second.find(id); found != ids->second.end()) {
                        return found->second;
                    }
                }
            }
        }
        // No fragment, or an anchor not found: the top of the file's first page.
        return AnchorPlace{first->second, 0};
    }
};

} // namespace

BookFiles::BookFiles(const ReaderState& state, const TableOfContents& toc) {
    for (const std::int32_t row : toc.ChapterRows()) {
        const std::string& file = toc.Row(row).link.file;
        const std::string source = ChapterSource(state, file);
        // emplace keeps the first row's file when two sources normalize to the same path.
        files_.emplace(Normal(source), file);
        // The page may be shown under another name than the book gives its file.
        for (const std::string& shown : ShownPaths(source)) {
            files_.emplace(Normal(shown), file);
        }
    }
}

std::string BookFiles::LinkTarget(const std::string& href) const {
    for (const std::string_view web : {"http:", "https:", "ftp:", "mailto:"}) {
        if (StartsWith(href, web)) {
            return href;
        }
    }
    if (!StartsWith(href, "file://")) {
        return {};
    }
    const std::size_t hash = href.find('#');
    const std::string path = PercentDecode(href.substr(7, hash == std::string::npos ? std::string::npos : hash - 7));
    const auto file = files_.find(Normal(path));
    if (file == files_.end()) {
        return {};
    }
    // The fragment is passed on as written; FilePlaces::Find tries it both decoded and raw.
    return std::string(kBookLinkPrefix) + file->second + (hash == std::string::npos ? "" : href.substr(hash));
}

SearchablePages ReadSearchablePages(const std::vector<std::string>& written, const std::vector<double>& pageHeights,
                                    const TableOfContents& toc) {
    SearchablePages pages;
    pages.layers.resize(written.size());
    std::vector<PageText> texts(written.size());
    FilePlaces places;
    std::map<std::int32_t, int> firstPageOfRow;
    // Only the inner loop advances n, covering one row's first file and its continuation parts;
    // written must be in page order, as GatherShares sorts it, and pageHeights needs one entry per
    // file.
    for (std::size_t n = 0; n < written.size();) {
        const std::int32_t row = PageFileOrder(written[n]).first;
        // Text is read once per row, from the text file beside its first page file.
        const PageText text = ParsePageText(ReadText(PageTextFileName(written[n])));
        firstPageOfRow.emplace(row, static_cast<int>(n));
        places.firstPage.emplace(toc.Row(row).link.file, static_cast<int>(n));
        // The row's further parts follow its first file; each takes the rows of the text that it shows.
        double top = 0;
        do {
            // top is the sum of the earlier parts' heights: with parts 1000 and 600 high, the
            // second part is cut from top 1000 with height 600.
            texts[n] = CutPageText(text, top, pageHeights[n]);
            for (const PlacedAnchor& anchor : texts[n].anchors) {
                // emplace keeps the first place of an id that appears twice.
                places.anchors[toc.Row(row).link.file].emplace(anchor.id, AnchorPlace{static_cast<int>(n), anchor.y});
            }
            top += pageHeights[n];
            ++n;
        } while (n < written.size() && PageFileOrder(written[n]).first == row && PageFileOrder(written[n]).second > 1);
    }
    for (std::size_t n = 0; n < written.size(); ++n) {
        PageLayer& layer = pages.layers[n];
        layer.words = std::move(texts[n].words);
        for (const PlacedLink& link : texts[n].links) {
            // Page -1 and no uri until one of them is filled below.
            LayerLink placed{link.x, link.y, link.width, link.height, -1, 0, {}};
            if (StartsWith(link.target, kBookLinkPrefix)) {
                const std::optional<AnchorPlace> place = places.Find(link.target);
                if (!place) {
                    // A link into a file without a page is dropped rather than left leading
                    // nowhere.
                    continue;
                }
                placed.page = place->page;
                placed.top = place->top;
            } else {
                placed.uri = link.target;
            }
            layer.links.push_back(std::move(placed));
        }
    }
    // Bookmarks follow the table's row order and skip rows without a page.
    for (const std::int32_t row : toc.ChapterRows()) {
        if (const auto first = firstPageOfRow.find(row); first != firstPageOfRow.end()) {
            const TocRow value = toc.Row(row);
            pages.outline.push_back({value.title, value.level, first->second, -1});
        }
    }
    return pages;
}

} // namespace qm
