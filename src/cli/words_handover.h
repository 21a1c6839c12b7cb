#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qm::cli {

// A row of a shared searchable conversion whose pictures one share captures and whose words another reads.
struct WordsHandover {
    std::int32_t row = 0;
    std::size_t capturedBy = 0;
    std::size_t readBy = 0;
};

// Which words of a searchable picture PDF are read by another share than the one that captures their row, the
// rows of each share in `shares` and `markupBytes` the size of a row's chapter file. Reading a page's words
// takes a good part of its time, and shares that get rows of very different lengths end at very different
// times: the share left with a long chapter at its end keeps one core busy while the others wait. The share
// expected to end first is handed the words of a row of the one expected to end last, when the whole ends
// sooner so by estimate: the one captures the row without its words, the other loads the row again after its
// own rows and reads them meanwhile. The estimates hold where each share has a core of its own, and a row that
// is not a page of markup (a picture, an SVG document) counts as no markup.
std::vector<WordsHandover> PlanWordsHandovers(const std::vector<std::vector<std::int32_t>>& shares,
                                              const std::function<std::uint64_t(std::int32_t)>& markupBytes);

} // namespace qm::cli
