#include "text_pdf/text_layer.h"

#include "files/fd_io.h"
#include "text_pdf/glyphless_font.h"
#include "text_pdf/pdf_finish.h"
#include "text_pdf/to_unicode.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>

namespace qm {

namespace {

constexpr std::string_view kFontName = "/Fq";
// Each glyph of the font is half an em wide; a fifth of the em lies below the baseline.
constexpr double kGlyphAdvance = 0.5;
constexpr double kDescent = 0.2;

std::string Number(double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    // "12.50" as "12.5", "3.00" as "3", "-0.00" as "0".
    while (text.back() == '0') {
        text.remove_suffix(1);
    }
    if (text.back() == '.') {
        text.remove_suffix(1);
    }
    return text == "-0" ? "0" : std::string(text);
}

// The characters of UTF-8 text; a byte that starts no character stands for U+FFFD.
std::u32string CodePoints(std::string_view text) {
    std::u32string points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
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
    return points;
}

std::string Hex16(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex(4, '0');
    for (int k = 3; k >= 0; --k) {
        hex[static_cast<std::size_t>(k)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return hex;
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
    std::string Codes(const std::u32string& points) {
        std::string hex;
        for (const char32_t point : points) {
            auto found = codes_.find(point);
            if (found == codes_.end()) {
                if (order_.size() >= 0xFFFE) {
                    continue; // two-byte codes are all taken; the character stays out of the layer
                }
                order_.push_back(point);
                found = codes_.emplace(point, static_cast<std::uint16_t>(order_.size())).first;
            }
            hex += Hex16(found->second);
        }
        return hex;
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
    std::map<char32_t, std::uint16_t> codes_;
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

// The text operators that lay `word` over its box, the page `pageHeight` points tall: the word's characters
// fill the box along its line (the font's glyphs scaled across), as tall as the box across it.
std::string WordText(const PlacedWord& word, double pageHeight, CharacterCodes& codes) {
    std::u32string points = CodePoints(word.text);
    if (RightToLeft(points)) {
        // Text extractors read a line by where its glyphs stand and turn right-to-left runs back into their
        // logical order, as they are for type set in any PDF: the glyphs stand in the order they are seen.
        std::reverse(points.begin(), points.end());
    }
    if (points.empty() || word.width <= 0 || word.height <= 0) {
        return {};
    }
    const double along = word.vertical ? word.height : word.width;
    const double size = word.vertical ? word.width : word.height;
    const double scale = 100 * along / (static_cast<double>(points.size()) * kGlyphAdvance * size);
    // The font's ascent and descent span the box across its line: across the page the baseline is a fifth of
    // the box above its foot; down the page (vertical writing) the glyphs' tops face right, the baseline a fifth
    // of the box from its left, and the line runs down from the box's top.
    const double descent = kDescent * size;
    const std::string matrix =
        word.vertical ? "0 -1 1 0 " + Number(word.x + descent) + " " + Number(pageHeight - word.y)
                      : "1 0 0 1 " + Number(word.x) + " " + Number(pageHeight - word.y - word.height + descent);
    return std::string(kFontName) + " " + Number(size) + " Tf " + Number(scale) + " Tz " + matrix + " Tm <" +
           codes.Codes(points) + "> Tj\n";
}

QPDFObjectHandle Name(std::string_view name) {
    return QPDFObjectHandle::newName(std::string(name));
}

QPDFObjectHandle Rectangle(double left, double bottom, double right, double top) {
    return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
        QPDFObjectHandle::newReal(left, 2, true), QPDFObjectHandle::newReal(bottom, 2, true),
        QPDFObjectHandle::newReal(right, 2, true), QPDFObjectHandle::newReal(top, 2, true)});
}

QPDFObjectHandle LinkAnnotation(QPDF& pdf, const LayerLink& link, double pageHeight,
                                const std::vector<QPDFPageObjectHelper>& pages) {
    QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
    annotation.replaceKey("/Type", Name("/Annot"));
    annotation.replaceKey("/Subtype", Name("/Link"));
    annotation.replaceKey(
        "/Rect", Rectangle(link.x, pageHeight - link.y - link.height, link.x + link.width, pageHeight - link.y));
    annotation.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
    if (link.page >= 0) {
        annotation.replaceKey("/Dest", Destination(pages[static_cast<std::size_t>(link.page)], link.top));
    } else {
        QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", Name("/URI"));
        action.replaceKey("/URI", QPDFObjectHandle::newString(link.uri));
        annotation.replaceKey("/A", action);
    }
    return pdf.makeIndirectObject(annotation);
}

// The glyph-less font as a Type 0 font with two-byte codes (Identity-H): every code drawn by the font's second
// glyph, and turned back into its character by `codes`' map.
void FillFont(QPDF& pdf, QPDFObjectHandle font, const CharacterCodes& codes) {
    QPDFObjectHandle program = QPDFObjectHandle::newStream(&pdf, GlyphlessTrueTypeFont());
    QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 -200 500 800] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 800 /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", program);
    std::string glyphs;
    for (std::size_t code = 0; code <= codes.Count(); ++code) {
        glyphs += code == 0 ? std::string("\0\0", 2) : std::string("\0\1", 2);
    }
    QPDFObjectHandle cidFont = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>"));
    cidFont.replaceKey("/FontDescriptor", descriptor);
    cidFont.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newStream(&pdf, glyphs));
    font.replaceKey("/Type", Name("/Font"));
    font.replaceKey("/Subtype", Name("/Type0"));
    font.replaceKey("/BaseFont", Name("/GlyphLessFont"));
    font.replaceKey("/Encoding", Name("/Identity-H"));
    font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{cidFont}));
    font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, codes.ToUnicode()));
}

