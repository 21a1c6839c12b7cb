#include "text_pdf/shared_fonts.h"

#include "text_pdf/font_union.h"
#include "text_pdf/to_unicode.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm {

namespace {

std::string StreamBytes(QPDFObjectHandle stream) {
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// A Type 0 font whose descendant is a TrueType CID font with glyph indices as CIDs and an embedded program:
// the kind the engine writes, whose subsets can be joined.
struct SubsetFont {
    QPDFObjectHandle font;       // the Type 0 font
    QPDFObjectHandle descendant; // its CID font
    QPDFObjectHandle program;    // the descriptor's FontFile2
};

std::optional<SubsetFont> AsSubsetFont(QPDFObjectHandle font) {
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0")) {
        return std::nullopt;
    }
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    QPDFObjectHandle descendant =
        descendants.isArray() && descendants.getArrayNItems() == 1 ? descendants.getArrayItem(0) : QPDFObjectHandle();
    if (!descendant.isDictionary() || !descendant.getKey("/Subtype").isNameAndEquals("/CIDFontType2")) {
        return std::nullopt;
    }
    QPDFObjectHandle map = descendant.getKey("/CIDToGIDMap");
    if (!map.isNull() && !map.isNameAndEquals("/Identity")) {
        return std::nullopt;
    }
    QPDFObjectHandle descriptor = descendant.getKey("/FontDescriptor");
    QPDFObjectHandle program = descriptor.isDictionary() ? descriptor.getKey("/FontFile2") : QPDFObjectHandle();
    if (!program.isStream()) {
        return std::nullopt;
    }
    return SubsetFont{font, descendant, program};
}

// Which fonts may be one: the name without its subset tag ("ABCDEF+"), the encoding and the CID font's
// character collection and default width.
std::string FamilyKey(SubsetFont subset) {
    std::string name = subset.font.getKey("/BaseFont").isName() ? subset.font.getKey("/BaseFont").getName() : "";
    if (name.size() > 8 && name[7] == '+') {
        name = "/" + name.substr(8);
    }
    QPDFObjectHandle encoding = subset.font.getKey("/Encoding");
    return name + " " + (encoding.isName() ? encoding.getName() : "?") + " " +
           subset.descendant.getKey("/CIDSystemInfo").unparseResolved() + " " +
           subset.descendant.getKey("/DW").unparseResolved();
}

// The engine gives the glyphs a subset does not use a width of 0: a width that is not 0 wins.
void AddWidth(std::map<long long, QPDFObjectHandle>& widths, long long cid, QPDFObjectHandle width) {
    auto [at, added] = widths.emplace(cid, width);
    if (!added && at->second.isNumber() && at->second.getNumericValue() == 0) {
        at->second = width;
    }
}

// Adds the widths of a CID font's /W array to `widths`, by CID.
void ReadWidths(QPDFObjectHandle w, std::map<long long, QPDFObjectHandle>& widths) {
    if (!w.isArray()) {
        return;
    }
    const auto add = [&widths](long long cid, QPDFObjectHandle width) { AddWidth(widths, cid, width); };
    const int count = w.getArrayNItems();
    for (int i = 0; i + 1 < count;) {
        QPDFObjectHandle first = w.getArrayItem(i);
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (!first.isInteger()) {
            return;
        }
        if (next.isArray()) {
            for (int k = 0; k < next.getArrayNItems(); ++k) {
                add(first.getIntValue() + k, next.getArrayItem(k));
            }
            i += 2;
        } else if (next.isInteger() && i + 2 < count) {
            for (long long cid = first.getIntValue(); cid <= next.getIntValue() && cid - first.getIntValue() < 65536;
                 ++cid) {
                add(cid, w.getArrayItem(i + 2));
            }
            i += 3;
        } else {
            return;
        }
    }
}

QPDFObjectHandle WriteWidths(const std::map<long long, QPDFObjectHandle>& widths) {
    QPDFObjectHandle w = QPDFObjectHandle::newArray();
    QPDFObjectHandle run;
    long long next = -2;
    for (const auto& [cid, width] : widths) {
        if (cid != next) {
            w.appendItem(QPDFObjectHandle::newInteger(cid));
            w.appendItem(QPDFObjectHandle::newArray());
            run = w.getArrayItem(w.getArrayNItems() - 1);
        }
        run.appendItem(width);
        next = cid + 1;
    }
    return w;
}

// Every /Font dictionary of the pages' resources and of the forms they draw.
std::vector<QPDFObjectHandle> FontDictionaries(QPDF& document) {
    std::vector<QPDFObjectHandle> dictionaries;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> resources;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        resources.push_back(page.getAttribute("/Resources", false));
    }
    while (!resources.empty()) {
        QPDFObjectHandle next = resources.back();
        resources.pop_back();
        if (!next.isDictionary() || (next.isIndirect() && !seen.insert(next.getObjGen()).second)) {
            continue;
        }
        if (QPDFObjectHandle fonts = next.getKey("/Font"); fonts.isDictionary()) {
            dictionaries.push_back(fonts);
        }
        if (QPDFObjectHandle forms = next.getKey("/XObject"); forms.isDictionary()) {
            for (auto& [name, form] : forms.ditems()) {
                if (form.isStream() && (!form.isIndirect() || seen.insert(form.getObjGen()).second)) {
                    resources.push_back(form.getDict().getKey("/Resources"));
                }
            }
        }
    }
    return dictionaries;
}

// Subsets joined into one font: their glyphs, what their codes stand for, and their widths, those of the glyphs
// they show (whose codes their character maps name) apart from the rest, which are 0 where a subset does not
// use the glyph.
struct Joined {
    TrueTypeUnion glyphs;
    CodeTexts texts;
    std::map<long long, QPDFObjectHandle> shownWidths;
    std::map<long long, QPDFObjectHandle> otherWidths;
    std::vector<SubsetFont> members;
    bool closed = false; // its first subset is no font to join others to

