/*
 * Builds and parses the file names a conversion uses: working-folder page files and their
 * continuation parts, the text files captured beside them, and the final names of an incomplete or
 * JPEG output. PageFileOrder reads back the names that PageFileName and ContinuationFileName
 * write, so those names can be grouped by row and sorted by part.
 */
#include "convert/output_names.h"

#include "book/string_fields.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qm {

namespace {

// Where the extension of the path's file name begins (its last dot), or npos when the file name has none.
// A leading dot (".jpg" alone) makes a hidden name, not an extension.
std::size_t ExtensionStart(const std::string& path) {
    // Dots in folder names are ignored: for "dir.v2/Tale", the last dot lies before the file name
    // starts, so there is no extension.
    const std::size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot <= nameStart ? std::string::npos : dot;
}

} // namespace

std::string PageFileName(const std::string& tempJPG, std::int32_t row) {
    return tempJPG + "/" + std::to_string(row) + "_W.jpg";
}

std::pair<std::int32_t, int> PageFileOrder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::int32_t row = 0;
    int part = 1;
    char rest[16] = {};
    // For "12_W_part3.jpg" all three fields match: row 12, part 3, rest ".jpg"; "12_W.jpg" and
    // "12.pdf" stop after the row, leaving fields at 1.
    const int fields = std::sscanf(name.c_str(), "%d_W_part%d%15s", &row, &part, rest);
    if (fields == 3 && std::string(rest) == ".jpg" && row > 0 && part > 1) {
        return {row, part};
    }
    // Comparing with the rebuilt name rejects forms that %d accepts but PageFileName never writes,
    // such as "012_W.jpg" or "+12.pdf".
    if (row > 0 && (name == std::to_string(row) + "_W.jpg" || name == std::to_string(row) + ".pdf")) {
        return {row, 1};
    }
    return {0, 0};
}

std::string IncompleteOutputName(const std::string& chosen) {
    const std::size_t dot = ExtensionStart(chosen);
    // "out/book" has no extension and becomes "out/book.incomplete".
    return dot == std::string::npos ? chosen + ".incomplete"
                                    : chosen.substr(0, dot) + ".incomplete" + chosen.substr(dot);
}

std::string JpgOutputName(const std::string& chosen, std::int32_t row) {
    const std::string number = std::to_string(row);
    const std::size_t dot = ExtensionStart(chosen);
    if (dot != std::string::npos) {
        const std::string extension = chosen.substr(dot);
        if (EqualsIgnoringCase(extension, ".jpg") || EqualsIgnoringCase(extension, ".jpeg")) {
            // The extension keeps its case: "Tale.JPEG" with row 3 gives "Tale3.JPEG".
            return chosen.substr(0, dot) + number + extension;
        }
    }
    return chosen + number + ".jpg";
}

std::string ContinuationFileName(const std::string& path, int part) {
    const std::string suffix = "_part" + std::to_string(part);
    const std::size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? path + suffix : path.substr(0, dot) + suffix + path.substr(dot);
}

std::string PageTextFileName(const std::string& pageFile) {
    const std::size_t dot = ExtensionStart(pageFile);
    // Each part gets its own name: "12_W_part2.jpg" gives "12_W_part2.text".
    return (dot == std::string::npos ? pageFile : pageFile.substr(0, dot)) + ".text";
}

} // namespace qm
