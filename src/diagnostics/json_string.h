#pragma once

#include <string>

namespace qm {

// `text` as a JSON string, quotes included, which is also a JavaScript string literal. Bytes that are not UTF-8
// (a file name can hold any) become U+FFFD.
std::string JsonString(const std::string& text);

} // namespace qm
