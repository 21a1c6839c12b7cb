/*
 * Reads and writes a page's words, links and anchors as tab-separated lines, one record per line
 * led by a kind letter, and cuts a band of rows out of them. ParsePageText splits each line into
 * at most the number of fields its kind has, so the last field keeps any tabs. FormatPageText
 * writes numbers rounded to hundredths, in a form ParsePageText reads back. CutPageText keeps
 * items by their vertical middle and shifts them up.
 */
#include "text_pdf/page_text.h"

#include <charconv>
#include <cmath>

namespace qm {

namespace {

// Splits at the first most − 1 tabs only, and the rest, tabs included, becomes the last field:
// "W\t1\t2\t3\t4\t0\ta\tb" with most 7 ends in "a\tb". A line with fewer tabs gives fewer fields,
// which callers reject by their count.
std::vector<std::string_view> Fields(std::string_view line, std::size_t most) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < most) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            break;
        }
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

bool Number(std::string_view text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must parse: from_chars takes no leading '+' or space, so "1x" fails, and
    // isfinite refuses "inf" and "nan".
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Reads the four numbers of a box from fields[1..4].
template <typename Placed>
bool Box(const std::vector<std::string_view>& fields, Placed& placed) {
    // Negative widths and heights are refused.
    return Number(fields[1], placed.x) && Number(fields[2], placed.y) && Number(fields[3], placed.width) &&
           Number(fields[4], placed.height) && placed.width >= 0 && placed.height >= 0;
}

std::string Text(double value) {
    char digits[32];
    // Rounds to hundredths, then writes the shortest form: 3.14159 becomes "3.14" and 2.0 becomes
    // "2".
    const auto result = std::to_chars(digits, digits + sizeof digits, std::round(value * 100) / 100);
    return {digits, result.ptr};
}

template <typename Placed>
std::string BoxText(char kind, const Placed& placed) {
    return std::string(1, kind) + '\t' + Text(placed.x) + '\t' + Text(placed.y) + '\t' + Text(placed.width) + '\t' +
           Text(placed.height);
}

} // namespace

PageText ParsePageText(std::string_view lines) {
    PageText text;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        // A last line without a newline gives npos, which takes the rest of the input and empties
        // it.
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        // A kept line has a one-letter kind and then a tab; blank lines and anything else are
        // skipped.
        if (line.size() < 2 || line[1] != '\t') {
            continue;
        }
        if (line[0] == 'F') {
            // A later F line replaces an earlier one.
            text.file = std::string(line.substr(2));
        } else if (line[0] == 'W') {
            const std::vector<std::string_view> fields = Fields(line, 7);
            PlacedWord word;
            // The vertical flag must be exactly "0" or "1", and the word must not be empty.
            if (fields.size() == 7 && Box(fields, word) && (fields[5] == "0" || fields[5] == "1") &&
                !fields[6].empty()) {
                word.vertical = fields[5] == "1";
                word.text = std::string(fields[6]);
                text.words.push_back(std::move(word));
            }
        } else if (line[0] == 'L') {
            const std::vector<std::string_view> fields = Fields(line, 6);
            PlacedLink link;
            if (fields.size() == 6 && Box(fields, link) && !fields[5].empty()) {
                link.target = std::string(fields[5]);
                text.links.push_back(std::move(link));
            }
        } else if (line[0] == 'A') {
            const std::vector<std::string_view> fields = Fields(line, 3);
            PlacedAnchor anchor;
            if (fields.size() == 3 && Number(fields[1], anchor.y) && !fields[2].empty()) {
                anchor.id = std::string(fields[2]);
                text.anchors.push_back(std::move(anchor));
            }
        }
    }
    return text;
}

std::string FormatPageText(const PageText& text) {
    std::string lines;
    if (!text.file.empty()) {
        lines += "F\t" + text.file + '\n';
    }
    for (const PlacedWord& word : text.words) {
        lines += BoxText('W', word) + (word.vertical ? "\t1\t" : "\t0\t") + word.text + '\n';
    }
    for (const PlacedLink& link : text.links) {
        lines += BoxText('L', link) + '\t' + link.target + '\n';
    }
    for (const PlacedAnchor& anchor : text.anchors) {
        lines += "A\t" + Text(anchor.y) + '\t' + anchor.id + '\n';
    }
    return lines;
}

PageText CutPageText(const PageText& text, double top, double rows) {
    PageText cut;
    cut.file = text.file;
    // The band is half-open: with top 100 and rows 50, a word at y 140 and 20 high has its middle
    // at 150 and goes to the band starting at 150, so adjacent cuts never share an item.
    auto inside = [top, rows](double y) { return y >= top && y < top + rows; };
    for (PlacedWord word : text.words) {
        if (inside(word.y + word.height / 2)) {
            word.y -= top;
            cut.words.push_back(std::move(word));
        }
    }
    for (PlacedLink link : text.links) {
        if (inside(link.y + link.height / 2)) {
            link.y -= top;
            cut.links.push_back(std::move(link));
        }
    }
    for (PlacedAnchor anchor : text.anchors) {
        if (inside(anchor.y)) {
            anchor.y -= top;
            cut.anchors.push_back(std::move(anchor));
        }
    }
    return cut;
}

} // namespace qm
