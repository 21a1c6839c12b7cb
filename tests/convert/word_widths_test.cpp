#include "convert/word_widths.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

std::vector<std::pair<std::string, double>> Sorted(std::vector<std::pair<std::string, double>> widths) {
    std::sort(widths.begin(), widths.end());
    return widths;
}

TEST(WordWidths, GivesEachFontsWidthsOfTheTextsWordsAndItsProbe) {
    WordWidths widths;
    EXPECT_TRUE(widths.Empty());
    widths.Learn("W\t1\t2\t30\t12\t0\tcall\n"
                 "M\tnormal 400 16px serif\t29.375\tcall\n"
                 "M\tnormal 400 16px serif\t41.5\tIshmael.\n"
                 "M\tnormal 400 16px serif\t150.25\tSphinx of black quartz.\n"
                 "M\titalic 400 16px \"Stix Two\", serif\t28.0625\tcall\n"
                 "M\tnormal 400 16px serif\t5e-1\tme\n"
                 // Lines the walk does not write are passed over.
                 "M\tnormal 400 16px serif\tnarrow\tyears\n"
                 "M\tnormal 400 16px serif\t-3\tago\n"
                 "M\tnormal 400 16px serif\t12\n"
                 "A\t12\tid");
    EXPECT_FALSE(widths.Empty());
    // A width measured again replaces the one kept.
    widths.Learn("M\tnormal 400 16px serif\t29.5\tcall");

    // The words of the markup are what its text nodes hold, as a page walks them: "<em>call</em>me" is two.
    const KnownWordWidths known =
        widths.KnownFor("<p class=\"me\"> Call\nIshmael.\t<em>call</em>me <b\nid='x'>years</b> call ago</p>");
    ASSERT_EQ(known.size(), 2U);
    using Widths = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(Sorted(known.at("normal 400 16px serif")),
              (Widths{{"Ishmael.", 41.5}, {"Sphinx of black quartz.", 150.25}, {"call", 29.5}, {"me", 0.5}}));
    EXPECT_EQ(known.at("italic 400 16px \"Stix Two\", serif"), (Widths{{"call", 28.0625}}));

    // Without any of its words a text still gets each font's probe.
    const KnownWordWidths none = widths.KnownFor("<p class=\"call\"></p>");
    EXPECT_EQ(none.at("normal 400 16px serif"), (Widths{{"Sphinx of black quartz.", 150.25}}));
    EXPECT_TRUE(none.at("italic 400 16px \"Stix Two\", serif").empty());
}

TEST(WordWidths, KeepsNoMoreThanItsMostButStillRenewsWhatItKeeps) {
    WordWidths widths(2);
    widths.Learn("M\tf\t1\tone\nM\tf\t2\ttwo\nM\tf\t3\tthree\nM\tg\t4\tfour\nM\tf\t5\tone");
    const KnownWordWidths known = widths.KnownFor("one two three four");
    ASSERT_EQ(known.size(), 1U);
    EXPECT_EQ(Sorted(known.at("f")), (std::vector<std::pair<std::string, double>>{{"one", 5}, {"two", 2}}));
}

} // namespace
} // namespace qm
