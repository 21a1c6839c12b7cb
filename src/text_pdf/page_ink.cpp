/*
 * Decides whether a page draws any ink by running qpdf's content parser with InkFinder as its
 * callback. InkFinder gathers operands until each operator, then tracks a stack of graphics states
 * (transformation and clip box), the current path's bounding box, and the text matrices. Each
 * drawing operator turns what it draws into a device-space box, and that box is ink when it meets
 * the clip. Filled paths made only of rectangles and moves are not ink, and neither is text whose
 * codes all map to white space through the font's ToUnicode map. ShowsNothing counts parse
 * exceptions and new qpdf warnings as ink.
 */
#include "text_pdf/page_ink.h"

#include "text_pdf/to_unicode.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

namespace {

// An affine transformation [a b c d e f] as PDF writes it: a point (x, y) goes to (ax + cy + e, bx + dy + f).
struct Matrix {
    // Defaults to the identity, so points added through a default Matrix keep the coordinates
    // given.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This transformation followed by `then`.
    Matrix Then(const Matrix& then) const {
        // Composition in row-vector form, where a point goes through this matrix first: a scale by
        // 2 (a = d = 2) then a move by e = f = 10 gives a = d = 2, e = f = 10, so (1, 1) lands at
        // (12, 12).
        return {a * then.a + b * then.c, a * then.b + b * then.d,          c * then.a + d * then.c,
                c * then.b + d * then.d, e * then.a + f * then.c + then.e, e * then.b + f * then.d + then.f};
    }
};

// Device-space bounding box. It starts inverted (low sides at max, high sides at lowest), so it
// stays Empty until the first Add, and that first point sets all four sides.
struct Box {
    double x0 = std::numeric_limits<double>::max();
    double y0 = std::numeric_limits<double>::max();
    double x1 = std::numeric_limits<double>::lowest();
    double y1 = std::numeric_limits<double>::lowest();

    bool Empty() const { return x0 > x1 || y0 > y1; }
    // Maps (x, y) through `m` before widening, so callers pass coordinates in the space `m` maps
    // from.
    void Add(double x, double y, const Matrix& m) {
        const double px = m.a * x + m.c * y + m.e;
        const double py = m.b * x + m.d * y + m.f;
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
    }
    // Intersection; when the two do not overlap, the result has x0 > x1 or y0 > y1 and so is
    // Empty, and nothing Meets it afterwards.
    Box Meet(const Box& other) const {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
    }
    // True when the two share an area (a line of no width counts as meeting what it crosses).
    bool Meets(const Box& other) const {
        return std::max(x0, other.x0) <= std::min(x1, other.x1) && std::max(y0, other.y0) <= std::min(y1, other.y1);
    }
};

// Follows what a content stream draws, where, and within which clip, and notes whether any of it is ink.
class InkFinder final : public QPDFObjectHandle::ParserCallbacks {
public:
    // The MediaBox is the first clip, under the identity transformation. This bottom state always
    // stays, because Q never pops the last one.
    InkFinder(const Box& page, QPDFObjectHandle fonts) : fonts_(std::move(fonts)) { states_.push_back({{}, page}); }

    // qpdf hands over the operands and then their operator. Clearing the operands after each
    // operator lets each one see only its own, and once ink is found everything further is
    // skipped.
    void handleObject(QPDFObjectHandle object) override {
        if (ink) {
            return;
        }
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        Operator(object.getOperatorValue());
        operands_.clear();
    }
    void handleEOF() override {}

    // Set only by Mark and never cleared; ShowsNothing reads it once parsing ends.
    bool ink = false;

private:
    struct State {
        Matrix ctm;
        Box clip;
    };

    // A missing or non-numeric operand reads as 0, so a malformed operator still moves on rather
    // than throwing.
    double Operand(std::size_t i) {
        return i < operands_.size() && operands_[i].isNumber() ? operands_[i].getNumericValue() : 0;
    }
    Matrix OperandMatrix() { return {Operand(0), Operand(1), Operand(2), Operand(3), Operand(4), Operand(5)}; }
    State& Now() { return states_.back(); }
    // An empty box, such as a path ended with no points, never counts as ink.
    void Mark(const Box& box) { ink = ink || (!box.Empty() && box.Meets(Now().clip)); }

    void PathPoint(double x, double y) { path_.Add(x, y, Now().ctm); }

