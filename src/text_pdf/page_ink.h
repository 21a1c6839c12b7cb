#pragma once

#include <qpdf/QPDFPageObjectHelper.hh>

namespace qm {

// True when the page shows nothing a reader would miss: no text, picture, stroke, shading or drawn shape
// within what it shows, only filled boxes (backgrounds). The engine leaves such pages behind: the page a
// chapter whose text ends at a page's foot goes on to, holding only its background, a strip of a block's
// background, or the clipped-off remainder of a line that the previous page shows whole. A page whose content
// cannot be read counts as showing something.
bool ShowsNothing(QPDFPageObjectHelper& page);

} // namespace qm
