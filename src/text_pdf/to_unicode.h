#pragma once

#include <map>
#include <string>

namespace qm {

// What each code of a font stands for, as a PDF font's ToUnicode map says: the code's bytes and its UTF-16 text.
using CodeTexts = std::map<std::string, std::u16string>;

// The codes of a ToUnicode CMap's bfchar and bfrange sections (ranges onto consecutive text or onto an array).
CodeTexts ReadToUnicode(const std::string& cmap);

// A ToUnicode CMap for two-byte codes that says what `codes` says.
std::string WriteToUnicode(const CodeTexts& codes);

} // namespace qm
