#include "cli/words_handover.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace qm::cli {

namespace {

// A row's time, in bytes of markup: loading, laying out and capturing any row costs about as much as 16 KB of
// markup, and each byte of its own adds to that. Of a row's own part, reading its words is about a third;
// reading them in another process also loads and lays the row out again there, about two thirds in all and half
// of the fixed part (measured on the corpus's books: the Arabic guide's long chapter loads in 140 ms, reads its
// words in 100-140 ms and is captured in 170 ms; a short page takes some 100 ms).
constexpr double kRowBytes = 16'000;
constexpr double kWordsShare = 0.3;
constexpr double kReadElsewhereShare = 0.7;
// The estimates are rough: a handover must end the longest share a tenth sooner, not a few rows.
constexpr double kLeastGain = 0.1;

} // namespace

std::vector<WordsHandover> PlanWordsHandovers(const std::vector<std::vector<std::int32_t>>& shares,
                                              const std::function<std::uint64_t(std::int32_t)>& markupBytes) {
    std::vector<WordsHandover> handovers;
    if (shares.size() < 2) {
        return handovers;
    }
    std::map<std::int32_t, double> bytesOf;
    std::vector<double> totals(shares.size(), 0);
    for (std::size_t s = 0; s < shares.size(); ++s) {
        for (const std::int32_t row : shares[s]) {
            const double bytes = bytesOf.emplace(row, static_cast<double>(markupBytes(row))).first->second;
            totals[s] += kRowBytes + bytes;
        }
    }
    std::set<std::int32_t> handed;
    for (;;) {
        const auto last = static_cast<std::size_t>(std::max_element(totals.begin(), totals.end()) - totals.begin());
        const auto first = static_cast<std::size_t>(std::min_element(totals.begin(), totals.end()) - totals.begin());
        // The end of the others, which a handover between these two does not move.
        double others = 0;
        for (std::size_t s = 0; s < shares.size(); ++s) {
            others = s == last || s == first ? others : std::max(others, totals[s]);
        }
        double bestEnd = totals[last] * (1 - kLeastGain);
        std::optional<std::int32_t> best;
        for (const std::int32_t row : shares[last]) {
            const double bytes = bytesOf.at(row);
            const double end = std::max({others, totals[last] - kWordsShare * bytes,
                                         totals[first] + kRowBytes / 2 + kReadElsewhereShare * bytes});
            if (end < bestEnd && !handed.contains(row)) {
                bestEnd = end;
                best = row;
            }
        }
        if (!best) {
            return handovers;
        }
        const double bytes = bytesOf.at(*best);
        totals[last] -= kWordsShare * bytes;
        totals[first] += kRowBytes / 2 + kReadElsewhereShare * bytes;
        handed.insert(*best);
        handovers.push_back({*best, last, first});
    }
}

} // namespace qm::cli
