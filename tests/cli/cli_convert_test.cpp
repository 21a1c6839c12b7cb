// quillmark-cli convert run as a separate program on the real browser engine, offscreen.
#include "run_cli.h"
#include "support/command_output.h"
#include "support/corpus.h"
#include "support/jpeg_decode.h"
#include "support/mount_namespace.h"
#include "support/pdf_pages.h"
#include "support/temp_dir.h"
#include "zipwriter/fixture_book.h"
#include "zipwriter/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace qm {
namespace {

namespace fs = std::filesystem;

class CliConvert : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(scratch_); }
    // Nothing of a run stays in its temporary folder.
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(scratch_)) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
    }
    test::CliResult Run(const std::vector<std::string>& args, const std::string& tag = "cli") {
        std::vector<std::string> words{"convert"};
        words.insert(words.end(), args.begin(), args.end());
        return test::RunCli(dir_, words, scratch_.string(), tag);
    }

    test::TempDir dir_;
    fs::path scratch_ = dir_ / "scratch";
};

TEST_F(CliConvert, WritesAPdfWithOnePagePerChapterAndNeverReplacesOneUnasked) {
    const std::string out = (dir_ / "Sample.pdf").string();
    const test::CliResult done = Run({QM_SAMPLE_BOOK, out});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(test::CountPdfPages(out), 5);
    // Chapters shared among processes start in any order; each is told once, counted up to the last.
    EXPECT_NE(done.err.find("chapter 5 of 5: "), std::string::npos) << done.err;
    for (const char* title : {": Title Page\n", ": Chapter 4. The Almanac\n"}) {
        EXPECT_NE(done.err.find(title), std::string::npos) << done.err;
    }

    test::WriteFile(out, "mine");
    const test::CliResult refused = Run({QM_SAMPLE_BOOK, out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists; --replace overwrites it"), std::string::npos) << refused.err;
    EXPECT_EQ(test::ReadFile(out), "mine");

    const test::CliResult replaced = Run({QM_SAMPLE_BOOK, out, "--replace", "--timeout", "30"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(test::CountPdfPages(out), 5);
}

TEST_F(CliConvert, WritesNumberedJpegFilesAndTwoRunsKeepApart) {
    const std::string outA = (dir_ / "a" / "Page.JPG").string();
    const std::string outB = (dir_ / "b" / "Page").string() + ".jpeg";
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    test::CliResult first;
    std::thread other([&] { first = Run({QM_SAMPLE_BOOK, outA}, "a"); });
    const test::CliResult second = Run({QM_SAMPLE_BOOK, outB}, "b");
    other.join();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(second.exitCode, 0) << second.err;
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(test::DecodeJpeg(dir_ / "a" / ("Page" + std::to_string(row) + ".JPG")).components, 3);
        EXPECT_TRUE(fs::exists(dir_ / "b" / ("Page" + std::to_string(row) + ".jpeg")));
    }

    // Without --replace, a page's name that is taken is refused before anything renders.
    const std::string before = test::ReadFile(dir_ / "a" / "Page1.JPG");
    const test::CliResult kept = Run({QM_SAMPLE_BOOK, outA, "--no-replace"});
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_NE(kept.err.find("Page1.JPG\" exists (the page of row 1); --replace overwrites it"), std::string::npos)
        << kept.err;
    EXPECT_EQ(kept.err.find("chapter 1 of"), std::string::npos) << kept.err;
    EXPECT_EQ(test::ReadFile(dir_ / "a" / "Page1.JPG"), before);
}

TEST_F(CliConvert, MisuseAndBadBooksFail) {
    const std::string notABook = test::WriteFile(dir_ / "notes.epub", "plain text, no archive").string();
    const std::string out = (dir_ / "x.pdf").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{QM_SAMPLE_BOOK}, 64, "usage: quillmark-cli convert"},
        {{QM_SAMPLE_BOOK, (dir_ / "x.png").string()}, 64, "must end in .pdf, .jpg or .jpeg"},
        {{QM_SAMPLE_BOOK, out, "--timeout", "soon"}, 64, "--timeout takes a whole number"},
        {{QM_SAMPLE_BOOK, out, "--fast"}, 64, "unknown option \"--fast\""},
        {{(dir_ / "missing.epub").string(), out}, 1, "is not a file"},
        {{notABook, out}, 1, "Error reading zip file"},
        {{"--output-dir", dir_.path().string(), "--shard", "2/2", QM_SAMPLE_BOOK}, 64, "K counts the shares from 0"},
        {{"--output-dir", dir_.path().string(), "--shard", "1of2", QM_SAMPLE_BOOK}, 64, "--shard takes K/N"},
        {{"--output-dir", dir_.path().string(), "--skip-existing", "--replace", QM_SAMPLE_BOOK},
         64,
         "does not go with --replace"},
        {{QM_SAMPLE_BOOK, out, "--from", notABook}, 64, "go with --output-dir"},
        {{"--output-dir", dir_.path().string(), "--from", (dir_ / "absent.txt").string()},
         1,
         "Cannot read the list of books"},
        {{"--output-dir", dir_.path().string(), "--report", (dir_ / "no/report.jsonl").string(), QM_SAMPLE_BOOK},
         1,
         "Cannot open the report"},
    };
    for (const Case& c : cases) {
        const test::CliResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(out));
}

// An output that is the book itself, by its path, a hard link or a symbolic link, is refused before anything
// is written, and the book stays as it was.
TEST_F(CliConvert, NeverWritesOverTheBook) {
    const std::string bookBytes = test::ReadFile(QM_SAMPLE_BOOK);
    const fs::path book = test::WriteFile(dir_ / "same.pdf", bookBytes);
    fs::create_hard_link(book, dir_ / "hard.pdf");
    fs::create_symlink(book, dir_ / "soft.pdf");
    for (const char* out : {"same.pdf", "hard.pdf", "soft.pdf"}) {
        const test::CliResult result = Run({book.string(), (dir_ / out).string(), "--replace"});
        EXPECT_EQ(result.exitCode, 1) << out;
        EXPECT_NE(result.err.find("is the book itself"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("chapter 1 of"), std::string::npos) << "a chapter was rendered first";
    }
    EXPECT_EQ(test::ReadFile(book), bookBytes);
    EXPECT_TRUE(fs::is_symlink(dir_ / "soft.pdf"));
}

// Replacing a PDF on a disk too full for the new one keeps the old one whole, and says why.
TEST_F(CliConvert, AFullDiskKeepsTheEarlierPdf) {
    const fs::path first = dir_ / "first.pdf";
    ASSERT_EQ(Run({QM_SAMPLE_BOOK, first.string()}).exitCode, 0);
    const std::string earlier = test::ReadFile(first);
    const fs::path small = dir_ / "small";
    fs::create_directory(small);
    const std::string outcome = test::InPrivateMountNamespace([&] {
        // Room for the earlier document and a little more, not for a second one beside it.
        if (!test::MountSmallDisk(small.string(), static_cast<int>(earlier.size() * 3 / 2 / 1024))) {
            return std::string();
        }
        const fs::path out = small / "book.pdf";
        test::WriteFile(out, earlier);
        const test::CliResult result = Run({QM_SAMPLE_BOOK, out.string(), "--replace"}, "full");
        std::string report =
            std::to_string(result.exitCode) + "\n" + (test::ReadFile(out) == earlier ? "kept" : "changed") + "\n";
        for (const auto& entry : fs::directory_iterator(small)) {
            report += entry.path().filename().string() + "\n";
        }
        return report + result.err;
    });
    if (outcome.empty()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    EXPECT_EQ(outcome.substr(0, outcome.find("\nchapter")), "1\nkept\nbook.pdf") << outcome;
    EXPECT_NE(outcome.find("Aborted! "), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("No space left on device"), std::string::npos) << outcome;
}

// A PDF's outline as qpdf reads it: one line per entry, "depth page title", in order.
std::string OutlineLines(const std::string& pdf) {
    return test::CommandOutput("qpdf --json --json-key=outlines '" + pdf +
                               "' | python3 -c \"import json,sys\n"
                               "def walk(items, depth):\n"
                               "    for item in items:\n"
                               "        print(depth, item['destpageposfrom1'], item['title'])\n"
                               "        walk(item['kids'], depth + 1)\n"
                               "walk(json.load(sys.stdin)['outlines'], 0)\"");
}

// A PDF's links as qpdf reads them: one line per link, "page target-page top" for a link to a place in the
// document (top in points below the page's top, "-" for the whole page) or "page address" for a link to an
// address, pages counted from 1, in page order.
std::string LinkLines(const std::string& pdf) {
    return test::CommandOutput(
        "qpdf --json '" + pdf +
        "' | python3 -c \"import json,sys\n"
        "d=json.load(sys.stdin); o=d['qpdf'][1]; pages=[p['object'] for p in d['pages']]\n"
        "value=lambda r: o['obj:'+r]['value'] if isinstance(r,str) else r\n"
        "for n,p in enumerate(pages):\n"
        "    for a in value(p).get('/Annots', []):\n"
        "        a=value(a)\n"
        "        if '/Dest' in a:\n"
        "            d=a['/Dest']; t=d[0]; xyz=len(d)>3 and d[1]=='/XYZ'\n"
        "            print(n+1, pages.index(t)+1, round(value(t)['/MediaBox'][3]-d[3]) if xyz else '-')\n"
        "        else: print(n+1, value(a['/A'])['/URI'])\"");
}

// A text PDF: the engine prints each chapter file once, with real text in every script, one bookmark per
// navigation entry nested as the navigation map nests them, an entry with an anchor at its anchor, and the
// book's title and author.
TEST_F(CliConvert, TextPdfHasTheChaptersWordsAndABookmarkPerEntry) {
    if (std::system("command -v pdftotext >/dev/null && command -v qpdf >/dev/null") != 0) {
        GTEST_SKIP() << "needs pdftotext and qpdf";
    }
    const std::string tall = "<div style='height:2400px'></div>";
    const std::string book = (dir_ / "text.epub").string();
    WriteZipFile(book,
                 FixtureEpub({
                     {"one.xhtml", FixturePage("<h1>Alpha</h1><p>Первая глава.</p>"), "First", "", 0},
                     {"two.xhtml", FixturePage("<h1>Bravo</h1>" + tall + "<h2 id='deep'>Deeper</h2><p>本文です。</p>"),
                      "Second", "", 0},
                     {"two.xhtml#deep", "", "Second, deeper", "", 1},
                     {"three.xhtml", FixturePage("<h1>Charlie</h1>"), "Third", "", 0},
                 }));
    const std::string out = (dir_ / "text.pdf").string();
    const test::CliResult done = Run({book, out, "--text"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null").c_str()), 0);
    const std::string text = test::CommandOutput("pdftotext '" + out + "' -");
    std::size_t at = 0;
    for (const char* word : {"Alpha", "Первая", "Bravo", "Deeper", "本文", "Charlie"}) {
        at = text.find(word, at);
        EXPECT_NE(at, std::string::npos) << word << " in order in:\n" << text;
    }
    EXPECT_EQ(text.find("Bravo", text.find("Bravo") + 1), std::string::npos) << "a chapter printed twice";
    const std::string info = test::CommandOutput("pdfinfo '" + out + "'");
    EXPECT_NE(info.find("Fixture Book"), std::string::npos) << info;
    EXPECT_NE(info.find("Ann Writer"), std::string::npos) << info;
    const std::string outline = OutlineLines(out);
    std::istringstream lines(outline);
    std::vector<std::tuple<int, int, std::string>> entries;
    for (int depth = 0, page = 0; lines >> depth >> page;) {
        std::string title;
        std::getline(lines >> std::ws, title);
        entries.emplace_back(depth, page, title);
    }
    ASSERT_EQ(entries.size(), 4u) << outline;
    EXPECT_EQ(entries[0], std::make_tuple(0, 1, std::string("First")));
    EXPECT_EQ(std::get<2>(entries[1]), "Second");
    EXPECT_EQ(std::get<0>(entries[2]), 1);
    EXPECT_EQ(std::get<2>(entries[2]), "Second, deeper");
    EXPECT_GT(std::get<1>(entries[2]), std::get<1>(entries[1])) << "the anchor's entry is not at its anchor";
    EXPECT_EQ(std::get<0>(entries[3]), 0);

    // On chapter paper each short chapter is one page.
    const std::string pages = (dir_ / "pages.pdf").string();
    ASSERT_EQ(Run({book, pages, "--text", "--paper", "chapter"}).exitCode, 0);
    EXPECT_NE(test::CommandOutput("pdfinfo '" + pages + "'").find("Pages:           3\n"), std::string::npos);
}

// Where poppler draws a page's red pixels at 72 dpi (a pixel a point): left, top, right and bottom, or all -1.
std::array<int, 4> RedBox(const std::string& pdf, int page) {
    const std::string ppm = test::CommandOutput("pdftoppm -r 72 -f " + std::to_string(page) + " -l " +
                                                std::to_string(page) + " '" + pdf + "'");
    std::istringstream header(ppm);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    header >> magic >> width >> height >> depth;
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    std::array<int, 4> box{-1, -1, -1, -1};
    if (magic != "P6" || ppm.size() < start + static_cast<std::size_t>(width * height * 3)) {
        return box;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto* rgb = reinterpret_cast<const unsigned char*>(ppm.data() + start + (y * width + x) * 3);
            if (rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60) {
                box = box[0] < 0 ? std::array<int, 4>{x, y, x, y}
                                 : std::array<int, 4>{std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                                                      std::max(box[3], y)};
            }
        }
    }
    return box;
}

// A text PDF holds together as the book does: a link from one chapter file to another leads to the page and place
// of its target, a link to the web stays one, a link out of the book goes; the outline is the book's whole
// navigation (entries inside a file too) with an unnamed spine file by its <title>; a chapter that leaves the
// engine's print with an empty last page (only a strip of background) loses it; a cover picture fills the
// printable area; the chapters' font is embedded once; and no path of this machine is left in the file.
TEST_F(CliConvert, TextPdfIsOneDocumentOfLinksAndTheBooksWholeNavigation) {
    if (std::system("command -v pdftotext >/dev/null && command -v qpdf >/dev/null") != 0) {
        GTEST_SKIP() << "needs pdftotext and qpdf";
    }
    const std::string head = "<?xml version='1.0' encoding='utf-8'?><html xmlns='http://www.w3.org/1999/xhtml'>";
    const auto page = [&head](const std::string& title, const std::string& body) {
        return head + "<head><title>" + title + "</title><style>body{margin:0}</style></head><body>" + body +
               "</body></html>";
    };
    const std::string book = (dir_ / "linked.epub").string();
    WriteZipFile(
        book,
        WithContainer({
            ZipEntry("OEBPS/content.opf",
                     "<?xml version='1.0'?><package xmlns='http://www.idpf.org/2007/opf' version='2.0'><manifest>"
                     "<item id='cover' href='cover.xhtml' media-type='application/xhtml+xml'/>"
                     "<item id='art' href='cover.svg' media-type='image/svg+xml'/>"
                     "<item id='one' href='one.xhtml' media-type='application/xhtml+xml'/>"
                     "<item id='two' href='two.xhtml' media-type='application/xhtml+xml'/>"
                     "<item id='three' href='three.xhtml' media-type='application/xhtml+xml'/>"
                     "<item id='ncx' href='toc.ncx' media-type='application/x-dtbncx+xml'/>"
                     "</manifest><spine toc='ncx'><itemref idref='cover'/><itemref idref='one'/>"
                     "<itemref idref='two'/><itemref idref='three'/></spine></package>"),
            ZipEntry("OEBPS/toc.ncx",
                     "<?xml version='1.0'?><ncx xmlns='http://www.daisy.org/z3986/2005/ncx/'><navMap>"
                     "<navPoint id='a'><navLabel><text>One</text></navLabel><content src='one.xhtml'/>"
                     "<navPoint id='b'><navLabel><text>Far</text></navLabel><content src='one.xhtml#far'/>"
                     "</navPoint></navPoint>"
                     "<navPoint id='c'><navLabel><text>Two</text></navLabel><content src='two.xhtml'/></navPoint>"
                     "<navPoint id='d'><navLabel><text>Three</text></navLabel><content src='three.xhtml'/>"
                     "</navPoint></navMap></ncx>"),
            ZipEntry("OEBPS/cover.xhtml", page("Cover", "<div><img src='cover.svg' style='width:60px'/></div>")),
            ZipEntry("OEBPS/cover.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='300' "
                                        "viewBox='0 0 200 300'><rect width='200' height='300' fill='#f00'/></svg>"),
            ZipEntry("OEBPS/one.xhtml",
                     page("1", "<p>Start <a href='two.xhtml#target'>onward</a> <a href='three.xhtml'>last</a> "
                               "<a href='https://example.com/x'>web</a> <a href='../../outside.xhtml'>out</a></p>"
                               "<div style='height:1300px'></div><p id='far'>Far</p>")),
            ZipEntry("OEBPS/two.xhtml", page("2", "<p>Two</p><div style='height:1500px'></div>"
                                                  "<p id='target' style='margin:0'>Target</p>")),
            // Text to the foot of the first page, then a strip of a block's background alone on a second.
            ZipEntry("OEBPS/three.xhtml", page("3", "<p style='margin:0'>Three</p><div style='height:1020px'></div>"
                                                    "<div style='height:12px;background:#ddd'></div>")),
        }));
    const std::string out = (dir_ / "linked.pdf").string();
    const test::CliResult done = Run({book, out, "--text"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null").c_str()), 0);
    EXPECT_NE(test::CommandOutput("pdfinfo '" + out + "'").find("Pages:           6\n"), std::string::npos)
        << test::CommandOutput("pdftotext '" + out + "' -");

    // Target stands 1500 px (1125 pt) below Two, less a page's printable 770 pt, below the top margin of 36 pt.
    const std::string links = LinkLines(out);
    std::istringstream lines(links);
    std::vector<std::string> link;
    for (std::string line; std::getline(lines, line);) {
        link.push_back(line);
    }
    ASSERT_EQ(link.size(), 3u) << links;
    EXPECT_EQ(link[0].substr(0, 4), "2 5 ") << links;
    EXPECT_NEAR(std::stod(link[0].substr(4)), 36 + 1125 + 21 - 770, 20) << links;
    EXPECT_EQ(link[1], "2 6 -");
    EXPECT_EQ(link[2], "2 u:https://example.com/x");

    EXPECT_EQ(OutlineLines(out), "0 1 Cover\n0 2 One\n1 3 Far\n0 4 Two\n0 6 Three\n");

    // The chapters, printed one by one, share their font: it is embedded once.
    const std::string fonts = test::CommandOutput("pdffonts '" + out + "'");
    EXPECT_EQ(test::CommandOutput("pdffonts '" + out + "' | tail -n +3 | wc -l"), "1\n") << fonts;

    // A4 is 595 by 842 points; within half-inch margins a 2:3 picture is 770 points tall and 513 wide, centred.
    const std::array<int, 4> red = RedBox(out, 1);
    EXPECT_NEAR(red[3] - red[1], 770, 4) << red[1] << " " << red[3];
    EXPECT_NEAR(red[2] - red[0], 513, 4) << red[0] << " " << red[2];
    EXPECT_NEAR(red[0] + red[2], 595, 4);

    const std::string expanded = test::CommandOutput("qpdf --qdf --object-streams=disable '" + out + "' -");
    for (const std::string& local : {std::string("file:"), dir_.path().string(), std::string("/tmp/")}) {
        EXPECT_EQ(expanded.find(local), std::string::npos) << local;
    }
}

// A chapter that cannot be printed ends the run as a failure naming it, and nothing is written.
TEST_F(CliConvert, ATextPdfWithAMissingChapterNamesItAndWritesNothing) {
    const std::string book = (dir_ / "gap.epub").string();
    WriteZipFile(book, FixtureEpub({{"one.xhtml", FixturePage("<p>one</p>"), "One"}, {"gone.xhtml", "", "Gone"}}));
    const std::string out = (dir_ / "gap.pdf").string();
    const test::CliResult result = Run({book, out, "--text"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("chapter \"Gone\" (row 2) has no page"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
}

// Pages are --width CSS pixels drawn at one pixel each whatever the display's scale (a desktop's HiDPI setting
// reaches the conversion through the environment), and --scale F draws them F times sharper in a PDF whose pages
// keep their size.
TEST_F(CliConvert, PagesAreTheSameOnEveryDisplayAndScaleMakesThemSharper) {
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    const test::CliResult plain = Run({QM_SAMPLE_BOOK, (dir_ / "plain.jpg").string()});
    ::unsetenv("QT_SCALE_FACTOR");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(test::DecodeJpeg(dir_ / "plain1.jpg").width, 800);

    const test::CliResult sharp = Run({QM_SAMPLE_BOOK, (dir_ / "sharp.pdf").string(), "--scale", "2"});
    ASSERT_EQ(sharp.exitCode, 0) << sharp.err;
    const std::string pdf = test::ReadFile(dir_ / "sharp.pdf");
    EXPECT_NE(pdf.find("/Width 1600"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 800.00 "), std::string::npos);
    EXPECT_EQ(Run({QM_SAMPLE_BOOK, (dir_ / "x.pdf").string(), "--scale", "5"}).exitCode, 64);
}

// --quality Q encodes the page pictures at JPEG quality Q: the same pages, smaller; 100 unless told.
// A searchable picture PDF: the same pictures, and under them every word where the engine drew it (across
// tiles of a tall chapter, in a section measured from its anchor, in vertical writing, in any script), the
// book's links as links, one bookmark per row, and no path of this machine anywhere in the file.
TEST_F(CliConvert, SearchablePdfHasEachWordWhereItWasDrawn) {
    if (std::system("command -v pdftotext >/dev/null && command -v qpdf >/dev/null") != 0) {
        GTEST_SKIP() << "needs pdftotext and qpdf";
    }
    const auto at = [](int left, int top, const std::string& style = "") {
        return "style='position:absolute;margin:0;font-size:20px;left:" + std::to_string(left) +
               "px;top:" + std::to_string(top) + "px;" + style + "'";
    };
    const std::string book = (dir_ / "words.epub").string();
    WriteZipFile(book,
                 FixtureEpub({
                     {"one.xhtml",
                      FixturePage("<p " + at(100, 40) + ">Needle</p><p dir='rtl' " + at(300, 40) + ">مرحبا</p><p " +
                                  at(500, 40) + ">नमस्ते</p><a href='two.xhtml#later' " + at(100, 100) +
                                  ">onward</a><a href='https://example.com/away?x=1' " + at(300, 100) + ">away</a>"),
                      "One", "", 0},
                     {"two.xhtml",
                      FixturePage("<p " + at(60, 5000) + ">Deep</p><p id='later' " + at(0, 5100) +
                                  ">Sectioned</p><div style='height:5400px'></div>"),
                      "Two", "", 0},
                     {"two.xhtml#later", "", "Later", "", 1},
                     {"three.xhtml", FixturePage("<div " + at(200, 50, "writing-mode:vertical-rl") + ">縦書き</div>"),
                      "Three", "", 0},
                 }));
    const std::string out = (dir_ / "words.pdf").string();
    const test::CliResult done = Run({book, out, "--searchable"});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null").c_str()), 0);

    // Each word's box as poppler finds it: page, word, left, top, width, height (in points, a CSS pixel each).
    struct Placed {
        int page;
        const char* word;
        double left, top, width, height;
    };
    for (const Placed& expected : {Placed{1, "Needle", 100, 40, 62, 27}, Placed{1, "onward", 100, 100, 62, 27},
                                   Placed{2, "Deep", 60, 5000, 42, 27}, Placed{3, "Sectioned", 0, 0, 92, 27},
                                   Placed{4, "縦書き", 200, 50, 27, 60}}) {
        const std::string page = std::to_string(expected.page);
        std::istringstream words(
            test::CommandOutput("pdftotext -bbox -f " + page + " -l " + page + " '" + out +
                                "' - | sed -n 's/.*xMin=\"\\([^\"]*\\)\" yMin=\"\\([^\"]*\\)\" xMax=\"\\([^\"]*\\)\" "
                                "yMax=\"\\([^\"]*\\)\">\\(.*\\)<\\/word>/\\5 \\1 \\2 \\3 \\4/p'"));
        bool found = false;
        std::string word;
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        while (words >> word >> xMin >> yMin >> xMax >> yMax) {
            if (word == expected.word) {
                found = true;
                // Where the text starts and how tall its line is depend on the font; a few pixels' slack.
                EXPECT_NEAR(xMin, expected.left, 4) << word;
                EXPECT_NEAR(yMin, expected.top, 8) << word;
                EXPECT_NEAR(xMax - xMin, expected.width, 16) << word;
                EXPECT_NEAR(yMax - yMin, expected.height, 16) << word;
            }
        }
        EXPECT_TRUE(found) << expected.word << " on page " << page;
    }
    const std::string text = test::CommandOutput("pdftotext -f 1 -l 1 '" + out + "' -");
    for (const char* word : {"مرحبا", "नमस्ते", "away"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word << " in:\n" << text;
    }

    // Links (page from 1: its destination's page and place, or its address) and bookmarks, as qpdf reads them.
    const std::string links = LinkLines(out);
    EXPECT_EQ(links, "1 3 0\n1 u:https://example.com/away?x=1\n");
    const std::string outline = OutlineLines(out);
    EXPECT_EQ(outline, "0 1 One\n0 2 Two\n1 3 Later\n0 4 Three\n");
    const std::string info = test::CommandOutput("pdfinfo '" + out + "'");
    EXPECT_NE(info.find("Fixture Book"), std::string::npos) << info;
    EXPECT_NE(info.find("Ann Writer"), std::string::npos) << info;

    // The pictures are those of the plain picture PDF, byte for byte; nothing names this machine's folders.
    const std::string plain = (dir_ / "plain.pdf").string();
    ASSERT_EQ(Run({book, plain}).exitCode, 0);
    const std::string searchable = test::ReadFile(out);
    const std::string pictures = test::ReadFile(plain);
    int images = 0;
    for (std::size_t start = pictures.find("\xFF\xD8\xFF"); start != std::string::npos;
         start = pictures.find("\xFF\xD8\xFF", start + 1)) {
        const std::size_t end = pictures.find("endstream", start);
        EXPECT_NE(searchable.find(pictures.substr(start, end - start)), std::string::npos) << "picture " << images;
        ++images;
    }
    EXPECT_EQ(images, 4);
    const std::string expanded = test::CommandOutput("qpdf --qdf --object-streams=disable '" + out + "' -");
    for (const std::string& local : {std::string("file:"), dir_.path().string(), std::string("/tmp/")}) {
        EXPECT_EQ(expanded.find(local), std::string::npos) << local;
    }
}

// Shared among processes, a searchable conversion whose last chapter is long has its words read by the process
// that is done first, while the other captures its pictures: the same document as one process makes.
TEST_F(CliConvert, AnIdleProcessReadsTheWordsOfALongChapter) {
    if (std::system("command -v pdftotext >/dev/null") != 0) {
        GTEST_SKIP() << "needs pdftotext";
    }
    std::string paragraphs;
    for (int n = 0; n < 700; ++n) {
        paragraphs += "<p>Paragraph " + std::to_string(n) + " of the long chapter, word" + std::to_string(n) +
                      " and its neighbours stand here.</p>";
    }
    const std::string book = (dir_ / "long.epub").string();
    WriteZipFile(book, FixtureEpub({{"one.xhtml", FixturePage("<p>Alpha</p>"), "One"},
                                    {"two.xhtml", FixturePage("<p>Beta</p>"), "Two"},
                                    {"long.xhtml", FixturePage(paragraphs), "Long"}}));
    const std::string alone = (dir_ / "alone.pdf").string();
    ASSERT_EQ(Run({book, alone, "--searchable", "--jobs", "1"}).exitCode, 0);
    const std::string shared = (dir_ / "shared.pdf").string();
    setenv("QT_LOGGING_RULES", "quillmark.convert=true", 1);
    const test::CliResult done = Run({book, shared, "--searchable", "--jobs", "2"});
    unsetenv("QT_LOGGING_RULES");
    ASSERT_EQ(done.exitCode, 0) << done.err;
    // Read by one process: the other captures the chapter without them.
    EXPECT_NE(done.err.find("words of row 3: "), std::string::npos) << done.err;
    const std::size_t read = done.err.find("text of long.xhtml saved");
    EXPECT_NE(read, std::string::npos) << done.err;
    EXPECT_EQ(done.err.find("text of long.xhtml saved", read + 1), std::string::npos) << done.err;
    EXPECT_NE(test::CommandOutput("pdftotext '" + shared + "' -").find("word699"), std::string::npos);
    EXPECT_TRUE(test::ReadFile(shared) == test::ReadFile(alone));
}

TEST_F(CliConvert, QualityMakesThePicturesSmaller) {
    ASSERT_EQ(Run({QM_SAMPLE_BOOK, (dir_ / "best.jpg").string()}).exitCode, 0);
    const test::CliResult lower = Run({QM_SAMPLE_BOOK, (dir_ / "lower.jpg").string(), "--quality", "80"});
    ASSERT_EQ(lower.exitCode, 0) << lower.err;
    const test::DecodedJpeg best = test::DecodeJpeg(dir_ / "best1.jpg");
    const test::DecodedJpeg smaller = test::DecodeJpeg(dir_ / "lower1.jpg");
    EXPECT_EQ(smaller.width, best.width);
    EXPECT_EQ(smaller.height, best.height);
    EXPECT_LT(fs::file_size(dir_ / "lower1.jpg") * 2, fs::file_size(dir_ / "best1.jpg"));
    for (const char* wrong : {"0", "101", "high"}) {
        EXPECT_EQ(Run({QM_SAMPLE_BOOK, (dir_ / "x.pdf").string(), "--quality", wrong}).exitCode, 64) << wrong;
    }
    EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
}

// A book of fixed layout: each page is captured at the size its viewport meta declares, and is a PDF page of
// that size; a box sized by the viewport fills the page to its last row.
TEST_F(CliConvert, FixedLayoutPagesAreTheirOwnSize) {
    const std::string book = (dir_ / "fixed.epub").string();
    std::vector<ZipMember> members = FixtureEpub(
        {{"page.xhtml",
          "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'><head><title>p</title>"
          "<meta name='viewport' content='width=600, height=800'/><style>html,body{margin:0;height:100%}</style>"
          "</head><body><div style='height:100%;background:#2050a0'></div></body></html>",
          "Page"}});
    for (ZipMember& member : members) {
        if (member.name == "OEBPS/content.opf") {
            const std::size_t spine = member.data.find("<itemref ");
            member.data.insert(spine + 9, "properties='rendition:layout-pre-paginated' ");
        }
    }
    WriteZipFile(book, members);
    const test::CliResult result = Run({book, (dir_ / "fixed.pdf").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string pdf = test::ReadFile(dir_ / "fixed.pdf");
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 600 800 ]"), std::string::npos);
    ASSERT_EQ(Run({book, (dir_ / "fixed.jpg").string()}).exitCode, 0);
    const test::DecodedJpeg page = test::DecodeJpeg(dir_ / "fixed1.jpg");
    EXPECT_EQ(std::make_pair(page.width, page.height), std::make_pair(600, 800));
    EXPECT_TRUE(test::NearColour(page.Pixel(300, 799), 0x2050a0)) << std::hex << page.Pixel(300, 799);
}

// Chapters are parsed as the documents they are: valid XHTML with self-closed elements shows its text (the HTML
// parser would swallow the rest of the file into <title/> or <script/>), and a chapter that is not well-formed
// XML still shows its text, as HTML.
TEST_F(CliConvert, XhtmlChaptersShowTheirText) {
    const std::string book = (dir_ / "xhtml.epub").string();
    const std::string text = "<p style='font:40px sans-serif'>WORDS WORDS WORDS</p>";
    WriteZipFile(book, FixtureEpub({{"title.xhtml",
                                     "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'><head><title/>"
                                     "</head><body>" +
                                         text + "</body></html>",
                                     "Title"},
                                    {"script.xhtml",
                                     "<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'><head>"
                                     "<script src='none.js'/></head><body>" +
                                         text + "</body></html>",
                                     "Script"},
                                    {"broken.xhtml", "<html><body>" + text + "<br></body></html>", "Broken"}}));
    const test::CliResult result = Run({book, (dir_ / "x.jpg").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (int row = 1; row <= 3; ++row) {
        const test::DecodedJpeg page = test::DecodeJpeg(dir_ / ("x" + std::to_string(row) + ".jpg"));
        int ink = 0;
        for (int y = 0; y < 150; ++y) {
            for (int x = 0; x < page.width; ++x) {
                ink += (page.Pixel(x, y) & 0xff) < 100 ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 2000) << "row " << row << " shows no text";
    }
}

// An incomplete conversion replaces nothing, --replace or not: what was converted goes under the incomplete
// name, and the document or the pages under the chosen name stay byte for byte.
TEST_F(CliConvert, AnIncompleteConversionReplacesNothing) {
    const std::string book = (dir_ / "gap.epub").string();
    WriteZipFile(book, FixtureEpub({{"one.xhtml", FixturePage("<p>one</p>"), "One"},
                                    {"gone.xhtml", "", "Gone"},
                                    {"three.xhtml", FixturePage("<p>three</p>"), "Three"}}));
    test::WriteFile(dir_ / "gap.pdf", "a whole book");
    for (const char* page : {"gap1.jpg", "gap2.jpg", "gap3.jpg"}) {
        test::WriteFile(dir_ / page, "a whole book's page");
    }
    for (const char* name : {"gap.pdf", "gap.jpg"}) {
        for (const char* jobs : {"1", "2"}) {
            const test::CliResult result = Run({book, (dir_ / name).string(), "--replace", "--jobs", jobs});
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_NE(result.err.find("chapter \"Gone\" (row 2) has no page"), std::string::npos) << result.err;
            const std::string kept =
                std::string(name) == "gap.pdf" ? " was left as it was" : " was written or replaced";
            EXPECT_NE(result.err.find("since the book is incomplete; "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find((dir_ / name).string() + kept), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(test::ReadFile(dir_ / "gap.pdf"), "a whole book");
    EXPECT_EQ(test::CountPdfPages(dir_ / "gap.incomplete.pdf"), 2);
    for (const char* page : {"gap1.jpg", "gap2.jpg", "gap3.jpg"}) {
        EXPECT_EQ(test::ReadFile(dir_ / page), "a whole book's page");
    }
    EXPECT_EQ(test::DecodeJpeg(dir_ / "gap.incomplete3.jpg").components, 3);
    EXPECT_TRUE(fs::exists(dir_ / "gap.incomplete1.jpg"));
    EXPECT_FALSE(fs::exists(dir_ / "gap.incomplete2.jpg"));
}

// Two runs started together to one new file: exactly one writes it; the other says the name is taken and
// exits with 1.
TEST_F(CliConvert, OfTwoRacingRunsOneWrites) {
    for (const char* name : {"race.pdf", "race.jpg"}) {
        const std::string out = (dir_ / name).string();
        test::CliResult first;
        std::thread other([&] { first = Run({QM_SAMPLE_BOOK, out}, "a"); });
        const test::CliResult second = Run({QM_SAMPLE_BOOK, out}, "b");
        other.join();
        EXPECT_EQ((first.exitCode == 0) + (second.exitCode == 0), 1) << first.err << "\n" << second.err;
        const std::string& lost = first.exitCode == 0 ? second.err : first.err;
        EXPECT_NE(lost.find("exists"), std::string::npos) << lost;
    }
    EXPECT_EQ(test::CountPdfPages(dir_ / "race.pdf"), 5);
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(test::DecodeJpeg(dir_ / ("race" + std::to_string(row) + ".jpg")).components, 3);
    }
}

// Shared among processes, a conversion gives the same output byte for byte as one process: a PDF, JPEG files
// and a text PDF, of a book with a tall chapter, a picture chapter and sections.
TEST_F(CliConvert, SharedAmongProcessesTheOutputIsTheSame) {
    const std::string book = (dir_ / "mixed.epub").string();
    std::string bands;
    for (int i = 0; i < 9; ++i) {
        bands += "<div style='height:1000px;background:#" + std::string(i % 2 ? "1030c0" : "e0c020") + "'></div>";
    }
    WriteZipFile(
        book, FixtureEpub({{"a.xhtml", FixturePage("<h1>A</h1><div style='height:900px'></div><h2 id='b'>B</h2>"), "A"},
                           {"a.xhtml#b", "", "B", "", 1},
                           {"tall.xhtml", FixturePage(bands), "Tall"},
                           {"plan.svg",
                            "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'><rect width='300' "
                            "height='200' fill='#c03030'/></svg>",
                            "Plan", "image/svg+xml"},
                           {"c.xhtml", FixturePage("<p>C</p>"), "C"}}));
    for (const std::vector<std::string>& kind :
         std::vector<std::vector<std::string>>{{"x.pdf"}, {"x.jpg"}, {"x.pdf", "--text"}}) {
        std::vector<std::string> outputs;
        for (const char* jobs : {"1", "3"}) {
            const fs::path folder = dir_ / ("jobs" + std::string(jobs) + kind.back());
            fs::create_directories(folder);
            std::vector<std::string> args = {book, (folder / kind.front()).string(), "--jobs", jobs};
            args.insert(args.end(), kind.begin() + 1, kind.end());
            const test::CliResult result = Run(args);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            std::string all;
            for (const auto& entry : fs::directory_iterator(folder)) {
                all += entry.path().filename().string() + "\n";
            }
            for (const char* name : {"x.pdf", "x1.jpg", "x2.jpg", "x3.jpg", "x4.jpg", "x5.jpg", "x3_part2.jpg"}) {
                if (fs::exists(folder / name)) {
                    all += std::string(name) + ":" + test::ReadFile(folder / name);
                }
            }
            outputs.push_back(all);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << kind.front() << (kind.size() > 1 ? " --text" : "");
    }
}

// Several books into one folder: a bad book among good ones is reported, the others are converted, and the
// status says that one failed.
TEST_F(CliConvert, ManyBooksIntoOneFolderFinishTheGoodOnes) {
    const fs::path out = dir_ / "books";
    fs::create_directories(out);
    const std::string bad = test::WriteFile(dir_ / "bad.epub", "not a book").string();
    const std::string other = (dir_ / "other.epub").string();
    WriteZipFile(other, FixtureEpub({{"a.xhtml", FixturePage("<p>a</p>"), "A"}}));
    const test::CliResult result = Run({"--output-dir", out.string(), QM_SAMPLE_BOOK, bad, other, "--jobs", "2"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(test::CountPdfPages(out / "quillmark-sample.pdf"), 5);
    EXPECT_EQ(test::CountPdfPages(out / "other.pdf"), 1);
    EXPECT_FALSE(fs::exists(out / "bad.pdf"));
    EXPECT_NE(result.err.find("bad.epub: failed"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("3 books, 6 pages, 1 failure"), std::string::npos) << result.err;
}

// A library converted by two workers, each taking its share of one list, both reporting into one file; run
// again with --skip-existing, nothing is converted twice and nothing is touched.
TEST_F(CliConvert, ALibraryInSharesIsConvertedOnceAndARerunSkipsIt) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    // A name that JSON must escape: quotes, a backslash, a line break and letters beyond ASCII.
    const std::string odd = (dir_ / "lib" / "Say \"hi\" \\ now\né草.epub").string();
    std::string list;
    for (const std::string& name : {std::string("a"), std::string("b"), std::string("c")}) {
        const fs::path book = dir_ / "lib" / (name + ".epub");
        fs::create_directories(book.parent_path());
        WriteZipFile(book.string(), FixtureEpub({{"1.xhtml", FixturePage("<p>" + name + "</p>"), "One"},
                                                 {"2.xhtml", FixturePage("<p>two</p>"), "Two"}}));
        list += book.string() + "\n\n";
    }
    WriteZipFile(odd, FixtureEpub({{"1.xhtml", FixturePage("<p>odd</p>"), "One"}}));
    const std::string listFile = test::WriteFile(dir_ / "list.txt", list).string();
    const std::string report = (dir_ / "report.jsonl").string();
    auto share = [&](int k, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--output-dir",           out.string(), "--from", listFile, odd, "--shard",
                                         std::to_string(k) + "/2", "--report",   report};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args, "share" + std::to_string(k));
    };
    for (int k = 0; k < 2; ++k) {
        const test::CliResult result = share(k, {});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) {
        written.push_back(entry.path().filename().string());
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Say \"hi\" \\ now\né草.pdf", "a.pdf", "b.pdf", "c.pdf"}));
    const std::string first = test::ReadFile(report);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 4) << first;
    EXPECT_EQ(test::CountPdfPages(out / "a.pdf"), 2);
    EXPECT_NE(first.find("\"book\":\"" + (dir_ / "lib").string() + "/Say \\\"hi\\\" \\\\ now\\né草.epub\",\"output\":"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("/a.pdf\",\"status\":\"done\",\"pages\":2,\"missing\":[],\"seconds\":"), std::string::npos)
        << first;
    const auto before = fs::last_write_time(out / "a.pdf");

    for (int k = 0; k < 2; ++k) {
        const test::CliResult again = share(k, {"--skip-existing"});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_NE(again.err.find("0 pages, 0 failures, 2 skipped"), std::string::npos) << again.err;
    }
    EXPECT_EQ(fs::last_write_time(out / "a.pdf"), before);
    const std::string second = test::ReadFile(report).substr(first.size());
    EXPECT_NE(second.find("/a.pdf\",\"status\":\"skipped\",\"pages\":2,"), std::string::npos) << second;
    EXPECT_EQ(second.find("\"done\""), std::string::npos) << second;
}

// JPEG pages are a set of files: the book's first page is put in place last, so a set with its first page is
// whole and is skipped, and one without it is named and left alone.
TEST_F(CliConvert, ASetOfPagesCountsAsThereWhenItsFirstPageIs) {
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const std::string book = (dir_ / "Tale.epub").string();
    WriteZipFile(book, FixtureEpub({{"1.xhtml", FixturePage("<p>one</p>"), "One"},
                                    {"2.xhtml", FixturePage("<p>two</p>"), "Two"},
                                    {"3.xhtml", FixturePage("<p>three</p>"), "Three"}}));
    const std::vector<std::string> args = {"--output-dir", out.string(), "--jpg", "--skip-existing", book};
    const test::CliResult done = Run(args);
    ASSERT_EQ(done.exitCode, 0) << done.err;
    for (const char* page : {"Tale1.jpg", "Tale2.jpg", "Tale3.jpg"}) {
        EXPECT_EQ(test::DecodeJpeg(out / page).components, 3) << page;
    }
    const test::CliResult skipped = Run(args);
    EXPECT_EQ(skipped.exitCode, 0) << skipped.err;
    EXPECT_NE(skipped.err.find("1 skipped"), std::string::npos) << skipped.err;

    fs::remove(out / "Tale1.jpg");
    const test::CliResult partial = Run(args);
    EXPECT_EQ(partial.exitCode, 1);
    EXPECT_NE(partial.err.find("Tale2.jpg\" exists, but not the first page"), std::string::npos) << partial.err;
    EXPECT_FALSE(fs::exists(out / "Tale1.jpg"));
}

struct CorpusCase {
    const char* book;
    int pages;
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
    *os << c.book;
}

class CliConvertCorpus : public CliConvert, public ::testing::WithParamInterface<CorpusCase> {};

// Real books whose chapters are unlike the sample's: pictures as chapters (JPEG images, SVG documents without
// a body) and a chapter taller than a JPEG file can hold (three chapters, four pages).
TEST_P(CliConvertCorpus, ConvertsToAPdfThatQpdfAccepts) {
    QM_SKIP_WITHOUT_CORPUS();
    const std::string out = (dir_ / "book.pdf").string();
    const test::CliResult done = Run({test::CorpusFile(std::string("epub/") + GetParam().book).string(), out});
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(test::CountPdfPages(out), GetParam().pages);
    if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("qpdf --check '" + out + "' >/dev/null 2>&1").c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Books, CliConvertCorpus,
                         ::testing::Values(CorpusCase{"idpf-haruko-jpeg.epub", 13},
                                           CorpusCase{"idpf-sous-le-vent_svg-in-spine.epub", 13},
                                           CorpusCase{"idpf-childrens-literature.epub", 4}),
                         [](const auto& p) {
                             std::string name = p.param.book;
                             name = name.substr(0, name.find('.'));
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// A book of `chapters` short chapters.
std::string WriteLongBook(const fs::path& path, int chapters) {
    std::vector<ZipMember> members;
    auto add = [&](std::string name, std::string data) {
        ZipMember member;
        member.name = std::move(name);
        member.data = std::move(data);
        members.push_back(std::move(member));
    };
    std::string manifest;
    std::string spine;
    for (int i = 1; i <= chapters; ++i) {
        const std::string id = "c" + std::to_string(i);
        manifest += "<item id='" + id + "' href='" + id + ".html' media-type='application/xhtml+xml'/>";
        spine += "<itemref idref='" + id + "'/>";
        add("OEBPS/" + id + ".html", "<html><body><p>Chapter " + std::to_string(i) + "</p></body></html>");
    }
    add("OEBPS/content.opf", "<?xml version='1.0'?><package xmlns='http://www.idpf.org/2007/opf' version='2.0'>"
                             "<manifest>" +
                                 manifest + "</manifest><spine>" + spine + "</spine></package>");
    add("OEBPS/toc.ncx", "<?xml version='1.0'?><ncx xmlns='http://www.daisy.org/z3986/2005/ncx/'><navMap/></ncx>");
    WriteZipFile(path.string(), members);
    return path.string();
}

// A run killed outright cannot clean up after itself: what it was writing has no name yet, so an earlier
// file of that name stays whole and no partial file appears.
TEST_F(CliConvert, AKilledRunLeavesTheEarlierFilesWhole) {
    const std::string book = WriteLongBook(dir_ / "Long.epub", 40);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    for (const char* name : {"Long.pdf", "Long.jpg"}) {
        test::WriteFile(out / "Long.pdf", "an earlier document");
        test::WriteFile(out / "Long1.jpg", "an earlier page");
        fs::remove(test::ErrorPath(dir_));
        const int pid = test::StartCli(dir_, {"convert", book, (out / name).string(), "--replace"}, scratch_.string());
        // Killed while the last chapters are captured, or the document written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto reached = [&] {
            const fs::path err = test::ErrorPath(dir_);
            return fs::exists(err) && test::ReadFile(err).find("chapter 39 of 40") != std::string::npos;
        };
        while (!reached() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid, SIGKILL);
        test::FinishCli(pid, dir_);
        // Its conversion processes follow it, and their private folders are removed by their watchers.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::is_empty(scratch_) && std::chrono::steady_clock::now() < settle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // On a busy machine the run may end before the kill lands: then the earlier files were replaced by
        // complete ones, never by a part of one.
        const std::string document = test::ReadFile(out / "Long.pdf");
        if (std::string(name) == "Long.jpg") {
            EXPECT_EQ(document, "an earlier document") << "the pages' run touched the document";
        } else if (document != "an earlier document") {
            EXPECT_TRUE(document.starts_with("%PDF-") &&
                        document.find("%%EOF", document.size() - 8) != std::string::npos);
        }
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string file = entry.path().filename().string();
            EXPECT_FALSE(file.starts_with(".")) << "a partial file is left: " << file;
            if (file == "Long.pdf" || (file == "Long1.jpg" && test::ReadFile(entry.path()) == "an earlier page")) {
                continue;
            }
            EXPECT_EQ(test::DecodeJpeg(entry.path()).components, 3) << file;
        }
    }
}

// The render processes of this run of quillmark-cli `pid` (not its folder watcher).
std::vector<int> RenderProcesses(int pid) {
    std::vector<int> found;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream children(test::ReadFile(task.path() / "children"));
        for (int child = 0; children >> child;) {
            if (test::ReadFile("/proc/" + std::to_string(child) + "/comm").starts_with("quillmark-rend")) {
                found.push_back(child);
            }
        }
    }
    return found;
}

// A library run starts its engine once and hands it book after book; a render process killed in the middle of a
// book costs that book alone, and a fresh one takes the next.
TEST_F(CliConvert, OneProcessConvertsBookAfterBookAndAKilledOneCostsOnlyItsBook) {
    const fs::path out = dir_ / "books";
    fs::create_directories(out);
    std::vector<std::string> books;
    for (const char* name : {"a", "b"}) {
        books.push_back((dir_ / (std::string(name) + ".epub")).string());
        WriteZipFile(books.back(), FixtureEpub({{"a.xhtml", FixturePage("<p>a</p>"), "A"}}));
    }
    books.push_back(WriteLongBook(dir_ / "c-long.epub", 40));
    books.push_back((dir_ / "d.epub").string());
    WriteZipFile(books.back(), FixtureEpub({{"a.xhtml", FixturePage("<p>d</p>"), "D"}}));
    const fs::path report = dir_ / "report.jsonl";
    std::vector<std::string> args = {"convert", "--output-dir", out.string(),   "--jobs",
                                     "1",       "--report",     report.string()};
    args.insert(args.end(), books.begin(), books.end());
    const int pid = test::StartCli(dir_, args, scratch_.string());
    auto reported = [&] {
        const std::string lines = fs::exists(report) ? test::ReadFile(report) : "";
        return std::count(lines.begin(), lines.end(), '\n');
    };
    std::set<int> renderers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reported() < 2 && std::chrono::steady_clock::now() < deadline) {
        for (const int renderer : RenderProcesses(pid)) {
            renderers.insert(renderer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<int> converting = RenderProcesses(pid);
    ASSERT_EQ(converting.size(), 1U);
    renderers.insert(converting.front());
    EXPECT_EQ(renderers.size(), 1U) << "the first two books and the third were not converted by one process";
    ::kill(converting.front(), SIGKILL);
    const test::CliResult result = test::FinishCli(pid, dir_);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const char* done : {"a.pdf", "b.pdf", "d.pdf"}) {
        EXPECT_EQ(test::CountPdfPages(out / done), 1) << done;
    }
    EXPECT_FALSE(fs::exists(out / "c-long.pdf"));
    const std::string lines = test::ReadFile(report);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    EXPECT_NE(lines.find("c-long.epub\",\"output\":\"" + (out / "c-long.pdf").string() + "\",\"status\":\"failed\""),
              std::string::npos)
        << lines;
}

TEST_F(CliConvert, AnInterruptedConversionLeavesNoOutput) {
    const std::string book = WriteLongBook(dir_ / "Long.epub", 60);
    for (const char* name : {"Long.pdf", "Long.jpg"}) {
        const fs::path out = dir_ / "out" / name;
        fs::create_directories(out.parent_path());
        fs::remove(test::ErrorPath(dir_));
        const int pid = test::StartCli(dir_, {"convert", book, out.string()}, scratch_.string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto reachedChapter5 = [&] {
            const fs::path err = test::ErrorPath(dir_);
            return fs::exists(err) && test::ReadFile(err).find("chapter 5 of 60") != std::string::npos;
        };
        while (!reachedChapter5() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGINT);
        const test::CliResult result = test::FinishCli(pid, dir_);
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("chapter 60 of 60"), std::string::npos) << "not interrupted in time";
        EXPECT_TRUE(fs::is_empty(out.parent_path())) << name;
    }
}

} // namespace
} // namespace qm
