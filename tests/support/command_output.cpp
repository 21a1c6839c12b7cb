/*
 * Runs a shell command through popen and gathers all it writes to standard output into one string.
 */
#include "support/command_output.h"

#include <cstdio>

namespace qm::test {

std::string CommandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads 4096-byte chunks until fread returns zero; if popen fails, the string stays empty.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return text;
}

} // namespace qm::test
