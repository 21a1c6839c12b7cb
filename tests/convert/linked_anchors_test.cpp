/*
 * Checks that HrefValues returns each quoted href or xlink:href value in markup order, even with
 * spaces around the equals sign, and skips data-href, href in prose, unquoted values and a value
 * whose quote never closes.
 */
#include "convert/linked_anchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(HrefValues, TakesEveryHrefAttributeAsWrittenAndNothingElse) {
    const struct {
        const char* markup;
        std::vector<std::string> hrefs;
    } cases[] = {
        {"<a href=\"two.xhtml#note\">n</a> <a class='x' href='three.xhtml'>t</a>", {"two.xhtml#note", "three.xhtml"}},
        {"<svg><image xlink:href=\"cover.jpg\"/></svg>", {"cover.jpg"}},
        {"<a\nhref = \"spaced.xhtml#a\" >s</a>", {"spaced.xhtml#a"}},
        {"<a data-href=\"not.xhtml\">no</a><p>href=\"text\" in prose</p><a href=unquoted>u</a>", {}},
        {"<a href=\"#here\">here</a><a href=\"cut", {"#here"}},
    };
    for (const auto& c : cases) {
        // Streaming the markup names the failing case.
        EXPECT_EQ(HrefValues(c.markup), c.hrefs) << c.markup;
    }
}

} // namespace
} // namespace qm
