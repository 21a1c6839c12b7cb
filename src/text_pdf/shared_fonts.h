#pragma once

#include <qpdf/QPDF.hh>

namespace qm {

// Embeds each TrueType font of `document` once. The engine prints every chapter as a document of its own, each
// with its own subset of every font it uses; pages of many chapters then carry many subsets of one font. The
// subsets of one font (Identity-mapped CID fonts of the same name and TrueType head, whose glyphs agree) become one
// font holding all their glyphs, with all their widths and character maps, and every page uses it. Fonts that
// are not such subsets stay as they are.
void ShareFonts(QPDF& document);

} // namespace qm
