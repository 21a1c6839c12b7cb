/*
 * Checks PageText's line format and its cutting. ParsePageText reads tab-separated records (F for
 * the file, W for words, L for links, A for anchors), and malformed lines are expected to be
 * dropped. FormatPageText writes the records back, and CutPageText keeps only the items in a band
 * of rows, shifted so that the band starts at 0.
 */
#include "text_pdf/page_text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PageTextLines, ReadBackWhatIsWrittenAndLeaveOutWhatIsNotALine) {
    // W fields are x, y, width, height, a vertical flag and the text. L fields are four box
    // numbers and a target, and A has a y and an id.
    const PageText text = ParsePageText("F\tOEBPS/one.xhtml\n"
                                        "W\t10\t20.5\t30\t12\t0\tword\n"
                                        "W\t1\t2\t3\t4\t1\t縦\n"
                                        "L\t5\t6\t7\t8\tbook:OEBPS/two.xhtml#n%C3%A9\n"
                                        "A\t99.25\tnote-1\n"
                                        "W\t1\t2\t3\t4\t0\t\n"          // no word
                                        "W\tx\t2\t3\t4\t0\tbad\n"       // not a number
                                        "W\t1\t2\t-3\t4\t0\tnegative\n" // no such box
                                        "L\t1\t2\t3\n"                  // too few fields
                                        "Q\tsomething else\n"
                                        "W\t1\t2\t3\t4\t0\twith\ttab");
    EXPECT_EQ(text.file, "OEBPS/one.xhtml");
    // Only 3 of the 6 W lines survive: the empty, non-numeric and negative-width ones are dropped.
    ASSERT_EQ(text.words.size(), 3U);
    EXPECT_EQ(text.words[0].text, "word");
    EXPECT_DOUBLE_EQ(text.words[0].y, 20.5);
    EXPECT_TRUE(text.words[1].vertical);
    // The text is the last field, so a tab inside it stays part of the word rather than splitting
    // off a field.
    EXPECT_EQ(text.words[2].text, "with\ttab");
    ASSERT_EQ(text.links.size(), 1U);
    EXPECT_EQ(text.links[0].target, "book:OEBPS/two.xhtml#n%C3%A9");
    ASSERT_EQ(text.anchors.size(), 1U);
    EXPECT_EQ(text.anchors[0].id, "note-1");

    const PageText again = ParsePageText(FormatPageText(text));
    // Output is compared after a round trip, so parsing and formatting must be stable on each
    // other's output.
    EXPECT_EQ(FormatPageText(again), FormatPageText(text));
}

TEST(PageTextLines, ASectionKeepsWhatLiesInItsRowsMovedToItsTop) {
    PageText text;
    text.words = {{0, 90, 10, 10, false, "above"},
                  {0, 105, 10, 10, false, "first"},
                  {0, 289, 10, 10, false, "last"},
                  {0, 300, 10, 10, false, "below"}};
    text.links = {{0, 150, 10, 10, "https://example.com"}, {0, 20, 10, 10, "https://example.org"}};
    text.anchors = {{100, "top"}, {99.5, "before"}, {300, "next"}};
    // The band runs from 100 for 200 rows. "last" at 289 with height 10 ends by 300 and is kept,
    // "below" at 300 is not, and "above" at 90 starts before the band.
    const PageText cut = CutPageText(text, 100, 200);
    ASSERT_EQ(cut.words.size(), 2U);
    EXPECT_EQ(cut.words[0].text, "first");
    EXPECT_DOUBLE_EQ(cut.words[0].y, 5);
    EXPECT_EQ(cut.words[1].text, "last");
    ASSERT_EQ(cut.links.size(), 1U);
    EXPECT_DOUBLE_EQ(cut.links[0].y, 50);
    ASSERT_EQ(cut.anchors.size(), 1U);
    EXPECT_EQ(cut.anchors[0].id, "top");
    // Anchors include the start but not the end: 100 becomes 0, while 99.5 and 300 are left out.
    EXPECT_DOUBLE_EQ(cut.anchors[0].y, 0);
}

} // namespace
} // namespace qm
