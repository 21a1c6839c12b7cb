#include "text_pdf/text_layer.h"

#include "text_pdf/glyphless_font.h"
#include "text_pdf/outline_tree.h"
#include "text_pdf/to_unicode.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <stdexcept>
#include <string_view>

namespace qm {

namespace {

constexpr std::string_view kFontName = "/Fq";
// Each glyph of the font is half an em wide; a fifth of the em lies below the baseline.
constexpr double kGlyphAdvance = 0.5;
constexpr double kDescent = 0.2;

// `value` with at most two decimals: "12.5" for 12.50, "3" for 3.00, "0" for -0.00.
void AppendNumber(std::string& out, double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    while (text.back() == '0') {
        text.remove_suffix(1);
    }
    if (text.back() == '.') {
        text.remove_suffix(1);
    }
    if (text == "-0") {
        text = "0";
    }
    out += text;
}

std::string Number(double value) {
    std::string text;
    AppendNumber(text, value);
    return text;
}

// The characters of UTF-8 text into `points`; a byte that starts no character stands for U+FFFD.
void DecodeUtf8(std::string_view text, std::u32string& points) {
    points.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            points.push_back(lead);
            ++i;
            continue;
        }
        const int length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        char32_t point = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool whole = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            whole = (next >> 6) == 2;
            point = (point << 6) | (next & 0x3F);
        }
        if (!whole || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
}

std::u32string CodePoints(std::string_view text) {
    std::u32string points;
    DecodeUtf8(text, points);
    return points;
}

void AppendHex16(std::string& out, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char hex[4] = {kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF],
                         kDigits[value & 0xF]};
    out.append(hex, 4);
}

// The character as UTF-16 code units.
std::u16string Utf16(char32_t point) {
    if (point < 0x10000) {
        return {static_cast<char16_t>(point)};
    }
    const char32_t offset = point - 0x10000;
    return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

// Gives each character of the layer a code of the font (1, 2, 3... in the order they first come), and the map
// that turns the codes back into the characters.
class CharacterCodes {
public:
    // Appends the characters' codes in hexadecimal.
    void Append(std::string& hex, const std::u32string& points) {
        for (const char32_t point : points) {
            std::uint16_t& code = point < kPlane ? plane_[point] : beyond_[point];
            if (code == 0) {
                if (order_.size() >= 0xFFFE) {
                    continue; // two-byte codes are all taken; the character stays out of the layer
                }
                order_.push_back(point);
                code = static_cast<std::uint16_t>(order_.size());
            }
            AppendHex16(hex, code);
        }
    }

    std::size_t Count() const { return order_.size(); }

    std::string ToUnicode() const {
        CodeTexts texts;
        for (std::size_t n = 0; n < order_.size(); ++n) {
            const auto code = static_cast<std::uint16_t>(n + 1);
            texts.emplace(std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}, Utf16(order_[n]));
        }
        return WriteToUnicode(texts);
    }

private:
    // Codes of the Basic Multilingual Plane by character, the rest (rare) in a map; 0 where none is given yet.
    static constexpr char32_t kPlane = 0x10000;
    std::vector<std::uint16_t> plane_ = std::vector<std::uint16_t>(kPlane, 0);
    std::map<char32_t, std::uint16_t> beyond_;
    std::u32string order_;
};

// A word of a right-to-left script (Hebrew, Arabic, Syriac, Thaana, N'Ko...), with no Latin letter in it.
bool RightToLeft(const std::u32string& points) {
    bool rightToLeft = false;
    for (const char32_t point : points) {
        if ((point >= 'A' && point <= 'Z') || (point >= 'a' && point <= 'z')) {
            return false;
        }
        rightToLeft = rightToLeft || (point >= 0x0590 && point <= 0x08FF) || (point >= 0xFB1D && point <= 0xFDFF) ||
                      (point >= 0xFE70 && point <= 0xFEFF) || (point >= 0x10800 && point <= 0x10FFF) ||
                      (point >= 0x1E800 && point <= 0x1EFFF);
    }
    return rightToLeft;
}

// Whether a word has a place in the layer: some text, in a box with an area.
bool Drawn(const PlacedWord& word) {
    return !word.text.empty() && word.width > 0 && word.height > 0;
}

// The text of a page's layer: the operators that lay each word over its box, the page `pageHeight` points
// tall. A word's characters fill its box along its line (the font's glyphs scaled across), as tall as the box
// across it; the font is set again only where the size changes (a line's words share it).
class LayerText {
public:
    LayerText(CharacterCodes& codes, double pageHeight) : codes_(codes), pageHeight_(pageHeight) {}

