#pragma once

#include <string>

namespace qm {

// A TrueType font of two glyphs that draw nothing, each half an em wide (1000 units to the em, ascent 800,
// descent 200): what a text layer that is never drawn embeds, so that any viewer loads it and every character,
// mapped to the second glyph, takes the place the layer gives it. The same bytes every time.
std::string GlyphlessTrueTypeFont();

} // namespace qm
