#pragma once

#include <optional>
#include <string>

namespace qm::cli {

// A book handed to a render process that serves book after book: the book, its output and the file its
// messages go to. One line on the process's standard input, its fields apart by tabs, so a backslash, a tab or
// a line break in a name is written as "\\", "\t" or "\n".
struct BookRequest {
    std::string book;
    std::string out;
    std::string errors;
};

std::string FormatBookRequest(const BookRequest& request);

// The request of one line (without its line break); nothing when it is not one.
std::optional<BookRequest> ParseBookRequest(const std::string& line);

} // namespace qm::cli
