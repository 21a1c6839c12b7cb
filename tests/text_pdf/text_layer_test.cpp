/*
 * Builds searchable PDFs from two grey JPEG pages and checks them with qpdf and poppler's tools.
 * The fixture writes the pictures and a plain pictures.pdf to compare against. WriteSearchable
 * turns word, link, outline and metadata layers into PdfAdditions with TextLayerAdditions and
 * passes them to JpegsToPDF in the same pass. The tests then read word boxes, annotations,
 * bookmarks, info and rendered pixels back. Placed coordinates run from the page's top.
 * TextLayerAdditions receives the page heights 800 and 400 to flip them into PDF's bottom-up
 * space.
 */
#include "text_pdf/text_layer.h"

#include "convert/jpeg_file_writer.h"
#include "jpeg2pdf2/jpeg2pdf2.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read unchanged so it can be compared with the image stream embedded in the
    // PDF.
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteGreyPage(const fs::path& path, int width, int height) {
    JpegFileWriter writer(path.string(), width, height, 90);
    // Each row is width * 3 bytes, all set to 200, and the same row is written height times.
    const std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3, 200);
    for (int y = 0; y < height; ++y) {
        writer.WriteRows(row.data(), 1, row.size());
    }
    writer.Finish();
}

// pdftotext -bbox escapes word text as XML. "&amp;" is undone last, so an escaped "&amp;lt;"
// becomes "&lt;" rather than "<".
std::string Unescaped(std::string text) {
    for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&apos;", "'"},
                                            {"&quot;", "\""},
                                            {"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&amp;", "&"}}) {
        // Each replacement searches again from the start until no occurrence of the entity is
        // left.
        for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
            text.replace(at, entity.size(), character);
        }
    }
    return text;
}

struct Box {
    double xMin, yMin, xMax, yMax;
};