    // Ends the path: it is ink when it is stroked or is a filled shape other than boxes, and it becomes the
    // clip when W or W* came before.
    void EndPath(bool stroked, bool filled) {
        // Filling a path made only of re and m marks backgrounds, which are not ink; l or any
        // curve makes it a shape.
        if (stroked || (filled && curved_)) {
            Mark(path_);
        }
        if (clipping_) {
            // The clip only narrows, to the meeting of the old clip and the path's bounding box,
            // so a clip path that is not a box is taken as its bounds.
            Now().clip = Now().clip.Meet(path_);
        }
        path_ = {};
        curved_ = false;
        clipping_ = false;
    }

    // True when every code of the shown strings stands for white space in the current font (its ToUnicode map
    // says so): a line of no-break spaces shows nothing.
    bool ShowsOnlySpace() {
        // Without a ToUnicode map, the text cannot be told apart from space and counts as ink.
        const CodeTexts* map = FontMap();
        if (map == nullptr) {
            return false;
        }
        std::vector<std::string> strings;
        for (QPDFObjectHandle& object : operands_) {
            if (object.isString()) {
                strings.push_back(object.getStringValue());
            } else if (object.isArray()) {
                for (QPDFObjectHandle item : object.aitems()) {
                    if (item.isString()) {
                        strings.push_back(item.getStringValue());
                    }
                }
            }
        }
        for (const std::string& codes : strings) {
            for (std::size_t at = 0; at < codes.size();) {
                bool known = false;
                // At each position a one-byte code is tried first, then a two-byte one. With a map
                // of two-byte codes the single byte misses and the pair matches, advancing by 2. A
                // position that matches neither makes the text count as ink.
                for (std::size_t length = 1; length <= 2 && at + length <= codes.size() && !known; ++length) {
                    const auto found = map->find(codes.substr(at, length));
                    if (found != map->end()) {
                        if (!IsSpace(found->second)) {
                            return false;
                        }
                        known = true;
                        at += length;
                    }
                }
                if (!known) {
                    return false;
                }
            }
        }
        return true;
    }

    // Space, tab, no-break space, U+2000 to U+200B, narrow no-break space, ideographic space and
    // U+FEFF. An empty text also passes, since all_of over nothing is true.
    static bool IsSpace(const std::u16string& text) {
        return std::all_of(text.begin(), text.end(), [](char16_t c) {
            return c == u' ' || c == u'\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x3000 ||
                   c == 0xFEFF;
        });
    }

