#pragma once

#include "convert/conversion_result.h"

#include <optional>
#include <string>
#include <vector>

namespace qm::cli {

// One share of a list of books split among N workers (--shard K/N): K counts from 0, as a Kubernetes Indexed
// Job's completion index does.
struct Shard {
    int index = 0;
    int count = 1;
};

// "K/N" with 0 <= K < N; nothing, with the reason in `problem`, otherwise.
std::optional<Shard> ParseShard(const std::string& text, std::string& problem);

// The book paths of a list file, one a line (a trailing CR is dropped, blank lines are passed over); "-" reads
// standard input. Throws std::runtime_error naming the list when it cannot be read.
std::vector<std::string> ReadBookList(const std::string& list);

// The books of `shard`: the list sorted by bytes and without repeats, then every N-th book from the K-th on.
// Every worker that is given the same list gets a share of its own, and every book is in exactly one share.
std::vector<std::string> TakeShare(std::vector<std::string> books, const Shard& shard);

// The list without repeats, in its own order.
std::vector<std::string> WithoutRepeats(const std::vector<std::string>& books);

// The output of `book` in `folder`: folder/NAME.pdf, or folder/NAME.jpg (pages NAME1.jpg, NAME2.jpg, ...),
// NAME being the book's file name without its extension.
std::string OutputOf(const std::string& folder, const std::string& book, ConversionKind kind);

// Books of `books` whose outputs would take the same names as another's (two folders' "Tale.epub"; with JPEG
// pages also "Tale.epub" and "Tale1.epub", whose first page is Tale's eleventh), each with the reason. Found on
// the whole list, so that every share of it refuses the same books.
struct Clash {
    std::string book;
    std::string reason;
};
std::vector<Clash> OutputClashes(const std::vector<std::string>& books, ConversionKind kind);

} // namespace qm::cli