    void Add(const PlacedWord& word) {
        if (!Drawn(word)) {
            return;
        }
        DecodeUtf8(word.text, points_);
        if (RightToLeft(points_)) {
            // Text extractors read a line by where its glyphs stand and turn right-to-left runs back into their
            // logical order, as they are for type set in any PDF: the glyphs stand in the order they are seen.
            std::reverse(points_.begin(), points_.end());
        }
        const double along = word.vertical ? word.height : word.width;
        const double size = word.vertical ? word.width : word.height;
        const double scale = 100 * along / (static_cast<double>(points_.size()) * kGlyphAdvance * size);
        sizeText_.clear();
        AppendNumber(sizeText_, size);
        if (sizeText_ != fontSize_) {
            fontSize_ = sizeText_;
            text_ += kFontName;
            text_ += ' ';
            text_ += sizeText_;
            text_ += " Tf ";
        }
        AppendNumber(text_, scale);
        // The font's ascent and descent span the box across its line: across the page the baseline is a fifth
        // of the box above its foot; down the page (vertical writing) the glyphs' tops face right, the baseline
        // a fifth of the box from its left, and the line runs down from the box's top.
        const double descent = kDescent * size;
        if (word.vertical) {
            text_ += " Tz 0 -1 1 0 ";
            AppendNumber(text_, word.x + descent);
            text_ += ' ';
            AppendNumber(text_, pageHeight_ - word.y);
        } else {
            text_ += " Tz 1 0 0 1 ";
            AppendNumber(text_, word.x);
            text_ += ' ';
            AppendNumber(text_, pageHeight_ - word.y - word.height + descent);
        }
        text_ += " Tm <";
        codes_.Append(text_, points_);
        text_ += "> Tj\n";
    }

    const std::string& Text() const { return text_; }

private:
    CharacterCodes& codes_;
    double pageHeight_;
    std::string text_;
    std::u32string points_;
    std::string sizeText_;
    std::string fontSize_;
};

std::string Reference(std::uint64_t object) {
    return std::to_string(object) + " 0 R";
}

// A stream object's body: its dictionary's `entries` and `data`, compressed.
std::string Stream(const std::string& entries, const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string compressed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_SPEED) != Z_OK) {
        throw std::bad_alloc();
    }
    compressed.resize(size);
    return "<< " + entries + (entries.empty() ? "" : " ") + "/Filter /FlateDecode /Length " + std::to_string(size) +
           " >>\r\nstream\r\n" + compressed + "\r\nendstream";
}

// Bytes as a PDF string: printable ASCII as it is, the rest escaped.
std::string LiteralString(std::string_view bytes) {
    std::string literal = "(";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (byte == '(' || byte == ')' || byte == '\\') {
            literal += '\\';
            literal += byte;
        } else if (value < 0x20 || value > 0x7E) {
            static constexpr char kOctal[] = "01234567";
            literal += {'\\', kOctal[value >> 6], kOctal[(value >> 3) & 7], kOctal[value & 7]};
        } else {
            literal += byte;
        }
    }
    return literal + ")";
}

// UTF-8 text as a PDF text string: ASCII as it is, anything else as UTF-16BE after its byte order mark.
std::string TextString(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) {
        return LiteralString(text);
    }
    std::string hex = "<FEFF";
    for (const char32_t point : CodePoints(text)) {
        for (const char16_t unit : Utf16(point)) {
            AppendHex16(hex, unit);
        }
    }
    return hex + ">";
}

// Where a link or bookmark leads: the whole page, or the point `top` points below the top of the page
// `height` points tall (a distance beyond the page's height points at its bottom).
std::string Destination(std::size_t page, double height, double top) {
    if (top < 0) {
        return "[ " + Reference(PageObject(page)) + " /Fit ]";
    }
    return "[ " + Reference(PageObject(page)) + " /XYZ 0 " + Number(std::max(0.0, height - top)) + " null ]";
}

// The objects added after the pictures' own, numbered on from `first`; an object may be numbered before its
// body is known.
class AddedObjects {
public:
    explicit AddedObjects(std::uint64_t first) : first_(first) {}

    std::uint64_t Add(std::string body = {}) {
        objects_.push_back(std::move(body));
        return first_ + objects_.size() - 1;
    }
    void Set(std::uint64_t object, std::string body) { objects_[object - first_] = std::move(body); }
    std::size_t Count() const { return objects_.size(); }
    std::vector<std::string> Take() { return std::move(objects_); }

private:
    std::uint64_t first_;
    std::vector<std::string> objects_;
};

