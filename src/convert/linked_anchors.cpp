#include "convert/linked_anchors.h"

#include "book/book_contents.h"
#include "book/book_paths.h"
#include "view/chapter_display.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qm {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Chapters of real books stay far below this; a larger file (a hostile book's inflated chapter) is not read:
// its links are not looked for, which costs them only their place (they lead to their file's first page).
constexpr std::uintmax_t kMaxScannedBytes = 64ull << 20;

} // namespace

std::string ReadMarkup(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxScannedBytes || ec) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> HrefValues(std::string_view markup) {
    std::vector<std::string> values;
    constexpr std::string_view kName = "href";
    for (std::size_t at = markup.find(kName); at != std::string_view::npos; at = markup.find(kName, at + 1)) {
        // An attribute's name follows white space, or the prefix of xlink:href.
        if (at == 0 || !(IsSpace(markup[at - 1]) || markup[at - 1] == ':')) {
            continue;
        }
        std::size_t p = at + kName.size();
        while (p < markup.size() && IsSpace(markup[p])) {
            ++p;
        }
        if (p >= markup.size() || markup[p] != '=') {
            continue;
        }
        ++p;
        while (p < markup.size() && IsSpace(markup[p])) {
            ++p;
        }
        if (p >= markup.size() || (markup[p] != '"' && markup[p] != '\'')) {
            continue;
        }
        const std::size_t end = markup.find(markup[p], p + 1);
        if (end == std::string_view::npos) {
            break;
        }
        values.emplace_back(markup.substr(p + 1, end - p - 1));
        at = end;
    }
    return values;
}

std::map<std::string, std::set<std::string>> LinkedAnchors(const ReaderState& state, const TableOfContents& toc) {
    std::map<std::string, std::set<std::string>> anchors;
    std::set<std::string> files;
    const auto add = [&anchors](const ChapterLink& link) {
        if (!link.fragment.empty()) {
            anchors[link.file].insert(link.fragment);
        }
    };
    for (const std::int32_t row : toc.ChapterRows()) {
        files.insert(toc.Row(row).link.file);
        add(toc.Row(row).link);
    }
    for (const ContentsEntry& entry : BookContents(state, toc)) {
        add(SplitChapterLink(entry.path));
    }
    for (const std::string& file : files) {
        const std::string folder = HrefFolder(file);
        for (const std::string& href : HrefValues(ReadMarkup(ChapterSource(state, file)))) {
            const std::size_t hash = href.find('#');
            if (hash == std::string::npos || href.find(':') < hash) {
                continue; // no place in a file, or an address of its own scheme
            }
            std::string target = hash == 0 ? file : ResolveHref(folder, href.substr(0, hash));
            if (!files.contains(target)) {
                target = PercentDecode(target);
            }
            if (files.contains(target)) {
                add({target, href.substr(hash + 1)});
            }
        }
    }
    return anchors;
}

} // namespace qm
