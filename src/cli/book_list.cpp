/*
 * Reads and shapes the lists of books a batch conversion works through, and the names its outputs
 * get. ReadBookList turns a list file or standard input into paths. TakeShare deals a sorted,
 * repeat-free copy among shard workers, and WithoutRepeats keeps first appearances in their order.
 * OutputOf and OutputClashes both build names through NameOf, so the clash check sees exactly the
 * names the outputs will have. ParseShard checks the --shard text that picks a worker's share.
 */
#include "cli/book_list.h"

#include "book/file_search.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

namespace qm::cli {

namespace {

// True only when all of `text` is one int that fits: "3" passes, while "3x", "" and "99999999999"
// fail; a leading '-' is read, so "-1" passes here and is refused by the range checks in
// ParseShard.
bool ReadWhole(const std::string& text, int& value) {
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

std::vector<std::string> ReadLines(std::istream& in) {
    std::vector<std::string> books;
    for (std::string line; std::getline(in, line);) {
        // Dropping a trailing CR lets a list with CRLF line ends give the same paths; spaces
        // around a path are kept as part of it.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // A line of only spaces and tabs is passed over, so it never becomes a book path.
        if (line.find_first_not_of(" \t") != std::string::npos) {
            books.push_back(line);
        }
    }
    return books;
}

std::string NameOf(const std::string& book) {
    const std::string name = FileNameWithoutExt(book);
    // Falls back to "book" when the file name without its extension is empty, so an output is
    // never named just ".pdf" or ".jpg".
    return name.empty() ? "book" : name;
}

} // namespace

std::optional<Shard> ParseShard(const std::string& text, std::string& problem) {
    // The text splits at the first slash: "0/4" gives index 0 and count 4, while "1/2/3" fails
    // because "2/3" is not a whole number.
    const std::size_t slash = text.find('/');
    Shard shard;
    if (slash == std::string::npos || !ReadWhole(text.substr(0, slash), shard.index) ||
        !ReadWhole(text.substr(slash + 1), shard.count)) {
        problem = "--shard takes K/N, two whole numbers such as 0/4, not \"" + text + "\"";
        return std::nullopt;
    }
    // The count is checked before the index, so "0/0" is reported as a bad N rather than an
    // out-of-range K.
    if (shard.count < 1) {
        problem = "--shard K/N: N is the number of shares, at least 1, not " + std::to_string(shard.count);
        return std::nullopt;
    }
    if (shard.index < 0 || shard.index >= shard.count) {
        problem = "--shard K/N: K counts the shares from 0, so it is 0 to " + std::to_string(shard.count - 1) +
                  " for N = " + std::to_string(shard.count) + ", not " + std::to_string(shard.index);
        return std::nullopt;
    }
    return shard;
}

std::vector<std::string> ReadBookList(const std::string& list) {
    if (list == "-") {
        std::vector<std::string> books = ReadLines(std::cin);
        // Only bad() counts as a failure: reaching the end of input also sets failbit, and that is
        // how every list ends.
        if (std::cin.bad()) {
            throw std::runtime_error("Cannot read the list of books from standard input");
        }
        return books;
    }
    std::ifstream in(list);
    // errno is read right after the failed open, so the message gives the reason the open failed.
    if (!in) {
        throw std::runtime_error("Cannot read the list of books \"" + list + "\": " + std::strerror(errno));
    }
    std::vector<std::string> books = ReadLines(in);
    if (in.bad()) {
        throw std::runtime_error("Cannot read the list of books \"" + list + "\"");
    }
    return books;
}

std::vector<std::string> TakeShare(std::vector<std::string> books, const Shard& shard) {
    // Sorting and dropping repeats first gives every worker the same order, whatever order the
    // list had, so the shares split it exactly. With 10 books and shard 1/4, this worker takes
    // positions 1, 5 and 9 of the sorted list.
    std::sort(books.begin(), books.end());
    books.erase(std::unique(books.begin(), books.end()), books.end());
    std::vector<std::string> share;
    for (std::size_t n = static_cast<std::size_t>(shard.index); n < books.size();
         n += static_cast<std::size_t>(shard.count)) {
        share.push_back(books[n]);
    }
    return share;
}

std::vector<std::string> WithoutRepeats(const std::vector<std::string>& books) {
    std::set<std::string> seen;
    std::vector<std::string> once;
    for (const std::string& book : books) {
        // insert reports whether the path was new, so only its first appearance is kept.
        if (seen.insert(book).second) {
            once.push_back(book);
        }
    }
    return once;
}

std::string OutputOf(const std::string& folder, const std::string& book, ConversionKind kind) {
    // No slash is added when the folder already ends in one, so "out/" and "out" both give
    // "out/Tale.pdf".
    const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
    return folder + separator + NameOf(book) + (kind == ConversionKind::Jpg ? ".jpg" : ".pdf");
}

std::vector<Clash> OutputClashes(const std::vector<std::string>& books, ConversionKind kind) {
    std::map<std::string, std::vector<std::string>> byName;
    // Repeats are removed first, so a path listed twice is not a clash with itself.
    for (const std::string& book : WithoutRepeats(books)) {
        byName[NameOf(book)].push_back(book);
    }
    std::vector<Clash> clashes;
    const std::string ending = kind == ConversionKind::Jpg ? ".jpg" : ".pdf";
    for (const auto& [name, group] : byName) {
        // Each book of a group sharing a name gets a clash naming another book: the first names
        // the second, and every other one names the first.
        for (std::size_t n = 0; group.size() > 1 && n < group.size(); ++n) {
            const std::string& other = group[n == 0 ? 1 : 0];
            clashes.push_back({group[n], "its output " + name + ending + " would also be that of \"" + other +
                                             "\"; rename one of them or convert them into separate folders"});
        }
        if (kind != ConversionKind::Jpg) {
            continue;
        }
        // NAME<digits> numbers its pages after a name that is also NAME's page: "Tale1" page 1 is "Tale11".
        for (std::size_t end = name.size(); end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1])); --end) {
            const auto shorter = byName.find(name.substr(0, end - 1));
            // A suffix that starts with 0 cannot begin a page number, so "Tale10" against "Tale1"
            // is no clash, while against "Tale" it is one.
            if (name[end - 1] == '0' || shorter == byName.end()) {
                continue;
            }
            const std::string why = " pages would take the same numbered names as those of ";
            // Both sides get a clash, each naming the first book of the other's group.
            clashes.push_back({group.front(), "its" + why + "\"" + shorter->second.front() + "\""});
            clashes.push_back({shorter->second.front(), "its" + why + "\"" + group.front() + "\""});
        }
    }
    return clashes;
}

} // namespace qm::cli
