#pragma once

#include "cli/convert_options.h"

#include <string>

namespace qm::cli {

// Converts the books of `options` (given, listed with --from, the share of --shard) into --output-dir, up to
// `jobs` at once, each in a quillmark-render process of `program`: what each book came to on stderr and in
// the --report, a summary at the end. Returns 0 when every book is done or skipped, else 1.
int ConvertBooks(const ConvertOptions& options, const std::string& program, int jobs);

} // namespace qm::cli