// A link annotation of page `page`, of pages `pageHeights` points tall.
std::string LinkAnnotation(const LayerLink& link, std::size_t page, const std::vector<double>& pageHeights) {
    const double pageHeight = pageHeights[page];
    std::string annotation = "<< /Type /Annot /Subtype /Link /Rect [ " + Number(link.x) + " " +
                             Number(pageHeight - link.y - link.height) + " " + Number(link.x + link.width) + " " +
                             Number(pageHeight - link.y) + " ] /Border [ 0 0 0 ] ";
    if (link.page >= 0) {
        const auto target = static_cast<std::size_t>(link.page);
        return annotation + "/Dest " + Destination(target, pageHeights[target], link.top) + " >>";
    }
    return annotation + "/A << /S /URI /URI " + LiteralString(link.uri) + " >> >>";
}

// The numbers of the glyph-less font's objects: the font and the parts it is made of.
struct FontObjects {
    std::uint64_t font = 0;
    std::uint64_t file = 0;
    std::uint64_t descriptor = 0;
    std::uint64_t glyphMap = 0;
    std::uint64_t cidFont = 0;
    std::uint64_t toUnicode = 0;
};

// The glyph-less font as a Type 0 font with two-byte codes (Identity-H): every code drawn by the font's second
// glyph, and turned back into its character by `codes`' map.
void SetFont(AddedObjects& objects, const FontObjects& numbers, const CharacterCodes& codes) {
    const std::string program = GlyphlessTrueTypeFont();
    objects.Set(numbers.file, Stream("/Length1 " + std::to_string(program.size()), program));
    objects.Set(numbers.descriptor,
                "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [ 0 -200 500 800 ] "
                "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 800 /StemV 80 /FontFile2 " +
                    Reference(numbers.file) + " >>");
    std::string glyphs;
    for (std::size_t code = 0; code <= codes.Count(); ++code) {
        glyphs += code == 0 ? std::string("\0\0", 2) : std::string("\0\1", 2);
    }
    objects.Set(numbers.glyphMap, Stream("", glyphs));
    objects.Set(numbers.cidFont,
                "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                    Reference(numbers.descriptor) + " /DW 500 /CIDToGIDMap " + Reference(numbers.glyphMap) + " >>");
    objects.Set(numbers.toUnicode, Stream("", codes.ToUnicode()));
    objects.Set(numbers.font, "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H "
                              "/DescendantFonts [ " +
                                  Reference(numbers.cidFont) + " ] /ToUnicode " + Reference(numbers.toUnicode) + " >>");
}

// The pages' text and the font that draws it, into the objects numbered for them (`contents[k]` page k's
// content stream, 0 for a page without words): the characters get their codes page after page, and the font
// maps the codes they got.
std::vector<std::string> SetLayerObjects(AddedObjects objects, const std::vector<double>& pageHeights,
                                         const std::vector<PageLayer>& layers,
                                         const std::vector<std::uint64_t>& contents, const FontObjects& font) {
    CharacterCodes codes;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        if (contents[n] == 0) {
            continue;
        }
        LayerText text(codes, pageHeights[n]);
        for (const PlacedWord& word : layers[n].words) {
            text.Add(word);
        }
        objects.Set(contents[n], Stream("", "q\nBT\n3 Tr\n" + text.Text() + "ET\nQ\n"));
    }
    if (font.font != 0) {
        SetFont(objects, font, codes);
    }
    return objects.Take();
}

// The bookmarks, as the outline's root object. Only the top level is shown, so by the PDF reference's rule the
// root counts the top-level items and every parent the negative number of its children.
std::uint64_t AddOutline(AddedObjects& objects, const std::vector<PlacedOutlineEntry>& outline,
                         const std::vector<double>& pageHeights) {
    const std::vector<OutlineNode> tree = OutlineTree(outline);
    std::vector<std::uint64_t> numbers;
    for (std::size_t n = 0; n < tree.size(); ++n) {
        numbers.push_back(objects.Add());
    }
    auto number = [&numbers](int node) { return numbers[static_cast<std::size_t>(node)]; };
    for (std::size_t n = 0; n < tree.size(); ++n) {
        std::string item = "<< ";
        if (n == 0) {
            item += "/Type /Outlines ";
        } else {
            const PlacedOutlineEntry& entry = outline[n - 1];
            const auto page = static_cast<std::size_t>(entry.page);
            item += "/Title " + TextString(entry.title) + " /Dest " + Destination(page, pageHeights[page], entry.top) +
                    " /Parent " + Reference(number(tree[n].parent)) + " ";
            if (tree[n].previous >= 0) {
                item += "/Prev " + Reference(number(tree[n].previous)) + " ";
            }
            if (tree[n].next >= 0) {
                item += "/Next " + Reference(number(tree[n].next)) + " ";
            }
        }
        const std::vector<int>& children = tree[n].children;
        if (!children.empty()) {
            const auto count = static_cast<long>(children.size());
            item += "/First " + Reference(number(children.front())) + " /Last " + Reference(number(children.back())) +
                    " /Count " + std::to_string(n == 0 ? count : -count) + " ";
        }
        objects.Set(numbers[n], item + ">>");
    }
    return numbers.front();
}

