#pragma once

#include <qpdf/QPDF.hh>

namespace qm {

// What embedding each font once saved: fonts before and after, and the font programs' bytes before and after.
struct SharedFontsResult {
    int fontsBefore = 0;
    int fontsAfter = 0;
    long long bytesBefore = 0;
    long long bytesAfter = 0;
};

// Embeds each TrueType font of `document` once. The engine prints every chapter as a document of its own, each
// with its own subset of every font it uses; pages of many chapters then carry many subsets of one font. The
// subsets of one font (Identity-mapped CID fonts of the same name and TrueType head, whose glyphs agree) become one
// font holding all their glyphs, with all their widths and character maps, and every page uses it. Fonts that
// are not such subsets stay as they are.
SharedFontsResult ShareFonts(QPDF& document);

} // namespace qm
