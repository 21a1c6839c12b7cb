#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace qm {

// What one page adds to its picture, as PDF text.
struct PageAdditions {
    // Entries of the page's /Resources, such as "/Font << /Fq 12 0 R >>".
    std::string resources;
    // Entries of the page's dictionary, such as "/Annots [ 14 0 R ]".
    std::string entries;
    // A content stream drawn after the picture (its object number), 0 for none.
    std::uint64_t contents = 0;
};

// What a document adds to its page pictures, written in the same pass as the pictures: objects of its own,
// numbered from FirstAddedObject, and entries of the catalog, of the trailer and of each page. The pictures'
// bytes and objects stay as they are without additions.
struct PdfAdditions {
    // The document's first lines, such as "%PDF-1.4" and a comment of binary bytes.
    std::string header;
    // Entries of the catalog and of the trailer.
    std::string catalog;
    std::string trailer;
    // Page k's additions at index k; pages beyond the list add nothing.
    std::vector<PageAdditions> pages;
    // How many objects are added, and the body of each, between "N 0 obj" and "endobj": a value, or a dictionary
    // and its stream. The bodies may still be in the making while the pictures are written; the writer waits
    // for them where they go, after the pictures.
    std::size_t objectCount = 0;
    std::shared_future<std::vector<std::string>> objects;
};

// The number of the first added object in a document of `pageCount` pictures: the catalog, the page tree, and
// for each page its page object, its image and its content stream come first.
constexpr std::uint64_t FirstAddedObject(std::uint64_t pageCount) {
    return 3 * pageCount + 3;
}

// The number of page `page`'s object (counted from 0), for destinations.
constexpr std::uint64_t PageObject(std::uint64_t page) {
    return 3 + page;
}

} // namespace qm
