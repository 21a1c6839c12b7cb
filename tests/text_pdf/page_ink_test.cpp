#include "text_pdf/page_ink.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string>

namespace qm {
namespace {

// A page of 600 by 800 points drawing `content`, with a font /F1 whose code 01 is a no-break space, 02 an "x"
// and 03 unknown to its ToUnicode map, and a font /F2 without one.
bool PageShowsNothing(const std::string& content) {
    QPDF pdf;
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    QPDFObjectHandle toUnicode = QPDFObjectHandle::newStream(
        &pdf, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n1 begincodespacerange <00> <FF> "
              "endcodespacerange\n1 beginbfchar\n<01> <00A0>\nendbfchar\n1 beginbfrange\n<02> <02> <0078>\n"
              "endbfrange\nendcmap end end\n");
    QPDFObjectHandle f1 = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    f1.replaceKey("/ToUnicode", toUnicode);
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << /F2 << /Type /Font /Subtype /Type1 "
                                                         "/BaseFont /Helvetica >> >> >>");
    resources.getKey("/Font").replaceKey("/F1", f1);
    QPDFObjectHandle page =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 600 800] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFPageObjectHelper added = QPDFPageDocumentHelper(pdf).getAllPages().front();
    return ShowsNothing(added);
}

struct InkCase {
    const char* what;
    const char* content;
    bool nothing;
};

class PageInk : public ::testing::TestWithParam<InkCase> {};

TEST_P(PageInk, OnlyBackgroundsAndWhatIsClippedAwayShowNothing) {
    EXPECT_EQ(PageShowsNothing(GetParam().content), GetParam().nothing) << GetParam().what;
}

// The engine draws its pages upside down (y from the top) within a clip of the printable area, each page's
// part of the chapter moved into it; a line that straddles two pages is drawn on both.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageInk,
    ::testing::Values(
        InkCase{"nothing at all", "", true}, InkCase{"the page's background", "1 1 1 rg 0 0 600 800 re f", true},
        InkCase{"a strip of a block's background too", "0 0 600 800 re f 0.9 g 0 700 600 12 re f", true},
        InkCase{"text", "BT /F1 12 Tf 100 700 Td <02> Tj ET", false},
        InkCase{"a line of no-break spaces", "BT /F1 12 Tf 100 700 Td <0101> Tj ET", true},
        InkCase{"a space and an x in a TJ array", "BT /F1 12 Tf 100 700 Td [<01> -20 <02>] TJ ET", false},
        InkCase{"a code its map does not know", "BT /F1 12 Tf 100 700 Td <03> Tj ET", false},
        InkCase{"text in a font without a map", "BT /F2 12 Tf 100 700 Td <01> Tj ET", false},
        InkCase{"text outside the page", "BT /F1 12 Tf 100 900 Td <02> Tj ET", true},
        InkCase{"the rest of a line clipped away",
                "1 0 0 -1 0 800 cm q 36 36 528 728 re W* n q 1 0 0 1 36 -692 cm BT /F1 16 Tf 1 0 0 -1 0 700 Tm "
                "<02> Tj ET Q Q",
                true},
        InkCase{"a line within the clip",
                "1 0 0 -1 0 800 cm q 36 36 528 728 re W* n q 1 0 0 1 36 -692 cm BT /F1 16 Tf 1 0 0 -1 0 760 Tm "
                "<02> Tj ET Q Q",
                false},
        InkCase{"a picture", "q 100 0 0 100 50 50 cm /Im1 Do Q", false},
        InkCase{"a picture clipped away", "q 0 0 600 100 re W n q 100 0 0 100 50 300 cm /Im1 Do Q Q", true},
        InkCase{"a stroked line", "0 0 m 100 100 l S", false},
        InkCase{"a drawn shape", "0 0 m 50 100 l 100 0 l f", false}, InkCase{"a shading", "/Sh1 sh", false},
        InkCase{"content that cannot be read", "BT (unended", false}));

} // namespace
} // namespace qm
