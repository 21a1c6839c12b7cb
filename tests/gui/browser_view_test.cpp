#include "platform/qt/web_engine_browser.h"

#include "gui_test_main.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace qm;

namespace {

// A page of two 100-pixel bands, red over blue, and a 150-pixel tail of white.
constexpr const char* kBands = "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
                               "<body style='margin:0'><div style='height:100px;background:#ff0000'></div>"
                               "<div style='height:100px;background:#0000ff'></div>"
                               "<div style='height:150px'>Café</div></body></html>";

// An SVG document: a page without a body.
constexpr const char* kNoBody = "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'>"
                                "<rect width='50' height='50' fill='green'/></svg>";

QColor PixelAt(const ViewImage& image, int x, int y) {
    const std::uint8_t* pixel = image.Row(y) + static_cast<std::ptrdiff_t>(x) * (image.bgrx ? 4 : 3);
    return image.bgrx ? QColor(pixel[2], pixel[1], pixel[0]) : QColor(pixel[0], pixel[1], pixel[2]);
}

} // namespace

class BrowserViewTest final : public QObject {
    Q_OBJECT

    QTemporaryDir pages_;
    QWidget container_;
    WebEngineBrowser* browser_ = nullptr;
    int completed_ = 0;
    LoadOutcome last_;

