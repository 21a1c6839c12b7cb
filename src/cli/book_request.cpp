/*
 * Encodes and decodes the one-line requests that a long-lived render process reads.
 * FormatBookRequest escapes the three fields and joins them with tabs, and ParseBookRequest undoes
 * this, so a line made from a request with no empty field reads back as the same request.
 */
#include "cli/book_request.h"

#include <vector>

namespace qm::cli {

namespace {

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        // Only backslash, tab and line feed are escaped, so a tab in a name becomes the two
        // characters "\t" and no raw tab or line break is left to split the line.
        escaped += c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : std::string(1, c);
    }
    return escaped;
}

} // namespace

std::string FormatBookRequest(const BookRequest& request) {
    return Escaped(request.book) + '\t' + Escaped(request.out) + '\t' + Escaped(request.errors);
}

std::optional<BookRequest> ParseBookRequest(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] != '\\') {
            fields.back() += line[i];
        } else if (i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == 't' || line[i + 1] == 'n')) {
            ++i;
            fields.back() += line[i] == 't' ? '\t' : line[i] == 'n' ? '\n' : '\\';
        } else {
            return std::nullopt;
        }
    }
    // Exactly two tabs are accepted, with text in each of the three fields.
    if (fields.size() != 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) {
        return std::nullopt;
    }
    return BookRequest{fields[0], fields[1], fields[2]};
}

} // namespace qm::cli