// The words poppler finds, each with its box, in points from the page's top left.
std::multimap<std::string, Box> WordsOnPage(const fs::path& pdf, int page) {
    const std::string html = test::CommandOutput("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                                 std::to_string(page) + " '" + pdf.string() + "' -");
    // Groups 1 to 4 are the box corners and group 5 is the escaped word text.
    const std::regex word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    std::multimap<std::string, Box> words;
    // A multimap keeps words that occur more than once, each with its own box.
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        words.emplace(Unescaped((*it)[5]),
                      Box{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return words;
}

class TextLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // Both tools are needed, and a missing one skips the test rather than failing it.
        if (std::system("command -v pdftotext >/dev/null && command -v qpdf >/dev/null") != 0) {
            GTEST_SKIP() << "needs pdftotext and qpdf";
        }
        pages_ = {(dir_ / "1.jpg").string(), (dir_ / "2.jpg").string()};
        // The page heights 800 and 400 must match the heights passed to TextLayerAdditions in
        // WriteSearchable.
        WriteGreyPage(pages_[0], 600, 800);
        WriteGreyPage(pages_[1], 600, 400);
        // pictures.pdf is the reference for the pixel comparison and has no additions.
        ASSERT_EQ(JpegsToPDF(pages_, (dir_ / "pictures.pdf").string(), {}), pdfDone);
    }

    // The pictures as one document, with the text layer's additions written in the same pass.
    void WriteSearchable(const std::vector<PageLayer>& layers, const std::vector<PlacedOutlineEntry>& outline,
                         const DocumentInfo& info, const fs::path& out) {
        // The heights here are in page order and fix the flip: a y measured from the top becomes
        // height - y in PDF space.
        const PdfAdditions additions = TextLayerAdditions({800, 400}, layers, outline, info);
        ASSERT_EQ(JpegsToPDF(pages_, out.string(), {}, {}, nullptr, Replacing::Refused, 1.0, &additions), pdfDone);
        EXPECT_NE(
            test::CommandOutput("qpdf --check '" + out.string() + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
    }

    test::TempDir dir_;
    std::vector<std::string> pages_;
};

TEST_F(TextLayer, EveryScriptIsFoundWhereItWasDrawnAndCopiesAsWritten) {
    const std::vector<PlacedWord> words = {
        {40, 100, 90, 20, false, "Hatter's"}, {200, 100, 60, 20, false, "مرحبا"},    {300, 100, 40, 20, false, "שלום"},
        {40, 200, 80, 24, false, "नमस्ते"},     {40, 300, 100, 20, false, "Ünïcödé😀"}, {500, 50, 20, 60, true, "縦書き"},
    };
    // A right-to-left word's glyphs stand in the order they are seen, which poppler's word list keeps.
    const std::map<std::string, std::string> listedAs = {{"مرحبا", "ابحرم"}, {"שלום", "םולש"}};
    const fs::path out = dir_ / "searchable.pdf";
    WriteSearchable({{words, {}}, {{{10, 10, 70, 16, false, "Second"}}, {}}}, {}, {}, out);
    const std::multimap<std::string, Box> found = WordsOnPage(out, 1);
    for (const PlacedWord& word : words) {
        const auto listed = listedAs.find(word.text);
        // Right-to-left words are looked up under their visual spelling from listedAs, because
        // that is how the bbox list shows them.
        const auto at = found.find(listed == listedAs.end() ? word.text : listed->second);
        ASSERT_NE(at, found.end()) << word.text << " is not in the text";
        const Box& box = at->second;
        // Each box edge must lie within one point of where the word was placed.
        EXPECT_NEAR(box.xMin, word.x, 1) << word.text;
        EXPECT_NEAR(box.yMin, word.y, 1) << word.text;
        EXPECT_NEAR(box.xMax, word.x + word.width, 1) << word.text;
        EXPECT_NEAR(box.yMax, word.y + word.height, 1) << word.text;
    }
    EXPECT_EQ(WordsOnPage(out, 2).count("Second"), 1U);
    // Right-to-left words come out in their logical order, as they were written.
    const std::string text = test::CommandOutput("pdftotext -f 1 -l 1 '" + out.string() + "' -");
    EXPECT_NE(text.find("مرحبا"), std::string::npos) << text;
    EXPECT_NE(text.find("שלום"), std::string::npos) << text;
    // The text is there to find and copy, never to be seen: the page looks as its picture does.
    EXPECT_NE(test::CommandOutput("pdffonts '" + out.string() + "'").find("GlyphLessFont"), std::string::npos);
    // Rendering both files in grey at 18 dpi and comparing digests shows that the text layer adds
    // no visible ink.
    EXPECT_EQ(test::CommandOutput("pdftoppm -r 18 -gray '" + out.string() + "' | md5sum"),
              test::CommandOutput("pdftoppm -r 18 -gray '" + (dir_ / "pictures.pdf").string() + "' | md5sum"));
}

TEST_F(TextLayer, PicturesStayByteForByteWithLinksBookmarksAndMetadataAdded) {
    const fs::path out = dir_ / "searchable.pdf";
    PageLayer first;
    // Fields are x, y, width, height, target page index, target y and URI. The first link goes to
    // page index 1 at y 120, and the second uses page -1 with a URI instead.
    first.links = {{20, 30, 100, 15, 1, 120, ""}, {20, 60, 100, 15, -1, 0, "https://example.com/a?b=1"}};
    // Entries are title, level, page index and y. "Its section" at level 1 follows "Chapter One"
    // at level 0, so it becomes that chapter's kid.
    WriteSearchable({first, {}},
                    {{"Chapter One", 0, 0, -1},
                     {"Its section", 1, 1, 120},
                     {"Chapter Two", 0, 1, -1},
                     {"Kapitel Drei: Übung", 0, 1, 10}},
                    {"The Title", "An Author (Ed.)", "en-GB", "Quillmark test"}, out);

    QPDF pdf;
    pdf.processFile(out.string().c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2U);
    for (std::size_t n = 0; n < pages.size(); ++n) {
        QPDFObjectHandle image = pages[n].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
        EXPECT_EQ(image.getRawStreamData()->getSize(), fs::file_size(pages_[n]));
        const auto data = image.getRawStreamData();
        // The stream must equal the JPEG byte for byte, so the picture is embedded without
        // re-encoding.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), ReadBytes(pages_[n]));
    }

    QPDFObjectHandle annotations = pages[0].getObjectHandle().getKey("/Annots");
    ASSERT_EQ(annotations.getArrayNItems(), 2);
    QPDFObjectHandle inside = annotations.getArrayItem(0);
    // Flipped on the 800-point first page, y 30 with height 15 gives 800 - 30 - 15 = 755 and 800 -
    // 30 = 770.
    EXPECT_EQ(inside.getKey("/Rect").unparse(), "[ 20 755 120 770 ]");
    EXPECT_EQ(inside.getKey("/Dest").getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());
    EXPECT_EQ(inside.getKey("/Dest").getArrayItem(2).getNumericValue(), 0);
    // The target y 120 on the 400-point second page becomes 400 - 120 = 280.
    EXPECT_EQ(inside.getKey("/Dest").getArrayItem(3).getNumericValue(), 280);
    QPDFObjectHandle outside = annotations.getArrayItem(1);
    EXPECT_EQ(outside.getKey("/A").getKey("/URI").getStringValue(), "https://example.com/a?b=1");
    EXPECT_FALSE(outside.hasKey("/Dest"));

    std::vector<QPDFOutlineObjectHelper> top = QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines();
    ASSERT_EQ(top.size(), 3U);
    EXPECT_EQ(top[0].getTitle(), "Chapter One");
    ASSERT_EQ(top[0].getKids().size(), 1U);
    EXPECT_EQ(top[0].getKids()[0].getTitle(), "Its section");
    EXPECT_EQ(top[0].getKids()[0].getDestPage().getObjGen(), pages[1].getObjectHandle().getObjGen());
    EXPECT_EQ(top[1].getTitle(), "Chapter Two");
    EXPECT_EQ(top[2].getTitle(), "Kapitel Drei: Übung");
    // The bookmark's y of 10 on the second page becomes 400 - 10 = 390.
    EXPECT_EQ(top[2].getDest().getArrayItem(3).getNumericValue(), 390);

    const std::string info = test::CommandOutput("pdfinfo '" + out.string() + "'");
    EXPECT_NE(info.find("The Title"), std::string::npos);
    EXPECT_NE(info.find("An Author (Ed.)"), std::string::npos);
    EXPECT_NE(info.find("PDF version:     1.4"), std::string::npos) << info;
    EXPECT_EQ(pdf.getRoot().getKey("/Lang").getUTF8Value(), "en-GB");
    EXPECT_TRUE(pdf.getRoot().hasKey("/PageLabels"));
}

TEST_F(TextLayer, ALinkOrBookmarkToAPageThatIsNotThereIsRefused) {
    PageLayer first;
    first.links = {{0, 0, 10, 10, 2, 0, ""}};
    // Page index 2 does not exist when only the heights of two pages are given.
    EXPECT_THROW(TextLayerAdditions({800, 400}, {first}, {}, {}), std::invalid_argument);
    EXPECT_THROW(TextLayerAdditions({800, 400}, {}, {{"Beyond", 0, 5, -1}}, {}), std::invalid_argument);
    // Three page layers are given but only two page heights.
    EXPECT_THROW(TextLayerAdditions({800, 400}, {{}, {}, {}}, {}, {}), std::invalid_argument);
}

} // namespace
} // namespace qm
