// What the shares of a conversion tell the process that shares the book out, read and put together.
#include "convert/conversion_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

// A row one share captured and another could not read the words of is missing once, without its pages; the
// rest comes in page and row order whatever the order the shares told it in.
TEST(ConversionLines, SharesArePutTogetherAsOneProcessHasThem) {
    TableOfContents toc;
    toc.SetRowCount(5);
    for (std::int32_t row = 1; row < 5; ++row) {
        toc.SetCell(1, row, "Chapter " + std::to_string(row));
    }
    ConversionResult told;
    told.written = {"/p/4_W.jpg", "/p/2_W_part2.jpg", "/p/2_W.jpg", "/p/3_W.jpg", "/p/3_W_part2.jpg"};
    told.missing = {{3, "Chapter 3", "did not finish loading within 60 seconds"}};
    std::ostringstream lines;
    WriteConversionLines(told, lines);
    lines << "chapter\t1\tChapter 1\n"
          << "missing\t3\tThe page did not answer within 10 seconds\n"
          << "missing\t1\tcould not be shown: net::ERR_FILE_NOT_FOUND\n";

    ConversionResult result;
    std::istringstream input(lines.str());
    std::vector<std::int32_t> started;
    for (std::string line; std::getline(input, line);) {
        if (const std::optional<StartedChapter> chapter = ReadConversionLine(line, toc, result)) {
            started.push_back(chapter->row);
        }
    }
    GatherShares(result);

    EXPECT_EQ(started, std::vector<std::int32_t>{1});
    EXPECT_EQ(result.written, (std::vector<std::string>{"/p/2_W.jpg", "/p/2_W_part2.jpg", "/p/4_W.jpg"}));
    ASSERT_EQ(result.missing.size(), 2u);
    EXPECT_EQ(result.missing[0].row, 1);
    EXPECT_EQ(result.missing[0].title, "Chapter 1");
    EXPECT_EQ(result.missing[1].row, 3);
    EXPECT_EQ(result.missing[1].reason, "did not finish loading within 60 seconds");
}

} // namespace
} // namespace qm
