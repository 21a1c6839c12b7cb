/*
 * Writes and reads the tab-separated lines by which a share of a conversion reports to the process
 * that shares the book out, and merges what several shares reported. ChapterLine and
 * WriteConversionLines produce the lines on the share's side. On the other side ReadConversionLine
 * parses them one line at a time into a single ConversionResult. GatherShares then sorts that
 * combined result and removes its duplicates.
 */
#include "convert/conversion_lines.h"

#include "convert/output_names.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

std::int32_t RowOf(const std::string& field) {
    // strtol stops at the first non-digit, so a field such as "12\tTitle" gives 12; text without a
    // leading number gives 0, which ReadConversionLine treats as an unknown row.
    return static_cast<std::int32_t>(std::strtol(field.c_str(), nullptr, 10));
}

// `text` on one line of the protocol: each line break a space.
std::string Flat(std::string text) {
    // Without this, a title or reason holding a line break would split into a second line that the
    // reader would take as another record.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

} // namespace

std::string ChapterLine(std::int32_t row, const std::string& title) {
    return "chapter\t" + std::to_string(row) + "\t" + Flat(title) + "\n";
}

void WriteConversionLines(const ConversionResult& result, std::ostream& out) {
    for (const std::string& file : result.written) {
        out << "written\t" << file << "\n";
    }
    for (const MissingChapter& chapter : result.missing) {
        out << "missing\t" << chapter.row << "\t" << Flat(chapter.reason) << "\n";
    }
    if (result.kept > 0) {
        out << "kept\t" << result.kept << "\n";
    }
    if (!result.error.empty()) {
        out << "error\t" << Flat(result.error) << "\n";
    }
    // Flushed so the reading process receives the finished share's lines now rather than when the
    // stream is closed.
    out << std::flush;
}

std::optional<StartedChapter> ReadConversionLine(const std::string& line, const TableOfContents& toc,
                                                 ConversionResult& result) {
    const std::size_t tab = line.find('\t');
    const std::string word = line.substr(0, tab);
    // With no tab, word is the whole line and rest and afterRow are empty; for "missing\t7\tno
    // page", word is "missing", rest is "7\tno page" and afterRow is "no page".
    const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    const std::size_t secondTab = rest.find('\t');
    const std::string afterRow = secondTab == std::string::npos ? std::string() : rest.substr(secondTab + 1);
    if (word == "chapter") {
        return StartedChapter{RowOf(rest), afterRow};
    }
    if (word == "written") {
        result.written.push_back(rest);
    } else if (word == "missing") {
        const std::int32_t row = RowOf(rest);
        // Only rows inside the table get their title; row 0, or a row at or past RowCount, leaves
        // the title empty instead of calling toc.Row out of range.
        const bool known = row > 0 && row < toc.RowCount();
        result.missing.push_back({row, known ? toc.Row(row).title : std::string(), afterRow});
    } else if (word == "kept") {
        // Counts from several shares add up.
        result.kept += static_cast<int>(std::strtol(rest.c_str(), nullptr, 10));
    } else if (word == "error" && result.error.empty()) {
        result.error = rest;
    }
    return std::nullopt;
}

void GatherShares(ConversionResult& result) {
    // Stable, so among duplicates of a row the one read first stays in front, and that is the one
    // unique keeps.
    std::stable_sort(result.missing.begin(), result.missing.end(),
                     [](const MissingChapter& a, const MissingChapter& b) { return a.row < b.row; });
    result.missing.erase(std::unique(result.missing.begin(), result.missing.end(),
                                     [](const MissingChapter& a, const MissingChapter& b) { return a.row == b.row; }),
                         result.missing.end());
    // Drops every page of a missing row, continuation parts included, since PageFileOrder gives
    // each part its row.
    std::erase_if(result.written, [&result](const std::string& page) {
        const std::int32_t row = PageFileOrder(page).first;
        return std::any_of(result.missing.begin(), result.missing.end(),
                           [row](const MissingChapter& chapter) { return chapter.row == row; });
    });
    // Orders by (row, part): "3_W.jpg" (3, 1) comes before "3_W_part2.jpg" (3, 2), which comes
    // before "4_W.jpg" (4, 1).
    std::sort(result.written.begin(), result.written.end(),
              [](const std::string& a, const std::string& b) { return PageFileOrder(a) < PageFileOrder(b); });
}

} // namespace qm