    std::map<long long, QPDFObjectHandle> Widths() const {
        std::map<long long, QPDFObjectHandle> widths = shownWidths;
        widths.insert(otherWidths.begin(), otherWidths.end());
        return widths;
    }
};

bool SameNumber(QPDFObjectHandle a, QPDFObjectHandle b) {
    return a.isNumber() && b.isNumber() && a.getNumericValue() == b.getNumericValue();
}

// What a subset brings to a joined font.
struct SubsetFacts {
    CodeTexts texts;
    std::map<long long, QPDFObjectHandle> shownWidths;
    std::map<long long, QPDFObjectHandle> otherWidths;
};

SubsetFacts FactsOf(SubsetFont& subset) {
    SubsetFacts facts;
    QPDFObjectHandle map = subset.font.getKey("/ToUnicode");
    facts.texts = map.isStream() ? ReadToUnicode(StreamBytes(map)) : CodeTexts();
    std::map<long long, QPDFObjectHandle> widths;
    ReadWidths(subset.descendant.getKey("/W"), widths);
    for (const auto& [cid, width] : widths) {
        const std::string code{static_cast<char>((cid >> 8) & 0xFF), static_cast<char>(cid & 0xFF)};
        (facts.texts.contains(code) ? facts.shownWidths : facts.otherWidths).emplace(cid, width);
    }
    return facts;
}

// True when the subset agrees with the joined font on every code both name and on the width of every glyph both
// show. A glyph shaped from different characters in different places (a conjunct of an Indic script, a
// ligature) has the text, and the width as placed, of where a subset met it first; fonts that disagree stay
// apart, so that each page's text reads and is spaced as it was.
bool Agree(const Joined& font, const SubsetFacts& facts) {
    const bool texts = std::all_of(facts.texts.begin(), facts.texts.end(), [&font](const auto& code) {
        const auto found = font.texts.find(code.first);
        return found == font.texts.end() || found->second == code.second;
    });
    return texts && std::all_of(facts.shownWidths.begin(), facts.shownWidths.end(), [&font](const auto& width) {
               const auto found = font.shownWidths.find(width.first);
               return found == font.shownWidths.end() || SameNumber(found->second, width.second);
           });
}

// Joins `subset` (its program `program`) to the first font of `joined` that it agrees with, or starts a font.
void Join(std::vector<Joined>& joined, SubsetFont& subset, const std::string& program) {
    SubsetFacts facts = FactsOf(subset);
    for (Joined& font : joined) {
        if (!font.closed && Agree(font, facts) && font.glyphs.Add(program)) {
            font.texts.insert(facts.texts.begin(), facts.texts.end());
            font.shownWidths.insert(facts.shownWidths.begin(), facts.shownWidths.end());
            for (const auto& [cid, width] : facts.otherWidths) {
                AddWidth(font.otherWidths, cid, width);
            }
            font.members.push_back(subset);
            return;
        }
    }
    Joined& font = joined.emplace_back();
    font.closed = !font.glyphs.Add(program);
    font.texts = std::move(facts.texts);
    font.shownWidths = std::move(facts.shownWidths);
    font.otherWidths = std::move(facts.otherWidths);
    font.members.push_back(subset);
}

} // namespace

void ShareFonts(QPDF& document) {
    const std::vector<QPDFObjectHandle> dictionaries = FontDictionaries(document);
    // The subset fonts by family, each font once, in the order pages use them.
    std::map<std::string, std::vector<SubsetFont>> families;
    std::vector<std::string> order;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle fonts : dictionaries) {
        for (auto& [name, font] : fonts.ditems()) {
            if (!font.isIndirect() || !seen.insert(font.getObjGen()).second) {
                continue;
            }
            if (const std::optional<SubsetFont> subset = AsSubsetFont(font)) {
                const std::string key = FamilyKey(*subset);
                if (families[key].empty()) {
                    order.push_back(key);
                }
                families[key].push_back(*subset);
            }
        }
    }
    std::map<QPDFObjGen, QPDFObjectHandle> replacement;
    for (const std::string& key : order) {
        if (families[key].size() < 2) {
            continue; // a font used by one chapter only
        }
        std::vector<Joined> joined;
        for (SubsetFont& subset : families[key]) {
            Join(joined, subset, StreamBytes(subset.program));
        }
        for (Joined& font : joined) {
            if (font.members.size() == 1) {
                continue;
            }
            // The first of them becomes the font of all, with every glyph, width and character.
            SubsetFont& shared = font.members.front();
            const std::string program = font.glyphs.Font();
            QPDFObjectHandle descriptor = shared.descendant.getKey("/FontDescriptor");
            descriptor.replaceKey("/FontFile2", document.newStream(program));
            descriptor.removeKey("/CIDSet"); // it would list only the first subset's glyphs
            for (SubsetFont& member : font.members) {
                replacement.emplace(member.font.getObjGen(), shared.font);
            }
            shared.descendant.replaceKey("/W", WriteWidths(font.Widths()));
            if (!font.texts.empty()) {
                shared.font.replaceKey("/ToUnicode", document.newStream(WriteToUnicode(font.texts)));
            }
        }
    }
    for (QPDFObjectHandle fonts : dictionaries) {
        for (auto& [name, font] : fonts.ditems()) {
            if (const auto found = replacement.find(font.getObjGen());
                font.isIndirect() && found != replacement.end()) {
                fonts.replaceKey(name, found->second);
            }
        }
    }
}

} // namespace qm