    // The current font's codes and the text each stands for, read once per font; none without a ToUnicode map.
    const CodeTexts* FontMap() {
        // Failures are cached too, as an empty optional, so each font's ToUnicode stream is read
        // at most once per page.
        const auto cached = maps_.find(fontName_);
        if (cached != maps_.end()) {
            return cached->second ? &*cached->second : nullptr;
        }
        std::optional<CodeTexts>& map = maps_[fontName_];
        // A name missing from /Font, or a page with no /Font, leaves the entry empty.
        QPDFObjectHandle font = fonts_.isDictionary() ? fonts_.getKey(fontName_) : QPDFObjectHandle::newNull();
        QPDFObjectHandle toUnicode = font.isDictionary() ? font.getKey("/ToUnicode") : QPDFObjectHandle::newNull();
        if (toUnicode.isStream()) {
            try {
                const std::shared_ptr<Buffer> data = toUnicode.getStreamData(qpdf_dl_generalized);
                map = ReadToUnicode(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
            } catch (const std::exception&) {
                // A stream that cannot be read leaves no map, so that font's text counts as ink.
                map.reset();
            }
        }
        return map ? &*map : nullptr;
    }

    void ShowText() {
        if (ShowsOnlySpace()) {
            return;
        }
        // The glyphs' reach from the origin: a font size across and up, a little down.
        Box box;
        // Glyph space to device space: the text matrix first, then the current transformation.
        const Matrix text = textMatrix_.Then(Now().ctm);
        // A size of 0 (no Tf yet, or Tf with 0) is taken as 1.
        const double size = fontSize_ == 0 ? 1 : fontSize_;
        // The corners of a box 0 to size wide and -0.3 × size to size high; at size 10 with
        // identity matrices that is (0, -3) to (10, 10). The string's real length is not used.
        box.Add(0, -0.3 * size, text);
        box.Add(size, size, text);
        box.Add(0, size, text);
        box.Add(size, -0.3 * size, text);
        Mark(box);
    }

    void NextLine(double tx, double ty) {
        // The offset is applied before the current line matrix, so Td moves from the start of the
        // current line, and the text matrix restarts there.
        lineMatrix_ = Matrix{1, 0, 0, 1, tx, ty}.Then(lineMatrix_);
        textMatrix_ = lineMatrix_;
    }

    void Operator(const std::string& op) {
        if (op == "q") {
            // Copies the whole state, clip included, so Q brings back the clip that W narrowed.
            states_.push_back(Now());
        } else if (op == "Q") {
            if (states_.size() > 1) {
                states_.pop_back();
            }
        } else if (op == "cm") {
            // The new matrix applies before the current transformation.
            Now().ctm = OperandMatrix().Then(Now().ctm);
        } else if (op == "re") {
            // Two opposite corners give the rectangle's box, and curved_ is left alone, so filling
            // a rectangle is not ink.
            PathPoint(Operand(0), Operand(1));
            PathPoint(Operand(0) + Operand(2), Operand(1) + Operand(3));
        } else if (op == "m" || op == "l") {
            PathPoint(Operand(0), Operand(1));
            curved_ = curved_ || op == "l";
        } else if (op == "c" || op == "v" || op == "y") {
            // Every operand pair is added, control points included, so the box covers the whole
            // curve.
            for (std::size_t i = 0; i + 1 < operands_.size(); i += 2) {
                PathPoint(Operand(i), Operand(i + 1));
            }
            curved_ = true;
        } else if (op == "W" || op == "W*") {
            clipping_ = true;
        } else if (op == "n") {
            EndPath(false, false);
        } else if (op == "f" || op == "F" || op == "f*") {
            EndPath(false, true);
        } else if (op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*") {
            EndPath(true, true);
        } else if (op == "sh") {
            // A shading paints the whole clip, so it is ink whenever the clip is not empty.
            Mark(Now().clip);
        } else if (op == "Do" || op == "BI") {
            // Images and forms are drawn into the unit square of the current transformation; its
            // four corners give their box.
            Box box;
            for (const auto& [x, y] : std::array<std::pair<double, double>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}) {
                box.Add(x, y, Now().ctm);
            }
            Mark(box);
        } else if (op == "BT") {
            lineMatrix_ = textMatrix_ = {};
        } else if (op == "Tf") {
            fontName_ = !operands_.empty() && operands_[0].isName() ? operands_[0].getName() : std::string();
            fontSize_ = Operand(1);
        } else if (op == "TL") {
            leading_ = Operand(0);
        } else if (op == "Td") {
            NextLine(Operand(0), Operand(1));
        } else if (op == "TD") {
            // TD also sets the leading to minus its y offset, for later T*, ' and " to use.
            leading_ = -Operand(1);
            NextLine(Operand(0), Operand(1));
        } else if (op == "Tm") {
            lineMatrix_ = textMatrix_ = OperandMatrix();
        } else if (op == "T*") {
            NextLine(0, -leading_);
        } else if (op == "Tj" || op == "TJ") {
            ShowText();
        } else if (op == "'" || op == "\"") {
            // Both move to the next line before showing; the spacing operands of " are not used.
            NextLine(0, -leading_);
            ShowText();
        }
    }

    QPDFObjectHandle fonts_;
    std::map<std::string, std::optional<CodeTexts>> maps_;
    std::string fontName_;
    std::vector<State> states_;
    std::vector<QPDFObjectHandle> operands_;
    Box path_;
    bool curved_ = false;
    bool clipping_ = false;
    Matrix textMatrix_;
    Matrix lineMatrix_;
    double fontSize_ = 0;
    double leading_ = 0;
};

} // namespace

bool ShowsNothing(QPDFPageObjectHelper& page) {
    const QPDFObjectHandle::Rectangle media = page.getMediaBox().getArrayAsRectangle();
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    // The corners are ordered with min and max because a MediaBox may list them either way round.
    InkFinder finder(Box{std::min(media.llx, media.urx), std::min(media.lly, media.ury), std::max(media.llx, media.urx),
                         std::max(media.lly, media.ury)},
                     resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull());
    QPDF* owner = page.getObjectHandle().getOwningQPDF();
    // Counting warnings beforehand singles out those that this page's content raises.
    const std::size_t warnings = owner == nullptr ? 0 : owner->numWarnings();
    try {
        page.parseContents(&finder);
    } catch (const std::exception&) {
        // Content that cannot be parsed counts as showing something.
        return false;
    }
    // qpdf reads on past what it cannot make sense of, with a warning.
    return !finder.ink && (owner == nullptr || owner->numWarnings() == warnings);
}

} // namespace qm