    QString Page(const QString& name, const QByteArray& content) {
        QFile file(pages_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

    void Load(const QString& path, const std::string& fragment = {}) {
        const int before = completed_;
        browser_->Navigate(path.toStdString(), fragment);
        QTRY_COMPARE_WITH_TIMEOUT(completed_, before + 1, 10000);
    }

    int Number(const QString& script) { return browser_->EvaluateScript(script).toInt(); }
    // Asks the page itself, past the view's scripts, which first take back what a capture left on it.
    bool PageSays(const QString& script) {
        bool answered = false;
        bool value = false;
        browser_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& answer) {
            value = answer.toBool();
            answered = true;
        });
        return QTest::qWaitFor([&] { return answered; }, 5000) && value;
    }
    int ScrollBarWidth() { return Number("window.innerWidth - document.documentElement.clientWidth"); }

private slots:
    void initTestCase() {
        container_.resize(200, 200);
        browser_ = new WebEngineBrowser(&container_);
        browser_->SetDocumentCompleteHandler([this](const LoadOutcome& outcome) {
            last_ = outcome;
            ++completed_;
        });
        browser_->SetBookFolder(pages_.path().toStdString());
        container_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container_));
    }

    void nothingLoadedYet() {
        browser_->ApplyZoom(2.0);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, browser_->LayOut(200, 200));
    }

    void pagesWithoutCharsetAreReadAsUtf8() {
        Load(Page("plain.html", "<html><body><p id='p'>Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve</p></body></html>"));
        browser_->SetCharSet("utf-8");
        QCOMPARE(browser_->EvaluateScript("document.getElementById('p').textContent").toString(),
                 QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve"));
    }

    // A script slower than an answer usually comes is sent again while it runs; the copies answer what it
    // answered instead of running it again (a long page's text walk would run three times over).
    void slowScriptsRunOnce() {
        Load(Page("plain.html", "<html><body>slow</body></html>"));
        const QString slow = "(function () { for (var end = Date.now() + 300; Date.now() < end;) {} "
                             "return document.body.dataset.runs = (+document.body.dataset.runs || 0) + 1; })()";
        QCOMPARE(Number(slow), 1);
        QCOMPARE(Number("+document.body.dataset.runs"), 1);
        QCOMPARE(Number(slow), 2);
    }

    void zoomAndBorderGoOnTheBody() {
        Load(Page("bands.html", kBands));
        QCOMPARE(Number("document.documentElement.scrollHeight"), 350);
        browser_->ApplyZoom(2.0);
        QCOMPARE(browser_->EvaluateScript("document.body.style.zoom").toString(), QString("2"));
        QCOMPARE(Number("document.documentElement.scrollHeight"), 700);
        browser_->SetBodyBorderStyle("none");
        QCOMPARE(browser_->EvaluateScript("document.body.style.borderStyle").toString(), QString("none"));
    }

    void pageWithoutBody() {
        Load(Page("picture.svg", kNoBody));
        browser_->ApplyZoom(1.4);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, browser_->SetBodyBorderStyle("none"));
        const DocumentLayout layout = browser_->LayOut(200, 200);
        QCOMPARE(layout.kind, DocumentKind::Svg);
        QCOMPARE(layout.intrinsicWidth, 50);
        QCOMPARE(layout.intrinsicHeight, 50);
        browser_->EndCapture();
        browser_->SetViewHeight(200);
        browser_->SetViewWidth(200);
    }

    // A missing file ends its load too, so that nobody waits for it for ever, and says why; a file outside
    // the book is refused as if it were not there.
    void filesThatCannotBeShownCompleteAsFailures() {
        for (const QString& path : {pages_.filePath("missing.html"), QString("/etc/hostname")}) {
            Load(path);
            QVERIFY(!last_.loaded);
            QVERIFY(!last_.reason.empty());
        }
        Load(Page("plain.html", "<html><body>back</body></html>"));
        QVERIFY(last_.loaded);
    }

    // A link of the book names a chapter file as the book wrote it, also after the reader renamed it to .html.
    void renamedChaptersAreFoundByTheirOldNames() {
        Page("moved.html", "<html><body><p id='p'>moved</p></body></html>");
        Load(pages_.filePath("moved.xhtml"));
        QVERIFY(last_.loaded);
        QCOMPARE(browser_->EvaluateScript("document.getElementById('p').textContent").toString(), QString("moved"));
    }

    // Laid out for a capture, a page is exactly as wide as the view: its scroll bars take no room.
    void layOutHidesTheScrollBars() {
        Load(Page("tall.html", "<html><body style='margin:0'><div id='d' style='height:3000px'></div></body></html>"));
        QCOMPARE(browser_->ViewWidth(), 200);
        QCOMPARE(Number("document.getElementById('d').offsetWidth"), 200 - ScrollBarWidth());
        const DocumentLayout layout = browser_->LayOut(300, 400);
        QCOMPARE(layout.kind, DocumentKind::Page);
        QCOMPARE(layout.width, 300);
        QCOMPARE(layout.height, 3000);
        QCOMPARE(Number("document.getElementById('d').offsetWidth"), 300);
        browser_->EndCapture();
        browser_->SetViewHeight(200);
        browser_->SetViewWidth(200);
        QTRY_COMPARE(Number("document.getElementById('d').offsetWidth"), 200 - ScrollBarWidth());
    }

    // A picture shown as the document sits at its own size at the top left, not centred or shrunk.
    void bitmapsAreLaidOutAtTheirOwnSize() {
        QImage picture(260, 330, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(pages_.filePath("page.png"));
        Load(pages_.filePath("page.png"));
        const DocumentLayout layout = browser_->LayOut(260, 331);
        QCOMPARE(layout.kind, DocumentKind::Bitmap);
        QCOMPARE(layout.intrinsicWidth, 260);
        QCOMPARE(layout.intrinsicHeight, 330);
        const ViewImage image = browser_->CaptureView(0);
        QCOMPARE(PixelAt(image, 0, 0), QColor(Qt::red));
        QCOMPARE(PixelAt(image, 259, 329), QColor(Qt::red));
        browser_->EndCapture();
        browser_->SetViewHeight(200);
        browser_->SetViewWidth(200);
    }

    // A page of fixed layout is laid out at the size it declares and scaled whole into the view, again when the
    // view changes size; a capture lays it out unscaled.
    void fixedLayoutPagesAreFittedToTheView() {
        Load(Page("fixed.html", "<html><head><meta name='viewport' content='width=400, height=200'></head>"
                                "<body style='margin:0'><div style='width:100vw;height:100vh'></div></body></html>"));
        const QString rootWidth = "document.documentElement.getBoundingClientRect().width";
        const QString rootHeight = "document.documentElement.getBoundingClientRect().height";
        browser_->FitPage(1.0);
        QCOMPARE(Number(rootWidth), 200);
        QCOMPARE(Number(rootHeight), 100);
        QCOMPARE(Number("document.getElementById('qm-fit-style') ? 1 : 0"), 1);
        browser_->SetViewWidth(300);
        QTRY_COMPARE(Number(rootWidth), 300);
        browser_->FitPage(2.0);
        QCOMPARE(Number(rootWidth), 600);
        const DocumentLayout layout = browser_->LayOut(400, 200);
        QCOMPARE(layout.declaredWidth, 400);
        QCOMPARE(layout.declaredHeight, 200);
        QCOMPARE(Number(rootWidth), 400);
        browser_->EndCapture();
        browser_->SetViewHeight(200);
        browser_->SetViewWidth(200);
    }

    // The text layer's words stand on the boxes the engine gives each word, also where the walk places a
    // line's words from their measured widths: justified lines, an indented first line, words broken at a hyphen
    // or dash, inline emphasis, a raised first letter, numerals in old style, ragged lines in another font, and
    // a run of vertical writing cut into its lines, and a justified paragraph of Arabic, right to left. Text
    // hidden or under an element not shown has no words; text of an element without a box of its own, or after
    // a word of characters of no width, has its words.
    void textLayoutPlacesEachWordOnItsOwnBox() {
        Load(Page("words.html",
                  "<html><head><meta charset='utf-8'><style>body{margin:0;font:16px serif}"
                  "p{text-align:justify;margin:0 0 8px;line-height:1.1}.indent{text-indent:2em}"
                  ".num{font-variant-numeric:oldstyle-nums}.cap::first-letter{font-size:300%;float:left}"
                  ".sans{font-family:sans-serif;text-align:left}.first::first-line{font-size:125%}</style></head><body>"
                  "<p class='indent'>Call me Ishmael. Some years ago\u2014never mind how long precisely\u2014having "
                  "little or no money in my purse, and nothing particular to interest me on shore, I thought I would "
                  "sail about a little and see the watery part of the world. It is a way I have of driving off the "
                  "spleen, and regulating the circulation.</p><p class='num'>Whenever I find myself growing grim "
                  "about the mouth; in 1851 a <em>thirty-five-year-old</em> well-to-do sleep-walking "
                  "man-of-war's-man fell over the forecastle-head, and the long-boat's crew-members held on.</p>"
                  "<p class='cap'>There now is your insular city of the Manhattoes, belted round by wharves as "
                  "Indian isles by coral reefs\u2014commerce surrounds it with her surf.</p><p class='sans'>Right and "
                  "left, the streets take you waterward. Its extreme downtown is the battery, where that noble mole "
                  "is washed by waves, and cooled by breezes.</p><p class='first'>Circumambulate the city of a dreamy "
                  "Sabbath afternoon. Go from Corlears Hook to Coenties Slip, and from thence, by "
                  "Whitehallnorthwardandthenoverthewharves, northward. What do you see? Posted like silent "
                  "sentinels all around the town, stand thousands upon thousands of mortal men fixed in reveries.</p>"
                  "<p style='writing-mode:vertical-rl;height:120px'>"
                  "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。</p><p dir='rtl'>"
                  "هذا نص عربي طويل يمتد على عدة أسطر في الفقرة لكي نختبر وضع الكلمات من اليمين إلى اليسار في كل سطر "
                  "من أسطر الصفحة.</p><p dir='rtl' style='text-align:start'>وفي عام 2020 نشرت منظمة الصحة العالمية "
                  "(World Health Organization) تقريرا عن مرض COVID-19 في أكثر من 190 دولة حول العالم كله.</p>"
                  "<p style='text-align:start'>A line of the sailors' songs, שיר הים הגדול, was sung in Hebrew on "
                  "the deck by the whole crew of the ship that night.</p><div style='display:none'><p>Folded away "
                  "and never drawn at all.</p></div><p style='display:contents'>Drawn here though its own paragraph "
                  "has no box.</p><p style='visibility:hidden'>Keeping its room but never seen.</p><p>\u200b Marked "
                  "here<span style='display:none'>not shown</span></p></body></html>"));
        // Laid out as a conversion lays a page out: 300 pixels wide, without scroll bars.
        browser_->LayOut(300, 600);
        // Every word's boxes, asked of the engine word by word, and the characters on each: a word's boxes on one
        // line (a raised first letter and the rest; a column in vertical writing) make one, and lines set tighter
        // than their letters are still lines of their own.
        const QStringList expected = browser_
                                         ->EvaluateScript(R"js((function () {
            var out = [], r = document.createRange(), walker = document.createTreeWalker(document.body,
                NodeFilter.SHOW_TEXT), node, m;
            function sameLine(b, x, vertical) {
                return vertical ? Math.min(b.r, x.r) - Math.max(b.l, x.l) > Math.min(b.r - b.l, x.r - x.l) / 2
                                : Math.min(b.b, x.b) - Math.max(b.t, x.t) > Math.min(b.b - b.t, x.b - x.t) / 2;
            }
            function boxes(start, end, vertical) {
                r.setStart(node, start);
                r.setEnd(node, end);
                var rs = r.getClientRects(), merged = [];
                for (var i = 0; i < rs.length; ++i) {
                    var x = {l: rs[i].left, t: rs[i].top, r: rs[i].right, b: rs[i].bottom, text: ''};
                    var b = merged[merged.length - 1];
                    if (!(x.r > x.l && x.b > x.t)) {
                        continue;
                    }
                    if (b && sameLine(b, x, vertical)) {
                        b.l = Math.min(b.l, x.l); b.t = Math.min(b.t, x.t);
                        b.r = Math.max(b.r, x.r); b.b = Math.max(b.b, x.b);
                    } else {
                        merged.push(x);
                    }
                }
                return merged;
            }
            while ((node = walker.nextNode())) {
                var style = getComputedStyle(node.parentElement), vertical = /^vertical/.test(style.writingMode);
                var re = /\S+/g;
                while (style.visibility === 'visible' && (m = re.exec(node.data))) {
                    var lines = boxes(m.index, m.index + m[0].length, vertical), line = 0;
                    if (!lines.length) {
                        continue;
                    }
                    for (var c = m.index; c < m.index + m[0].length; ++c) {
                        var at = boxes(c, c + 1, vertical)[0];
                        if (at && line + 1 < lines.length && !sameLine(lines[line], at, vertical)) {
                            ++line;
                        }
                        lines[line].text += node.data[c];
                    }
                    lines.forEach(function (b) {
                        out.push([b.l + scrollX, b.t + scrollY, b.r - b.l, b.b - b.t, b.text].join(' '));
                    });
                }
            }
            return out;
        })())js")
                                         .toStringList();
        // The words' boxes and the widths measured to place them.
        struct Walk {
            QStringList placed;
            KnownWordWidths measured;
            int measures = 0;
        };
        auto walk = [this](const KnownWordWidths& known) {
            Walk result;
            for (const QString& line : QString::fromStdString(browser_->TextLayout(known)).split('\n')) {
                const QStringList fields = line.split('\t');
                if (fields.size() == 7 && fields[0] == "W") {
                    result.placed << (fields.mid(1, 4) << fields[6]).join(' ');
                } else if (fields.size() == 4 && fields[0] == "M") {
                    result.measured[fields[1].toStdString()].emplace_back(fields[3].toStdString(),
                                                                          fields[2].toDouble());
                    ++result.measures;
                }
            }
            return result;
        };
        const Walk first = walk({});
        const QStringList& placed = first.placed;
        // Text under an element not shown, or hidden, has no words; text directly in a box-less element has.
        const QString words = placed.join('\n');
        QVERIFY(words.contains(" Drawn") && words.contains(" box.") && words.contains(" Marked"));
        QVERIFY(!words.contains(" Folded") && !words.contains(" drawn") && !words.contains(" seen.") &&
                !words.contains(" shown"));
        QCOMPARE(placed.size(), expected.size());
        for (qsizetype k = 0; k < placed.size(); ++k) {
            const QStringList got = placed[k].split(' ');
            const QStringList want = expected[k].split(' ');
            QCOMPARE(got[4], want[4]);
            for (int f = 0; f < 4; ++f) {
                QVERIFY2(std::abs(got[f].toDouble() - want[f].toDouble()) <= 0.5,
                         qPrintable(QString("box %1: %2, the engine's %3").arg(k).arg(placed[k], expected[k])));
            }
        }
        // Given the widths it measured, the page places the same boxes measuring only each font's probe; given
        // widths whose probe its fonts measure otherwise (another font under the same name), it measures again.
        QVERIFY(first.measures > 2 * static_cast<int>(first.measured.size()));
        const Walk again = walk(first.measured);
        QCOMPARE(again.placed, placed);
        QCOMPARE(again.measures, static_cast<int>(first.measured.size()));
        KnownWordWidths wrong = first.measured;
        for (auto& [font, words] : wrong) {
            for (auto& [word, width] : words) {
                width += 1;
            }
        }
        const Walk other = walk(wrong);
        QCOMPARE(other.placed, placed);
        QCOMPARE(other.measures, first.measures);
        browser_->EndCapture();
        browser_->SetViewHeight(200);
        browser_->SetViewWidth(200);
    }

    // Anchors: where they begin, and a jump to one within the page shown completes as a load does.
    void anchors() {
        const QString page = Page("anchored.html", "<html><body style='margin:0'><div style='height:500px'></div>"
                                                   "<h2 id='two' style='margin:0'>Two</h2><div style='height:900px'>"
                                                   "</div><a name='three'>Three</a></body></html>");
        Load(page);
        const std::vector<int> tops = browser_->AnchorTops({"two", "three", "none"});
        QCOMPARE(tops[0], 500);
        QVERIFY(tops[1] > 1400);
        QCOMPARE(tops[2], -1);
        Load(page, "two");
        QTRY_COMPARE_WITH_TIMEOUT(Number("window.scrollY"), 500, 5000);
        QVERIFY(last_.loaded);
    }

    void aSupersededLoadDoesNotComplete() {
        const QString first = Page("first.html", "<html><body><p>first</p></body></html>");
        const QString second = Page("second.html", "<html><body><p>second</p></body></html>");
        const int before = completed_;
        browser_->Navigate(first.toStdString());
        browser_->Navigate(second.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(completed_ > before, 10000);
        QTest::qWait(300);
        QCOMPARE(completed_, before + 1);
        QCOMPARE(browser_->url().toLocalFile(), second);
    }

    // Captures show a frame drawn after the call, at the view's whole size, and the view may be larger than its
    // container.
    void captureFollowsScrollAndSize() {
        Load(Page("bands.html", kBands));
        ViewImage image = browser_->CaptureView(0);
        QCOMPARE(image.width, 200);
        QCOMPARE(image.height, 200);
        QCOMPARE(PixelAt(image, 10, 50), QColor(Qt::red));
        QCOMPARE(PixelAt(image, 10, 150), QColor(Qt::blue));

        image = browser_->CaptureView(100);
        QCOMPARE(image.scrollY, 100);
        QCOMPARE(PixelAt(image, 10, 50), QColor(Qt::blue));
        QCOMPARE(browser_->ScrollTo(0, 1000).y, 150);
        browser_->ScrollTo(0, 0);

        browser_->SetViewHeight(360);
        container_.resize(220, 220);
        QCOMPARE(browser_->ViewHeight(), 360);
        image = browser_->CaptureView(0);
        QCOMPARE(image.height, 360);
        QCOMPARE(PixelAt(image, 10, 150), QColor(Qt::blue));
        QCOMPARE(PixelAt(image, 10, 300), QColor(Qt::white));
        browser_->EndCapture();
        QCOMPARE(browser_->EvaluateScript("document.getElementById('qm-capture-sentinel') === null").toBool(), true);
        // A page left as it is after a capture gets back to itself once the program waits for events.
        browser_->CaptureView(0);
        browser_->EndCapture();
        QTRY_VERIFY(PageSays("document.getElementById('qm-capture-sentinel') === null"));

        // Back at the container's size, the view follows the container again.
        browser_->SetViewHeight(220);
        browser_->SetViewWidth(220);
        container_.resize(240, 230);
        QCOMPARE(browser_->ViewWidth(), 240);
        QCOMPARE(browser_->ViewHeight(), 230);
    }

    // A renewed view has a fresh page in a fresh process, which shows the next document.
    void renewedViewShowsTheNextDocument() {
        const qint64 before = browser_->page()->renderProcessPid();
        browser_->Renew();
        Load(Page("after.html", "<html><body><p id='p'>after</p></body></html>"));
        QVERIFY(last_.loaded);
        QCOMPARE(browser_->EvaluateScript("document.getElementById('p').textContent").toString(), QString("after"));
        QVERIFY(browser_->page()->renderProcessPid() != before);
    }

    void hiddenViewCannotBeCaptured() {
        container_.hide();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, browser_->CaptureView(0));
        container_.show();
    }
};

QM_GUI_TEST_MAIN(BrowserViewTest)
#include "browser_view_test.moc"