void CheckPage(int page, std::size_t pageCount, const std::string& what) {
    if (page < 0 || static_cast<std::size_t>(page) >= pageCount) {
        throw std::invalid_argument(what + " leads to page " + std::to_string(page) + " (counted from 0) of " +
                                    std::to_string(pageCount));
    }
}

} // namespace

PdfAdditions TextLayerAdditions(const std::vector<double>& pageHeights, std::vector<PageLayer> layers,
                                const std::vector<PlacedOutlineEntry>& outline, const DocumentInfo& info) {
    if (layers.size() > pageHeights.size()) {
        throw std::invalid_argument(std::to_string(layers.size()) + " text layers for " +
                                    std::to_string(pageHeights.size()) + " pages");
    }
    for (const PageLayer& layer : layers) {
        for (const LayerLink& link : layer.links) {
            if (link.page >= 0) {
                CheckPage(link.page, pageHeights.size(), "A link");
            }
        }
    }
    for (const PlacedOutlineEntry& entry : outline) {
        CheckPage(entry.page, pageHeights.size(), "Bookmark \"" + entry.title + "\"");
    }

    PdfAdditions additions;
    additions.header = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    // Every object is numbered here; the pages' text and the font, most of the work, are made on a thread of
    // their own while the pictures are written.
    AddedObjects objects(FirstAddedObject(pageHeights.size()));
    FontObjects font;
    std::vector<std::uint64_t> contents(layers.size(), 0);
    for (std::size_t n = 0; n < layers.size(); ++n) {
        PageAdditions& page = additions.pages.emplace_back();
        if (std::any_of(layers[n].words.begin(), layers[n].words.end(), Drawn)) {
            font.font = font.font != 0 ? font.font : objects.Add();
            page.contents = contents[n] = objects.Add();
            page.resources = "/Font << " + std::string(kFontName) + " " + Reference(font.font) + " >>";
        }
        if (!layers[n].links.empty()) {
            page.entries = "/Annots [ ";
            for (const LayerLink& link : layers[n].links) {
                page.entries += Reference(objects.Add(LinkAnnotation(link, n, pageHeights))) + " ";
            }
            page.entries += "]";
        }
    }
    if (font.font != 0) {
        font.file = objects.Add();
        font.descriptor = objects.Add();
        font.glyphMap = objects.Add();
        font.cidFont = objects.Add();
        font.toUnicode = objects.Add();
    }

    additions.catalog = "/PageLabels << /Nums [ 0 << /S /D >> ] >>";
    if (!outline.empty()) {
        additions.catalog += "\r\n/Outlines " + Reference(AddOutline(objects, outline, pageHeights));
    }
    if (!info.language.empty()) {
        additions.catalog += "\r\n/Lang " + TextString(info.language);
    }
    if (!info.title.empty()) {
        // Viewers show the title instead of the file's name only when asked.
        additions.catalog += "\r\n/ViewerPreferences << /DisplayDocTitle true >>";
    }
    std::string fields;
    for (const auto& [key, value] : {std::pair<std::string_view, const std::string*>{"/Title", &info.title},
                                     {"/Author", &info.author},
                                     {"/Producer", &info.producer}}) {
        if (!value->empty()) {
            fields += std::string(key) + " " + TextString(*value) + " ";
        }
    }
    additions.trailer = "/Info " + Reference(objects.Add("<< " + fields + ">>"));
    additions.objectCount = objects.Count();
    additions.objects = std::async(std::launch::async, SetLayerObjects, std::move(objects), pageHeights,
                                   std::move(layers), std::move(contents), font)
                            .share();
    return additions;
}

} // namespace qm