void AddFontResource(QPDFPageObjectHelper& page, QPDFObjectHandle font) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) {
        fonts = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
    }
    fonts.replaceKey(std::string(kFontName), font);
    QPDFObjectHandle procedures = resources.getKey("/ProcSet");
    if (procedures.isArray()) {
        procedures.appendItem(Name("/Text"));
    }
}

double PageHeight(QPDFPageObjectHelper& page) {
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    return std::abs(box.ury - box.lly);
}

void CheckPage(int page, std::size_t pageCount, const std::string& what) {
    if (page < 0 || static_cast<std::size_t>(page) >= pageCount) {
        throw std::invalid_argument(what + " leads to page " + std::to_string(page) + " (counted from 0) of " +
                                    std::to_string(pageCount));
    }
}

} // namespace

void AddTextLayer(const std::string& picturePdf, const std::vector<PageLayer>& layers,
                  const std::vector<PlacedOutlineEntry>& outline, const DocumentInfo& info, const std::string& output,
                  Replacing replacing) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(picturePdf.c_str());
    } catch (const QPDFExc& error) {
        throw std::runtime_error("Cannot read the pages \"" + ShownPath(picturePdf) + "\". " +
                                 error.getMessageDetail());
    }
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (layers.size() > pages.size()) {
        throw std::invalid_argument(std::to_string(layers.size()) + " text layers for " + std::to_string(pages.size()) +
                                    " pages");
    }
    for (const PageLayer& layer : layers) {
        for (const LayerLink& link : layer.links) {
            if (link.page >= 0) {
                CheckPage(link.page, pages.size(), "A link");
            }
        }
    }
    for (const PlacedOutlineEntry& entry : outline) {
        CheckPage(entry.page, pages.size(), "Bookmark \"" + entry.title + "\"");
    }

    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    CharacterCodes codes;
    for (std::size_t n = 0; n < layers.size(); ++n) {
        QPDFPageObjectHelper& page = pages[n];
        const double height = PageHeight(page);
        std::string text;
        for (const PlacedWord& word : layers[n].words) {
            text += WordText(word, height, codes);
        }
        if (!text.empty()) {
            page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\nBT\n3 Tr\n" + text + "ET\nQ\n"), false);
            AddFontResource(page, font);
        }
        if (!layers[n].links.empty()) {
            QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
            for (const LayerLink& link : layers[n].links) {
                annotations.appendItem(LinkAnnotation(pdf, link, height, pages));
            }
            page.getObjectHandle().replaceKey("/Annots", annotations);
        }
    }
    FillFont(pdf, font, codes);
    AddOutline(pdf, outline);
    AddInfo(pdf, info);
    AddPageLabels(pdf);
    WriteDocument(pdf, PDFVersion(1, 5), output, replacing);
}

} // namespace qm
