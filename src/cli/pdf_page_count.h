#pragma once

#include <optional>
#include <string>

namespace qm::cli {

// The number of pages of the PDF document `path`; nothing when it cannot be read as one.
std::optional<int> PdfPageCount(const std::string& path);

} // namespace qm::cli
