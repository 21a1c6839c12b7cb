#pragma once

#include <string>

namespace qm::test {

// What a shell command writes on its standard output, or "" when it cannot run.
std::string CommandOutput(const std::string& command);

} // namespace qm::test
